#pragma once
// Visual search's public header: candidates and frame sources (the FFmpeg
// generator among them), the image vector store with its ranked search, the
// JSON array text bound to "json_each(?)", the oriented image decode, and the
// TinyCLIP tokenizer and embedding provider.

#include "Tovrin/visualsearch/image_embedding_providing.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/image_vector_search.h"
#include "Tovrin/visualsearch/image_vector_subject.h"
#include "Tovrin/visualsearch/json_array_text.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"
#include "Tovrin/visualsearch/tinyclip_image_input.h"
#include "Tovrin/visualsearch/tinyclip_provider_error.h"
#include "Tovrin/visualsearch/tinyclip_resource_set.h"
#include "Tovrin/visualsearch/tinyclip_tokenizer.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"
#include "Tovrin/visualsearch/visual_thumbnail_generating.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
