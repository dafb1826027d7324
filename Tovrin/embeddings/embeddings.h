#pragma once
// Transcript embeddings' public header: embedding spaces and normalised vectors.

#include "Tovrin/embeddings/embedding_space.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/embeddings/transcript_embedding_service.h"
