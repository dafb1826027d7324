#pragma once
// The transcription engine: the speech engine on PocketSphinx with its
// models and locales, audio reading and window export on FFmpeg, the repair
// of a window whose tail cannot be decoded, and chunked transcription that
// resumes from its checkpoints (a hidden ".<media>.transcript.journal" beside
// the media; a replace keeps the complete sidecar and checkpoints to
// ".<media>.transcript.replacement.json" until it publishes); the
// transcription capability and its durable queue, work values, time
// estimates and progress events.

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
