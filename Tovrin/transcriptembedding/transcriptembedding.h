#pragma once
// Related Search's public header: the transcript-embedding capability, its
// durable queue, the job and deferral texts, and the transcript embedding
// service with its durable worker.

#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcriptembedding/related_search_texts.h"
#include "Tovrin/transcriptembedding/transcript_embedding_intelligence_capability.h"
#include "Tovrin/transcriptembedding/transcript_embedding_intelligence_queue.h"
