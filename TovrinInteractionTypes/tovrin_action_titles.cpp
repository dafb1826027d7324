#include "TovrinInteractionTypes/tovrin_action_titles.h"

namespace tovrin {

std::string mergeActionTitle(const std::string& nounPhrase, std::int64_t imageCount) {
    std::string title = "Merge " + nounPhrase;
    if (imageCount < 1) return title;
    return title + " with " + std::to_string(imageCount) + (imageCount == 1 ? " Image" : " Images");
}

}  // namespace tovrin
