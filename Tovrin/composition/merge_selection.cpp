/*
 * Groups search matches by file, pads each one, and hands each file's ranges to the shared
 * normalisation together with its duration. Files are matched by their exact path text.
 */
#include "Tovrin/composition/merge_selection.h"

#include <string_view>
#include <unordered_map>

namespace tovrin {

std::vector<SourceClipRanges> clipRangesForSearchMatches(const std::vector<SelectedSearchMatch>& matches,
                                                         double paddingSeconds) {
    const double padding = paddingSeconds >= 0 ? paddingSeconds : 0;  // NaN fails the test too

    struct File {
        const std::string* path;
        double durationSeconds;
        std::vector<ClipRange> ranges;
    };
    std::vector<File> files;
    // Keys view the path strings inside matches, and File::path points there too, so neither may
    // outlive the argument.
    std::unordered_map<std::string_view, std::size_t> fileIndex;
    for (const auto& match : matches) {
        const auto [it, added] = fileIndex.try_emplace(match.filePath, files.size());
        if (added) files.push_back({&match.filePath, match.fileDurationSeconds, {}});
        // With padding 2, a match from 10 to 12 becomes 8 to 14; bounds below 0 are left to the
        // normalisation.
        const double p = match.preservesExactBounds ? 0 : padding;
        files[it->second].ranges.push_back({match.startSeconds - p, match.endSeconds + p});
    }

    std::vector<SourceClipRanges> result;
    for (auto& file : files) {
        auto ranges = normalizedClipRanges(std::move(file.ranges), 0, file.durationSeconds);
        if (!ranges.empty()) result.push_back({*file.path, std::move(ranges)});
    }
    return result;
}

}  // namespace tovrin
