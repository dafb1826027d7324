/*
 * Weighs each candidate's volume, resource and relative path evidence against the saved values and
 * returns a verdict with its reason, which can also be turned into text and back. The checks run
 * in a fixed order and the first one that settles the matter returns, so moving one changes
 * results. A saved resource identifier takes precedence over a saved relative path, and the path
 * alone can only earn a weak acceptance. No state is kept, and an accepted candidate is named by
 * its index in the caller's vector.
 */
#include "Tovrin/library/monitored_directory_identity.h"

namespace tovrin {

const char* rawValue(MonitoredDirectoryIdentityReason reason) {
    return json::enumRaw(reason, kMonitoredDirectoryIdentityReasonNames);
}

std::optional<MonitoredDirectoryIdentityReason> monitoredDirectoryIdentityReasonFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kMonitoredDirectoryIdentityReasonNames);
}

namespace {

using Decision = MonitoredDirectoryIdentityDecision;
using Reason = MonitoredDirectoryIdentityReason;

// The index defaults to none, so just the accepting returns pass one.
MonitoredDirectoryIdentityResolution answer(Decision decision, Reason reason,
                                            std::optional<std::size_t> index = std::nullopt) {
    return {decision, reason, index};
}

}  // namespace

MonitoredDirectoryIdentityResolution resolveMonitoredDirectoryIdentity(
    const std::optional<LibraryBytes>& savedVolume, const std::optional<LibraryBytes>& savedResource,
    const std::optional<std::string>& savedRelativePath, bool onRemovableVolume,
    const std::vector<MonitoredDirectoryIdentityCandidate>& candidates) {
    if (candidates.empty()) return answer(Decision::ambiguous, Reason::noCandidate);
    if (!savedVolume) {
        if (onRemovableVolume) return answer(Decision::ambiguous, Reason::missingPersistedExternalIdentity);
        // With no saved volume there is nothing to compare, so index 0 is taken whatever its
        // origin or evidence; the caller's order of candidates decides here.
        return answer(Decision::accepted, Reason::legacyInternalPath, 0);
    }
    const auto onSavedVolume = [&](const MonitoredDirectoryIdentityCandidate& c) {
        return c.evidence && c.evidence->volumeIdentifier == *savedVolume;
    };
    // Passing candidates.size() excludes nobody, since no index reaches it; the calls made after
    // zero matches use that to ask whether any candidate is on the saved volume.
    const auto anyOtherOnSavedVolume = [&](std::size_t except) {
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (i != except && onSavedVolume(candidates[i])) return true;
        return false;
    };

    // This runs before any matching, so a saved path now on volume B is a conflict even when a
    // bookmark candidate matches exactly on saved volume A. Only the first savedPath candidate is
    // looked at, and one without evidence passes.
    for (const auto& candidate : candidates) {
        if (candidate.origin != MonitoredDirectoryCandidateOrigin::savedPath) continue;
        if (candidate.evidence && candidate.evidence->volumeIdentifier != *savedVolume)
            return answer(Decision::conflicting, Reason::volumeMismatch);
        break;
    }

    if (savedResource) {
        std::vector<std::size_t> matches;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (onSavedVolume(candidates[i]) && candidates[i].evidence->fileResourceIdentifier == *savedResource)
                matches.push_back(i);
        if (matches.size() == 1) {
            // If candidates 0 and 2 are both on the saved volume and only 2 matches, the result is
            // a conflict on a removable volume, but index 2 is accepted otherwise.
            if (onRemovableVolume && anyOtherOnSavedVolume(matches.front()))
                return answer(Decision::conflicting, Reason::persistentObjectMismatch);
            return answer(Decision::accepted, Reason::exactPersistentIdentity, matches.front());
        }
        if (matches.size() > 1) return answer(Decision::conflicting, Reason::duplicatePersistentIdentity);
        if (anyOtherOnSavedVolume(candidates.size())) return answer(Decision::conflicting, Reason::persistentObjectMismatch);
        return answer(Decision::ambiguous, Reason::noCandidate);
    }

    // Reached only when no resource identifier was saved: one that was saved but matched nothing
    // has already returned above and never falls back to the path.
    if (savedRelativePath) {
        std::vector<std::size_t> matches;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (onSavedVolume(candidates[i]) && candidates[i].evidence->volumeRelativePath == *savedRelativePath)
                matches.push_back(i);
        if (matches.size() == 1) {
            if (anyOtherOnSavedVolume(matches.front())) return answer(Decision::conflicting, Reason::duplicateWeakIdentity);
            return answer(Decision::acceptedWeakly, Reason::exactWeakIdentity, matches.front());
        }
        if (matches.size() > 1) return answer(Decision::conflicting, Reason::duplicateWeakIdentity);
        if (anyOtherOnSavedVolume(candidates.size())) return answer(Decision::conflicting, Reason::relativePathMismatch);
        // A candidate without evidence might still be the folder, so it gets its own reason
        // instead of noCandidate.
        for (const auto& candidate : candidates)
            if (!candidate.evidence) return answer(Decision::ambiguous, Reason::missingCandidateIdentity);
        return answer(Decision::ambiguous, Reason::noCandidate);
    }

    return answer(Decision::ambiguous, Reason::missingPersistedExternalIdentity);
}

}  // namespace tovrin
