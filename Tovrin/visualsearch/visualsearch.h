#pragma once
// Visual search's public header: candidates and frame sources, the image
// vector store with its ranked search, the JSON array text bound to
// "json_each(?)", and the TinyCLIP text tokenizer.

#include "Tovrin/visualsearch/image_embedding_service.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/image_vector_search.h"
#include "Tovrin/visualsearch/image_vector_subject.h"
#include "Tovrin/visualsearch/json_array_text.h"
#include "Tovrin/visualsearch/tinyclip_tokenizer.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"
#include "Tovrin/visualsearch/visual_thumbnail_generating.h"
