#pragma once
// Transcript embeddings' public header: embedding spaces and normalised
// vectors, and the contextual text-embedding provider over a user-installed
// model (the model folder's checks, its WordPiece tokenizer, the TorchScript
// model it drives), with the table provider tests and tools use instead.

#include "Tovrin/embeddings/embedding_space.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/embeddings/text_embedding_model.h"
#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "Tovrin/embeddings/wordpiece_tokenizer.h"
#include "Tovrin/embeddings/table_embedding_provider.h"
#include "Tovrin/embeddings/transcript_embedding_service.h"
