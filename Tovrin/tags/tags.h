#pragma once
// User tags: the tag archive a backup carries, tag sources and the store
// operations that move tags together with their files.

#include "Tovrin/tags/user_tag_archive.h"
#include "Tovrin/tags/user_tag_source.h"
#include "Tovrin/tags/user_tag_store.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"
