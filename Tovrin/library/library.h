#pragma once
// The library store's public header: the store over "library.sqlite", its
// records and errors, and the lexical path standardiser every comparison of
// folder paths goes through.

#include "Tovrin/library/library_records.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/library/library_store_error.h"
#include "Tovrin/library/standardized_path.h"
