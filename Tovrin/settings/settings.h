#pragma once
// Settings, support files and outputs. For now: the listing of a folder's
// visible entries that the library census and the folder catalogue share.
//
//   std::vector<POSIXDirectoryEntry> entries = readVisibleDirectoryEntries("/media/Clips");

#include "Tovrin/settings/posix_directory_entry.h"
