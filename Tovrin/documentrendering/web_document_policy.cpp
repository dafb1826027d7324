/*
 * Page navigations are decided here by comparing normalized file URLs, without touching the disk.
 * Page requests are judged by scheme first, and a file URL is then decoded, resolved through its
 * links and compared with the document's folder. The folder is resolved once, in the rule's
 * constructor, while each verdict resolves the requested file afresh. One pattern table feeds both
 * the JSON block list and the scheme test in verdict, so the two stay in step.
 */
#include "Tovrin/documentrendering/web_document_policy.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace tovrin {
namespace {

std::optional<QUrl> standardizedDocument(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    return url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
}

// The remote patterns are matched against the scheme and "://", since a URL
// Qt hands over is already parsed.
bool isNetworkScheme(const QString& scheme, QString* pattern) {
    static const auto compiled = [] {
        std::array<QRegularExpression, kRemoteBlockPatterns.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = QRegularExpression(QString::fromLatin1(kRemoteBlockPatterns[i].data(),
                                                            static_cast<qsizetype>(kRemoteBlockPatterns[i].size())),
                                        QRegularExpression::CaseInsensitiveOption);
        return out;
    }();
    for (const auto& expression : compiled) {
        if (expression.match(scheme + QStringLiteral("://")).hasMatch()) {
            *pattern = expression.pattern();
            return true;
        }
    }
    return false;
}

bool isInside(const std::string& path, const std::string& folder) {
    // The root is the one canonical folder that ends in a slash, so the general test below would
    // look for a second slash at index 1.
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    // The character after the prefix must be a slash: with folder "/notes", "/notes/a.png" has it
    // at index 6 and passes, while "/notes2/a.png" has '2' there and fails. The folder itself is
    // too short to pass.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

bool isSameDocument(const QUrl& candidate, const std::optional<QUrl>& loaded) {
    if (!loaded) return false;
    const auto left = standardizedDocument(candidate);
    if (!left) return false;
    // left holds a value by now, so a loaded URL that standardizes to nothing compares unequal.
    return left == standardizedDocument(*loaded);
}

WebNavigationDecision decideWebNavigation(WebNavigationType type, const std::optional<QUrl>& candidate,
                                          bool isMainFrame, const std::optional<QUrl>& loaded) {
    const bool present = candidate && !candidate->isEmpty();
    if (type == WebNavigationType::linkActivated) {
        if (!present) return {};
        if (isSameDocument(*candidate, loaded)) return {true, std::nullopt};
        return {false, *candidate};
    }
    // Only activated links are handed to the host, so a redirect or script that aims elsewhere is
    // cancelled with no link to open.
    if (!present || !candidate->isLocalFile()) return {};
    if (!isMainFrame) return {true, std::nullopt};
    return {isSameDocument(*candidate, loaded), std::nullopt};
}

std::string remoteBlockRuleListJson() {
    std::string out = "[";
    for (std::size_t i = 0; i < kRemoteBlockPatterns.size(); ++i) {
        if (i) out += ',';
        out += R"({"trigger":{"url-filter":")";
        // Patterns go in unescaped, so an entry of the table must hold no quote or backslash.
        out += kRemoteBlockPatterns[i];
        out += R"("},"action":{"type":"block"}})";
    }
    return out + "]";
}

WebDocumentRequestRule::WebDocumentRequestRule(const std::filesystem::path& document) : m_document(document) {
    const std::filesystem::path folder = document.parent_path();
    if (!folder.empty()) m_folder = realPath(folder.string());
}

WebRequestVerdict WebDocumentRequestRule::verdict(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data")) return {true, "data URL"};
    if (scheme == QLatin1String("blob")) return {true, "blob URL"};
    if (scheme == QLatin1String("about")) {
        if (url.adjusted(QUrl::RemoveFragment).toString() == QLatin1String("about:blank")) return {true, "about:blank"};
        return {false, "about page other than about:blank"};
    }
    QString pattern;
    if (isNetworkScheme(scheme, &pattern))
        return {false, "network scheme " + scheme.toStdString() + " (" + pattern.toStdString() + " of " +
                           std::string(kRemoteBlockRuleListIdentifier) + ")"};
    if (scheme != QLatin1String("file")) return {false, "scheme not allowed: " + scheme.toStdString()};
    if (!url.host().isEmpty()) return {false, "file URL names a host"};
    const auto path = pathOfFileUrl(url);
    if (!path) return {false, "not a local path"};
    // PATH_MAX counts the closing zero byte, so a path of exactly that many bytes is already too
    // long.
    if (path->native().size() >= PATH_MAX) return {false, "path too long"};
    // Cleared first so that an ENAMETOOLONG left by an earlier call can't pick the wrong reason
    // below.
    errno = 0;
    const auto canonical = realPath(path->native());
    if (!canonical) return {false, errno == ENAMETOOLONG ? "path too long" : "missing or unreadable"};
    struct stat status {};
    if (::stat(canonical->c_str(), &status) != 0) return {false, "missing or unreadable"};
    if (!S_ISREG(status.st_mode)) return {false, "not a regular file"};
    // Both sides are canonical, so a link inside the folder that points outside it fails here.
    if (m_folder && isInside(*canonical, *m_folder)) return {true, "inside the document's folder"};
    // The document the user opened may itself be a link to elsewhere.
    if (path->lexically_normal() == m_document.lexically_normal()) return {true, "the document itself"};
    return {false, "outside the document's folder"};
}

QUrl fileUrlFromPath(const std::filesystem::path& path) {
    const QByteArray bytes = QByteArray::fromStdString(path.native());
    // Slashes stay as separators, while '#' becomes %23 and can't start a fragment. The path must
    // be absolute, or its first part would be read as the host.
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

std::optional<std::filesystem::path> pathOfFileUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) return std::nullopt;
    if (!url.host().isEmpty()) return std::nullopt;
    // Decoding happens once, on bytes: %FF stays a single byte, and %2523 gives the name "%23".
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.contains('\0') || bytes.front() != '/') return std::nullopt;
    return std::filesystem::path(bytes.toStdString());
}

}  // namespace tovrin
