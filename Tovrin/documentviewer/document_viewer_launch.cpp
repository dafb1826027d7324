// The document viewer's hand-offs to other applications and its section
// jump reports: members of the controller kept apart from the load.
#include "Tovrin/documentviewer/document_viewer_controller.h"

#include <algorithm>

namespace tovrin {

bool DocumentViewerController::canOpenInDefaultApplication() const {
    const auto facts = currentFileFacts();
    return facts && facts->launchKind == FileLaunchKind::ordinary && !facts->isCloudPlaceholder;
}

void DocumentViewerController::openInDefaultApplication() {
    // Judged again at the click: the selection may have moved on since the button was drawn.
    const auto url = selectedURL();
    if (url && canOpenInDefaultApplication()) m_host.openInDefaultApplication(*url);
}

std::vector<DocumentViewerController::OpenWithEntry>
DocumentViewerController::openWithEntries(const std::filesystem::path& url) const {
    std::vector<OpenWithEntry> entries;
    for (const auto& application : m_host.applicationsAbleToOpen(url)) {
        if (application.id.empty()) continue;
        const bool seen = std::any_of(entries.begin(), entries.end(),
                                      [&](const OpenWithEntry& entry) { return entry.applicationId == application.id; });
        if (seen) continue;
        entries.push_back({application.id, application.name, application.name});
    }
    if (!entries.empty()) entries.front().label += kDefaultSuffix;
    return entries;
}

void DocumentViewerController::launch(const std::string& applicationId, const std::string& applicationName,
                                      const std::filesystem::path& url) {
    // Facts of another file, or none yet, count as a file that runs.
    const auto facts = currentFileFacts();
    const FileLaunchKind kind =
        facts && facts->url == url ? facts->launchKind : FileLaunchKind::runsWhenOpened;
    const auto confirmation = fileLaunchConfirmation(url.string(), kind, applicationName);
    if (!confirmation) {
        m_host.openFileWithApplication(url, applicationId);
        return;
    }
    m_pendingLaunch.set(PendingLaunch{url, applicationId, confirmation->first, confirmation->second});
}

void DocumentViewerController::confirmPendingLaunch() {
    const auto pending = m_pendingLaunch.get();
    if (!pending) return;
    m_pendingLaunch.set(std::nullopt);
    m_host.openFileWithApplication(pending->url, pending->application);
}

std::string DocumentViewerController::missingSectionMessage(const std::string& fragment) {
    return "No section named #" + fragment + " was found in this document.";
}

void DocumentViewerController::reportAnchorResult(const std::string& fragment, bool found) {
    m_anchorMessage.set(found ? std::nullopt : std::optional(missingSectionMessage(fragment)));
}

}  // namespace tovrin
