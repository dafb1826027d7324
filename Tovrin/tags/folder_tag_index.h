#pragma once
// The tags of one folder's files, as the browser shows them: per file the
// whole-file and ranged tag names with the range count and every tag id; per
// tag how many files and Moments of the folder carry it.
//
//   FolderTagIndex index = buildFolderTagIndex(archive, "/media/clips", listedFiles,
//       [&](const UserTagSource& s) { return resolveTagSource(s, volumes); }, stop);
//   index.items.at("/media/clips/a.mov").wholeFile;   // {"Beach", "Take 2", "Take 10"}
//   index.summaries.front().files;                     // files of the folder carrying the first tag
//
// Names sort in the file manager's order (FileNameCollator: digit runs by
// value). Plain values and a pure build; any thread.

#include "Tovrin/tags/user_tag_archive.h"
#include "Tovrin/tags/user_tag_source.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class VolumeFactsProvider;

// The tags of one file of the folder.
struct FolderItemTags {
    std::vector<std::string> wholeFile;  // names on the whole file, sorted, no duplicates
    std::vector<std::string> ranged;     // names on ranges only (not in wholeFile), sorted
    std::int64_t rangeCount = 0;         // range assignments of existing tags
    std::set<Uuid> tagIDs;               // every existing tag on the file, after redirects

    // The first whole-file name, else the first ranged one; the file's key
    // when the browser sorts by tags.
    std::optional<std::string> firstTagName() const {
        if (!wholeFile.empty()) return wholeFile.front();
        if (!ranged.empty()) return ranged.front();
        return std::nullopt;
    }
    friend bool operator==(const FolderItemTags&, const FolderItemTags&) = default;
};

// One tag's counts in the folder.
struct FolderTagSummary {
    Uuid id;
    std::string name;
    std::int64_t files = 0;    // files carrying it, whole-file or on a range, each once
    std::int64_t moments = 0;  // its range assignments on those files
    friend bool operator==(const FolderTagSummary&, const FolderTagSummary&) = default;
};

// One build's result.
struct FolderTagIndex {
    // By the link-resolved path of each tagged file of the folder, plus the
    // plain path of each listed file whose plain path differs from it.
    std::map<std::string, FolderItemTags> items;
    // One per tag present, by name (equal names in build order).
    std::vector<FolderTagSummary> summaries;
    friend bool operator==(const FolderTagIndex&, const FolderTagIndex&) = default;
};

// The same file's current source for a recorded one, or none when it cannot
// be found again.
using TagSourceResolver = std::function<std::optional<UserTagSource>(const UserTagSource& recorded)>;

// The file at the recorded path when it is still the same file, else the
// file its locator leads to when that is (never mounting anything), each
// carrying the recorded locator; none otherwise. Reads the disk; any thread.
std::optional<UserTagSource> resolveTagSource(const UserTagSource& recorded, const VolumeFactsProvider& volumes);

// The index of the folder (its path with links resolved) from the archive:
// a source counts when the resolver finds it and its current path's parent
// is the folder path as text; a redirect is followed one step; assignments
// of missing tags are ignored (the file still gets an entry). Each listed
// file whose plain path is not a key but whose resolved path is gets the
// same entry under its plain path too. Throws CancellationError when stop
// is requested: at the start, for every source and assignment, for every
// listed file and before returning. Any thread.
FolderTagIndex buildFolderTagIndex(const UserTagArchive& archive, const std::string& folderPath,
                                   const std::vector<std::filesystem::path>& files, const TagSourceResolver& resolve,
                                   const std::stop_token& stop = {});

}  // namespace tovrin
