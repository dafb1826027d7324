#pragma once
// Visual search's public header: the JSON array text bound to "json_each(?)".

#include "Tovrin/visualsearch/json_array_text.h"
#include "Tovrin/visualsearch/image_embedding_service.h"
