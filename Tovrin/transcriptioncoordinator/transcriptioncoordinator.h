#pragma once
// Transcription orchestration: the coordinator that the worker lifecycle drives.

#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
