/*
 * Builds the labels and sentences shown for the visual indexing job from counts, paths, folder
 * lists and a deferral reason. Folder wording comes from folderListSummary and reason wording from
 * phrase; the functions here add plurals, separators and the sentence around them. Longer texts
 * reuse shorter ones, as when visualQueueingPhase wraps visualAssetSummary. No state is kept
 * between calls.
 */
#include "Tovrin/visualsearch/indexing/visual_search_job_texts.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/jobs/background_activity.h"

#include <algorithm>
#include <filesystem>

namespace tovrin {

namespace {

// A path that ends in a slash has an empty filename, so "/" gives an empty string; deferralMessage
// tests for that.
std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The leading space belongs to the result, so visualReadyMessage can append it unconditionally: a
// missing or empty summary adds nothing, not even a stray space.
std::string folderPart(const std::vector<std::string>& folders) {
    const auto summary = folderListSummary(folders);
    return summary && !summary->empty() ? " for " + *summary : std::string();
}

}  // namespace

std::string visualAssetSummary(std::int64_t count, const std::vector<std::string>& folders) {
    std::string text = std::to_string(count) + (count == 1 ? " visual asset" : " visual assets");
    const auto summary = folderListSummary(folders);
    if (summary && !summary->empty()) text += " · " + *summary;
    return text;
}

std::string itemPhaseDetail(const std::string& path, std::int64_t position, std::int64_t total) {
    const std::filesystem::path p(path);
    return p.filename().string() + " · " + p.parent_path().filename().string() + " · " + std::to_string(position) +
           " of " + std::to_string(total);
}

std::string deferralMessage(IntelligenceDeferralReason reason, const std::vector<std::string>& folders) {
    std::vector<std::string> unique;
    for (const auto& folder : folders) {
        // Standardized before the comparison, so two spellings of one folder count once.
        // First-seen order is kept, and the message names the front entry.
        auto standard = standardizedPath(folder);
        if (std::find(unique.begin(), unique.end(), standard) == unique.end()) unique.push_back(std::move(standard));
    }
    const std::string name = unique.empty() ? std::string() : lastComponent(unique.front());
    const std::string generic =
        std::string("Visual Search paused automatically because ") + phrase(reason) + ". It will resume when the computer is ready.";
    using R = IntelligenceDeferralReason;
    // Decided before the name check because this text mentions no folder and so holds for an empty
    // list too.
    if (reason == R::cloudInputUnavailable)
        return "A source file is not downloaded to this computer. Download it in the file manager to resume Visual Search.";
    // With no folder, or one without a last component, even the reasons that have their own
    // wording below get the generic sentence.
    if (name.empty()) return generic;
    switch (reason) {
    case R::volumeUnavailable:
        return "The source folder “" + name + "” is unavailable. Visual Search will resume when the folder is available.";
    case R::capacity:
        return "Visual Search for “" + name + "” is waiting for another intelligence job. It will resume automatically.";
    case R::queueOrder:
        return "Visual Search for “" + name + "” is waiting for earlier intelligence work. It will resume automatically.";
    default:
        return "Visual Search for “" + name + "” paused automatically because " + phrase(reason) +
               ". It will resume when the computer is ready.";
    }
}

std::string visualQueueingPhase(std::int64_t count, const std::vector<std::string>& folders) {
    return "Queueing " + visualAssetSummary(count, folders) + "…";
}

std::string visualPausedPhase(std::int64_t count) { return "Paused · " + std::to_string(count) + " remaining"; }

std::string visualPreparingPhase(const std::string& detail) { return "Preparing " + detail; }

std::string visualReadyMessage(std::int64_t ready, std::int64_t failed, const std::vector<std::string>& folders) {
    // Five ready, two failed and no folders gives "5 visual embeddings are ready; 2 could not be
    // processed."
    if (failed > 0)
        return std::to_string(ready) + " visual embeddings are ready" + folderPart(folders) + "; " + std::to_string(failed) +
               " could not be processed.";
    return std::to_string(ready) + (ready == 1 ? " visual embedding is ready" : " visual embeddings are ready") +
           folderPart(folders) + ".";
}

std::string visualYieldedMessage(IntelligenceDeferralReason reason) {
    return std::string("Visual Search indexing yielded automatically (") + phrase(reason) +
           "). Completed visual embeddings were kept.";
}

}  // namespace tovrin
