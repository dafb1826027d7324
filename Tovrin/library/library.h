#pragma once
// The library store's public header. For now: the lexical path standardiser
// every comparison of folder paths goes through.

#include "Tovrin/library/standardized_path.h"
