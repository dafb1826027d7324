#pragma once
// Visual search's public header: the JSON array text bound to "json_each(?)".

#include "Tovrin/visualsearch/json_array_text.h"
