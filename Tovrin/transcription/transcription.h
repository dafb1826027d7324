#pragma once
// The transcription engine's public header.

#include "Tovrin/transcription/transcription_item_outcome.h"
