#pragma once
// The transcription engine's public header.

#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcription/transcript_checkpoint_journal.h"
#include "Tovrin/transcription/transcript_intelligence_capability.h"
#include "Tovrin/transcription/transcription_chunk_repair.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "Tovrin/transcription/transcription_eta_estimator.h"
#include "Tovrin/transcription/transcription_intelligence_queue.h"
#include "Tovrin/transcription/transcription_item_outcome.h"
#include "Tovrin/transcription/transcription_progress_event.h"
#include "Tovrin/transcription/transcription_temporary_folder.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "Tovrin/transcripts/transcription_automation_exclusion.h"
