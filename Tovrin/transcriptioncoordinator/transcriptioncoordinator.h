#pragma once
// Transcription orchestration: the coordinator that the worker lifecycle
// drives. It enqueues durable work, runs the claim loop, and keeps the
// folder and one-time jobs with their settlement, progress, ETA, pause,
// resume, stop and Run Now; at launch and hand-off it picks the queue up
// again. Its maintenance passes reconcile each folder against its media
// (sidecar adoption, relinking, orphan clean-up), rebuild the index from
// sidecars, turn a folder off with its transcripts deleted, and give the
// transcript panel its segments.

#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
