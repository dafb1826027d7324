/*
 * Builds action titles whose wording depends on a count. The export, merge and remove titles share
 * one helper that picks singular or plural, while the merge of a selection takes its noun phrase
 * ready-made.
 */
#include "TovrinInteractionTypes/tovrin_action_titles.h"

namespace tovrin {

namespace {

// "<verb> <singular>" for one, else "<verb> <count> <plural>".
std::string countedMomentsTitle(const char* verb, std::int64_t count, const char* one, const char* many) {
    std::string title = std::string(verb) + ' ';
    if (count == 1) return title + one;
    return title + std::to_string(count) + ' ' + many;
}

}  // namespace

std::string exportMomentsTitle(std::int64_t count) { return countedMomentsTitle("Export", count, "Moment", "Moments"); }

std::string mergeMomentsTitle(std::int64_t count) {
    // Handled before the helper, whose singular form would add the noun after the verb.
    if (count == 1) return "Merge\u2026";
    // The ellipsis travels inside the plural noun, since the helper appends nothing after it.
    return countedMomentsTitle("Merge", count, "Moment", "Moments\u2026");
}

std::string removeMomentsTitle(std::int64_t count) { return countedMomentsTitle("Remove", count, "Moment", "Moments"); }

std::string mergeActionTitle(const std::string& nounPhrase, std::int64_t imageCount) {
    std::string title = "Merge " + nounPhrase;
    // Zero and negative counts leave here, so the choice below only separates 1 from 2 and up.
    if (imageCount < 1) return title;
    return title + " with " + std::to_string(imageCount) + (imageCount == 1 ? " Image" : " Images");
}

}  // namespace tovrin
