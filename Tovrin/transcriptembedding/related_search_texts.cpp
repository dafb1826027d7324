/*
 * Builds the texts, progress values and failure objects that a Related Search run shows, and
 * decides how folders are named and ordered. Counts pass through one clamp, so a phase text and
 * its progress value agree on how much is done. Folder paths are cut to their last component for
 * the deferral messages. Nothing here keeps changing state between calls; the file system is
 * consulted only to see whether a folder exists.
 */
#include "Tovrin/transcriptembedding/related_search_texts.h"

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/jobs/background_activity.h"

#include <sys/stat.h>

#include <algorithm>

namespace tovrin {

namespace {

std::string count(std::int64_t n) { return std::to_string(n); }

// The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. So 12
// of 10 gives 10, and 5 of -1 gives 0.
std::int64_t clampedDone(std::int64_t done, std::int64_t total) { return std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total, 0)); }

// Both public failures share this code, operation and stage and differ only in their three texts.
// The original exception is kept as diagnostic context.
TovrinFailure indexFailure(const std::exception_ptr& error, const char* title, const char* message, const char* suggestion) {
    return TovrinFailure(TovrinErrorCode::embeddingFailed, TovrinOperationID::embedding, {title, message, suggestion},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::updateIndex));
}

}  // namespace

const Uuid& prepareRelatedSearchActivityID() {
    // Initialised once, even with several threads calling. The literal must remain a parseable
    // UUID, because the result is dereferenced directly.
    static const Uuid id = *Uuid::parse("8c0d6d3c-09a2-5423-9a86-72bed31df46d");
    return id;
}

std::string relatedSearchSegmentSummary(std::int64_t n, const std::vector<std::string>& folders) {
    std::string text = count(n) + (n == 1 ? " segment" : " segments");
    // No summary means no separator either, so the text then ends after the segment count.
    if (const auto summary = folderListSummary(folders)) text += " · " + *summary;
    return text;
}

std::string relatedSearchReadyMessage(std::int64_t n, const std::vector<std::string>& folders) {
    std::string text = count(n) + (n == 1 ? " segment is" : " segments are") + " ready for Related Search";
    if (const auto summary = folderListSummary(folders)) text += " in " + *summary;
    return text + ".";
}

std::string relatedSearchRebuildCountPhase(std::int64_t pending) { return "Preparing segment 0 of " + count(pending) + "…"; }

std::string relatedSearchClaimPhase(const std::string& folderName, std::int64_t done, std::int64_t total) {
    return "Preparing " + folderName + " · " + count(clampedDone(done, total)) + " of " + count(total) + " segments…";
}

std::string relatedSearchEmbeddedPhase(std::int64_t done, std::int64_t total) {
    return "Embedded " + count(clampedDone(done, total)) + " of " + count(total) + " segments…";
}

std::string relatedSearchSegmentPhase(const std::string& fileName, const std::string& folderName,
                                      std::int64_t segmentNumber, std::int64_t done, std::int64_t total) {
    return "Preparing " + fileName + " · " + folderName + " · segment " + count(segmentNumber) + " · " +
           count(clampedDone(done, total)) + " of " + count(total);
}

double relatedSearchProgress(std::int64_t done, std::int64_t total) {
    // Avoids dividing by zero: 0 of 0 gives 0.0, 1 of 1 gives 1.0 and 3 of 4 gives 0.75.
    const auto divisor = total <= 1 ? 1 : total;
    return static_cast<double>(clampedDone(done, total)) / static_cast<double>(divisor);
}

std::string relatedSearchPausedMessage(IntelligenceDeferralReason reason) {
    return std::string("Related Search preparation paused automatically (") + phrase(reason) + "). Completed work was kept.";
}

