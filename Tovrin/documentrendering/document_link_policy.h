#pragma once
// What a link clicked in a shown document does, decided from the link and
// the document's location alone (nothing is read from disk): move within the
// document, open a file Tovrin shows, show a file in the file manager, open a
// web page in the browser, or refuse with a message. Nothing a document links
// to is ever run.
//
//   auto action = DocumentLinkPolicy::action(QUrl("notes/a%201.md#intro"), "/Docs/book/readme.md");
//   // OpenInTovrin{"/Docs/book/notes/a 1.md", "intro"}
//   DocumentLinkPolicy::action(QUrl("mailto:me@example.org"), "/Docs/book/readme.md");
//   // Refuse{"Tovrin does not open mailto links from a document."}
//
// Pure; any thread.

#include <QString>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <variant>

namespace tovrin {

class DocumentLinkPolicy {
public:
    DocumentLinkPolicy() = delete;

    struct NavigateWithinDocument {
        QString fragment;  // percent encoding removed; the anchor request makes it a slug
        friend bool operator==(const NavigateWithinDocument&, const NavigateWithinDocument&) = default;
    };
    struct OpenInTovrin {
        std::filesystem::path target;  // standardized, without fragment
        std::optional<QString> fragment;
        friend bool operator==(const OpenInTovrin&, const OpenInTovrin&) = default;
    };
    struct RevealInFileManager {  // shows the target in the file manager
        std::filesystem::path target;  // standardized
        friend bool operator==(const RevealInFileManager&, const RevealInFileManager&) = default;
    };
    struct OpenExternally {  // an http or https link, for the default browser
        QUrl target;  // the clicked URL unchanged
        friend bool operator==(const OpenExternally&, const OpenExternally&) = default;
    };
    struct Refuse {
        QString message;  // for the application's last error message
        friend bool operator==(const Refuse&, const Refuse&) = default;
    };
    using Action = std::variant<NavigateWithinDocument, OpenInTovrin, RevealInFileManager, OpenExternally, Refuse>;

    // clicked: the link's URL as the view reports it (a Markdown link's
    // destination read with QUrl's tolerant parsing). document: the file
    // that holds the link.
    static Action action(const QUrl& clicked, const std::filesystem::path& document);

    // The URL's fragment, percent encoding removed when valid; nullopt when
    // it has none or an empty one.
    static std::optional<QString> fragment(const QUrl& url);
    // The file a link names: a local file URL's path, or a relative
    // reference's path resolved against the document's folder; standardized.
    // nullopt when it names none (a file URL of another host, or of no
    // absolute path; a reference without a path).
    static std::optional<std::filesystem::path> resolve(const QUrl& clicked, const std::filesystem::path& document);
    // "Tovrin does not open <scheme> links from a document." for a URL with a
    // scheme, else "Tovrin could not resolve this link.".
    static QString refusalMessage(const QUrl& clicked);
};

// "navigateWithinDocument", "openInTovrin", "revealInFinder", "openExternally", "refuse".
const char* documentLinkActionName(const DocumentLinkPolicy::Action& action);

}  // namespace tovrin
