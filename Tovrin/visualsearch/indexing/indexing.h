#pragma once
// Visual Search indexing: the "visual-search" capability, its leased work
// queue, the service that runs the one indexing worker with its launch
// reconciliation, and the texts of the "Update Visual Search" job.

#include "Tovrin/visualsearch/indexing/image_embedding_capability.h"
#include "Tovrin/visualsearch/indexing/image_embedding_queue.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/indexing/visual_search_job_texts.h"
