#pragma once
// The rules of the isolated web preview, as pure functions: which navigation
// the page may follow and which it hands to the host, whether two URLs name
// the same document, and which requests the page may make at all (nothing
// from a network, and of local files only regular files inside the
// document's folder).
//
//   const auto decision = decideWebNavigation(WebNavigationType::linkActivated, url, true, loaded);
//   if (decision.activateLink) host.openLink(*decision.activateLink);
//
//   WebDocumentRequestRule rule("/Notes/page.html");
//   rule.verdict(QUrl("file:///etc/hostname"));   // blocked: outside the document's folder
//
// Any thread; the request rule reads the file system (realpath, stat) for file URLs.

#include <QUrl>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

enum class WebNavigationType { linkActivated = 1, other };

struct WebNavigationDecision {
    bool allow = false;
    // The link to hand to the host after the decision (only for cancelled link activations).
    std::optional<QUrl> activateLink;
    friend bool operator==(const WebNavigationDecision&, const WebNavigationDecision&) = default;
};

// True when both are file URLs of the same file once their fragments are
// dropped and "." and ".." are resolved (either may be percent-encoded or
// not); false when loaded is absent or the candidate is not a file URL.
bool isSameDocument(const QUrl& candidate, const std::optional<QUrl>& loaded);

// The navigation table: the main frame only ever shows the loaded document
// (at any fragment); subframes may show local files (the request rule
// confines them); an activated link that leaves the document is cancelled
// and handed to the host. A null or empty candidate is cancelled.
WebNavigationDecision decideWebNavigation(WebNavigationType type, const std::optional<QUrl>& candidate,
                                          bool isMainFrame, const std::optional<QUrl>& loaded);

// The block list every page load is held to, named in log lines.
inline constexpr std::string_view kRemoteBlockRuleListIdentifier = "tovrin-document-remote-block-v1";
inline constexpr std::array<std::string_view, 3> kRemoteBlockPatterns = {"^https?://", "^wss?://", "^ftp://"};
// The list as one JSON array of {"trigger":{"url-filter":P},"action":{"type":"block"}}, in order.
std::string remoteBlockRuleListJson();

struct WebRequestVerdict {
    bool allowed = false;
    std::string reason;  // why, in a few words ("inside the document's folder", "network scheme https")
};

// The allow-list of a document's page: data:, blob:, about:blank, and file:
// URLs without a host whose canonical path (links resolved) is a regular file
// inside the canonical document folder, or the document itself. A file URL
// is judged on its decoded path, whether it came percent-encoded or not.
// Everything else is blocked: the remote patterns first, then every other scheme.
class WebDocumentRequestRule {
public:
    // The folder is the document's parent, resolved once here; a folder that
    // cannot be resolved allows no file at all.
    explicit WebDocumentRequestRule(const std::filesystem::path& document);

    const std::filesystem::path& document() const { return m_document; }
    WebRequestVerdict verdict(const QUrl& url) const;

private:
    std::filesystem::path m_document;
    std::optional<std::string> m_folder;  // canonical, without a trailing slash (except "/")
};

// A file URL of the path, byte for byte (a name that is not UTF-8 stays
// percent-encoded), and back. pathOfFileUrl is nothing for a URL that is not
// a file URL, names a host or holds a zero byte.
QUrl fileUrlFromPath(const std::filesystem::path& path);
std::optional<std::filesystem::path> pathOfFileUrl(const QUrl& url);

}  // namespace tovrin
