#include "Tovrin/clipexportservice/merged_output_export.h"

#include <string>

namespace tovrin {

std::string mergedPreparingText(std::size_t sourceCount) {
    return "Preparing " + std::to_string(sourceCount) + " source " + (sourceCount == 1 ? "file" : "files") + "\u2026";
}

std::string mergedRenderingText(const MediaComposition::Schedule& schedule, std::size_t windowCount,
                                std::size_t imageCount) {
    if (schedule.strategy == MediaComposition::Strategy::pictured)
        return "Merging " + std::to_string(windowCount) + " Moment" + (windowCount == 1 ? "" : "s") + " with " +
               std::to_string(imageCount) + " image" + (imageCount == 1 ? "" : "s") + "\u2026";
    const auto entries = schedule.placements.size();
    return "Merging " + std::to_string(entries) + " entr" + (entries == 1 ? "y" : "ies") + "\u2026";
}

}  // namespace tovrin
