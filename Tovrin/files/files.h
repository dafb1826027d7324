#pragma once
// File access: the kinds of browsed items, their metadata load state, and
// file type facts (containers, codecs, labels, inspection, chapters), file
// items and availability, the folder catalogue, location kinds and folder
// load failures.

#include "Tovrin/files/detected_container_format.h"
#include "Tovrin/files/file_availability.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/files/file_type_freshness.h"
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/files/location_kind.h"
#include "Tovrin/files/media_asset.h"
#include "Tovrin/files/media_chapter_outline.h"
#include "Tovrin/files/media_duration.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/files/metadata_load_state.h"
