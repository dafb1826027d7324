#pragma once
// The transcript model's public header: the sidecar document and its JSON
// form, safe sidecar reading and writing with validation, the checkpoint journal
// a partial transcript is read back with, the summary and
// status values with their texts, caption and transcript exports, and the
// corpus-change and deletion records; the transcript database with its
// migrations, its indexing, search, rules and maintenance operations, and the
// segment vector repository.

#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_checkpoints.h"
#include "Tovrin/transcripts/transcript_sidecar_error.h"
#include "Tovrin/transcripts/transcript_sidecar_failure.h"
#include "Tovrin/transcripts/transcript_status.h"
#include "Tovrin/transcripts/transcript_export.h"
#include "Tovrin/transcripts/transcript_corpus_change.h"
#include "Tovrin/transcripts/transcript_deletion.h"
#include "Tovrin/transcripts/transcript_searching.h"
#include "Tovrin/transcripts/output_rule_storing.h"
#include "Tovrin/transcripts/transcript_full_text.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/transcripts/transcript_vector_repository.h"
