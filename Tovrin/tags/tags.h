#pragma once
// User tags: names, extents, assignments and their errors, tag sources and
// file identity, the archive a backup carries, and the store operations that
// move tags together with their files.

#include "Tovrin/tags/folder_tag_index.h"
#include "Tovrin/tags/user_tag.h"
#include "Tovrin/tags/user_tag_archive.h"
#include "Tovrin/tags/user_tag_combination.h"
#include "Tovrin/tags/user_tag_error.h"
#include "Tovrin/tags/user_tag_extent.h"
#include "Tovrin/tags/user_tag_source.h"
#include "Tovrin/tags/user_tag_relocation_store.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"
#include "Tovrin/tags/viewer_tag_range.h"
