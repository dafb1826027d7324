#pragma once
// Moving a shown document to a place inside it: anchor requests for the
// native text view, web jumps for the isolated web view, and the naming of
// heading anchors that the renderer, the outline and in-document links share.
//
//   DocumentAnchor::UsedNames used;                   // one per document
//   DocumentAnchor::uniqueName(u"Intro", used);      // "intro"
//   DocumentAnchor::uniqueName(u"Intro", used);      // "intro-1"
//   DocumentAnchor::slug(u"Section%20Two");          // "section-two"
//
//   auto request = DocumentAnchorRequest::make(++sequence, "/Docs/a.md", u"Section Two");
//   DocumentJumpSequence applied;                     // in the consumer
//   if (applied.take(request.sequence, request.documentURL, shownDocument)) scrollTo(request.fragment);
//
// Requests are values made and applied on the main thread; the naming is
// pure (any thread; a UsedNames table belongs to its one caller).

#include "Tovrin/files/document_outline.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// A request to scroll the native text view to a heading's anchor.
struct DocumentAnchorRequest {
    std::int64_t sequence = 0;  // from 1, strictly increasing per application state
    std::filesystem::path documentURL;  // standardized
    std::string fragment;  // UTF-8, already a slug
    friend bool operator==(const DocumentAnchorRequest&, const DocumentAnchorRequest&) = default;

    // The request for `fragment` (a link's fragment or an outline anchor) in
    // the document: the path standardized, the fragment made a slug (not
    // unique: it names the first heading with that name).
    static DocumentAnchorRequest make(std::int64_t sequence, const std::filesystem::path& document,
                                      QStringView fragment);
};

// A request to move the isolated web view to a fragment of its document.
struct DocumentWebJump {
    std::int64_t sequence = 0;  // from 1, strictly increasing per application state
    std::filesystem::path documentURL;
    std::string fragment;  // UTF-8, without "#"
    friend bool operator==(const DocumentWebJump&, const DocumentWebJump&) = default;

    // The fragment of an outline target in the web view: "page=" and the
    // page number counted from 1 for a PDF page, the element id for an HTML
    // fragment; nullopt for anchors and media times, which are no web jumps.
    static std::optional<std::string> fragmentFor(const DocumentOutline::Target& target);
    // The jump to an outline target; nullopt when fragmentFor gives none.
    static std::optional<DocumentWebJump> make(std::int64_t sequence, const std::filesystem::path& document,
                                               const DocumentOutline::Target& target);
};

// The consumer's side of the sequence rule: a request is applied once, and
// only to its own document; asking again with a new number moves again.
class DocumentJumpSequence {
public:
    // True (and remembered) when the request's document is the shown one,
    // both compared standardized, and its sequence is not the one last applied.
    bool take(std::int64_t sequence, const std::filesystem::path& requestDocument,
              const std::filesystem::path& shownDocument);
    std::optional<std::int64_t> lastApplied() const { return m_last; }

private:
    std::optional<std::int64_t> m_last;
};

class DocumentAnchor {
public:
    DocumentAnchor() = delete;

    // The attribute key under which rendered text marks a heading with its
    // anchor name (the value is that name).
    static constexpr std::string_view key = "com.tovrin.document-anchor";

    // Each name given in one document, with the next suffix to try after it.
    using UsedNames = QHash<QString, int>;

    // Percent encoding removed (when valid), lower-cased; letters, marks,
    // digits and "_" kept; runs of "-" and white space between them become
    // one "-"; everything else dropped. May be empty.
    static QString slug(QStringView text);

    // The heading's anchor name, unique within the document whose headings
    // share `used`: its slug, or the slug with "-1", "-2", ... appended, the
    // first suffix no earlier heading's name holds. Every name given is
    // recorded, so "Intro", "Intro", "Intro 1" give intro, intro-1,
    // intro-1-1. nullopt (and `used` unchanged) for an empty slug.
    static std::optional<QString> uniqueName(QStringView text, UsedNames& used);
};

}  // namespace tovrin
