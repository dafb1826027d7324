#include "Tovrin/documentrendering/document_link_policy.h"

#include "Tovrin/documentrendering/detail/percent_decoding.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"

namespace tovrin {

const char* documentLinkActionName(const DocumentLinkPolicy::Action& action) {
    static constexpr const char* kNames[] = {"navigateWithinDocument", "openInTovrin", "revealInFinder",
                                             "openExternally", "refuse"};
    return kNames[action.index()];
}

namespace {

QString decodedOrSame(const QString& text) { return detail::percentDecoded(text).value_or(text); }

std::filesystem::path standardizedFile(const QString& path) {
    return standardizedPath(path.toStdString());
}

}  // namespace

std::optional<QString> DocumentLinkPolicy::fragment(const QUrl& url) {
    if (!url.hasFragment()) return std::nullopt;
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (fragment.isEmpty()) return std::nullopt;
    return decodedOrSame(fragment);
}

std::optional<std::filesystem::path> DocumentLinkPolicy::resolve(const QUrl& clicked,
                                                                 const std::filesystem::path& document) {
    if (clicked.scheme().compare(u"file", Qt::CaseInsensitive) == 0) {
        // Only this computer's files: a file URL naming another host is no
        // path here, nor is one whose path is relative.
        const QString host = clicked.host();
        if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0) return std::nullopt;
        const QString path = clicked.path(QUrl::FullyDecoded);
        if (!path.startsWith(u'/')) return std::nullopt;
        return standardizedFile(path);
    }
    // The path as written, decoded once below (the tolerant parse has
    // encoded what was not valid encoding, so decoding gives it back).
    QString path = clicked.path(QUrl::FullyEncoded);
    if (path.isEmpty()) path = clicked.toString(QUrl::FullyEncoded);
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0) path = hash > 0 ? path.left(hash) : path.mid(1);  // "#a#b": the empty first piece is left out
    if (path.isEmpty()) return std::nullopt;
    path = decodedOrSame(path);
    if (path.startsWith(u'/')) return standardizedFile(path);
    const std::string folder = parentDirectoryPath(standardizedPath(document.native()));
    return standardizedPath(folder + "/" + path.toStdString());
}

QString DocumentLinkPolicy::refusalMessage(const QUrl& clicked) {
    const QString scheme = clicked.scheme();
    if (!scheme.isEmpty()) return QStringLiteral("Tovrin does not open ") + scheme.toLower() + QStringLiteral(" links from a document.");
    return QStringLiteral("Tovrin could not resolve this link.");
}

DocumentLinkPolicy::Action DocumentLinkPolicy::action(const QUrl& clicked, const std::filesystem::path& document) {
    const QString scheme = clicked.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") return OpenExternally{clicked};
    if (!scheme.isEmpty() && scheme != u"file") return Refuse{refusalMessage(clicked)};
    const std::optional<QString> linkFragment = fragment(clicked);
    if (scheme.isEmpty() && clicked.path().isEmpty() && linkFragment) return NavigateWithinDocument{*linkFragment};
    const auto target = resolve(clicked, document);
    if (!target) return Refuse{refusalMessage(clicked)};
    // By the name's extension alone: a folder, or a file Tovrin does not
    // show, goes to the file manager.
    if (classifyMediaKind(target->native(), std::nullopt, false).kind == MediaKind::other) return RevealInFileManager{*target};
    return OpenInTovrin{*target, linkFragment};
}

}  // namespace tovrin