// "/m/Talks/" gives "Talks". The root "/" stays "/", because the loop keeps one character, and a
// path without a slash comes back unchanged.
std::string relatedSearchFolderName(const std::string& folderPath) {
    std::string path = folderPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

bool relatedSearchKeepsRunNow(IntelligenceDeferralReason reason) {
    using R = IntelligenceDeferralReason;
    switch (reason) {
    case R::memoryPressure:
    case R::thermalPressure:
    case R::lowPowerMode:
    case R::batteryPower:
    case R::queueOrder:
        return true;
    // Capacity and an unavailable volume land here, as does any reason added later without its own
    // case.
    default:
        return false;
    }
}

bool relatedSearchFolderExists(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a folder counts as a folder. Any stat failure,
    // including a denied path, reads as not existing.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Works out existence and sort key once per path, then sorts on those stored values. If /b is
// missing while /a and /c exist, the result is /b, /a, /c.
std::vector<std::string> relatedSearchFolderOrder(std::vector<std::string> folders,
                                                  const std::function<bool(const std::string&)>& exists) {
    struct Keyed {
        bool exists;
        std::string key;
        std::string path;
    };
    const FileNameCollator order;
    std::vector<Keyed> keyed;
    keyed.reserve(folders.size());
    for (auto& path : folders) {
        // Asked before sorting, so a volume that disappears midway cannot make the comparison
        // contradict itself.
        const bool present = exists ? exists(path) : relatedSearchFolderExists(path);
        // Braced initialisers run left to right, so the key is read from path before path is moved
        // away. Swapping the members would break this.
        keyed.push_back({present, order.sortKey(path), std::move(path)});
    }
    // Stable, so paths with equal keys keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.exists != b.exists) return !a.exists;
        return a.key < b.key;
    });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto& k : keyed) sorted.push_back(std::move(k.path));
    return sorted;
}

// The base class is initialised first, so the message is built while folder still holds its value;
// the move into the member comes later. what() therefore carries the same text as message() on an
// unchanged object.
AutomaticDeferral::AutomaticDeferral(IntelligenceDeferralReason reason, std::optional<std::string> folder, bool mediaUnavailable)
    : std::runtime_error(message(reason, folder, mediaUnavailable)), reason(reason),
      sourceDirectoryPath(std::move(folder)), sourceMediaUnavailable(mediaUnavailable) {}

std::string AutomaticDeferral::message(IntelligenceDeferralReason reason, const std::optional<std::string>& folderPath,
                                       bool sourceMediaUnavailable) {
    using R = IntelligenceDeferralReason;
    // Without a folder the reason gives only the phrase, so queue order, capacity and volume lose
    // their own wording.
    if (!folderPath)
        return std::string("Related Search paused automatically because ") + phrase(reason) +
               ". It will resume when the computer is ready.";
    const std::string name = relatedSearchFolderName(*folderPath);
    switch (reason) {
    case R::queueOrder:
        return "Related Search for “" + name + "” is waiting for earlier intelligence work. It will resume automatically.";
    case R::capacity:
        return "Related Search for “" + name + "” is waiting for another intelligence job. It will resume automatically.";
    case R::volumeUnavailable:
        // The flag matters for this reason alone: it tells missing media files apart from a
        // missing folder.
        if (sourceMediaUnavailable)
            return "Source media in “" + name + "” is unavailable. Related Search will resume when the media is available.";
        return "The source folder “" + name + "” is unavailable. Related Search will resume when the folder is available.";
    default:
        return "Related Search for “" + name + "” paused automatically because " + phrase(reason) +
               ". It will resume when the computer is ready.";
    }
}

TovrinFailure relatedSearchUpdateFailure(const std::exception_ptr& error) {
    using namespace RelatedSearchText;
    return indexFailure(error, kFailureTitle, kFailureMessage, kFailureSuggestion);
}

TovrinFailure relatedSearchRunNowFailure(const std::exception_ptr& error) {
    using namespace RelatedSearchText;
    return indexFailure(error, kRunNowFailureTitle, kRunNowFailureMessage, kRunNowFailureSuggestion);
}

}  // namespace tovrin
