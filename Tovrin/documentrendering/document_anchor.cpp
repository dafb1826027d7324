/*
 * Builds the names and requests that move a shown document to a place inside it, and decides
 * whether a consumer applies a request. Link fragments and heading texts go through the same slug,
 * so they meet on one spelling despite differences in case or percent encoding. Unique names also
 * depend on the caller's table, so the order in which headings are named decides which one gets
 * the plain slug.
 */
#include "Tovrin/documentrendering/document_anchor.h"

#include "Tovrin/documentrendering/detail/percent_decoding.h"
#include "Tovrin/files/standardized_path.h"

#include <QChar>

namespace tovrin {

DocumentAnchorRequest DocumentAnchorRequest::make(std::int64_t sequence, const std::filesystem::path& document,
                                                  QStringView fragment) {
    return {sequence, standardizedPath(document.native()), DocumentAnchor::slug(fragment).toStdString()};
}

std::optional<std::string> DocumentWebJump::fragmentFor(const DocumentOutline::Target& target) {
    // The index counts from 0 and is widened before the addition: index 0 gives "page=1".
    if (const auto* page = std::get_if<DocumentOutline::Page>(&target))
        return "page=" + std::to_string(std::int64_t(page->index) + 1);
    if (const auto* fragment = std::get_if<DocumentOutline::HtmlFragment>(&target)) return fragment->fragment;
    return std::nullopt;
}

std::optional<DocumentWebJump> DocumentWebJump::make(std::int64_t sequence, const std::filesystem::path& document,
                                                     const DocumentOutline::Target& target) {
    auto fragment = fragmentFor(target);
    if (!fragment) return std::nullopt;
    return DocumentWebJump{sequence, document, std::move(*fragment)};
}

bool DocumentJumpSequence::take(std::int64_t sequence, const std::filesystem::path& requestDocument,
                                const std::filesystem::path& shownDocument) {
    // A request for another document leaves m_last untouched, so it can still be taken once its
    // own document is shown.
    if (standardizedPath(requestDocument.native()) != standardizedPath(shownDocument.native())) return false;
    // Only equality with the last number counts, not order: after 5, another 5 is refused but a 4
    // would be taken.
    if (m_last == sequence) return false;
    m_last = sequence;
    return true;
}

QString DocumentAnchor::slug(QStringView text) {
    const QString lowered = detail::percentDecoded(text).value_or(text.toString()).toLower();
    QString out;
    out.reserve(lowered.size());
    bool pendingSeparator = false;
    for (qsizetype i = 0; i < lowered.size();) {
        char32_t c = lowered[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is classified as one code point; its halves alone are not letters, so
        // letters above U+FFFF would be dropped.
        if (lowered[i].isHighSurrogate() && i + 1 < lowered.size() && lowered[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(lowered[i], lowered[i + 1]);
            width = 2;
        }
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == u'_') {
            // The dash waits until a kept character follows, so none leads or trails: " A -- b! "
            // gives "a-b".
            if (!out.isEmpty() && pendingSeparator && !out.endsWith(u'-')) out.append(u'-');
            out.append(lowered.mid(i, width));
            pendingSeparator = false;
        } else if (c == u'-' || QChar::isSpace(c)) {
            pendingSeparator = !out.isEmpty();
        }
        i += width;
    }
    return out;
}

std::optional<QString> DocumentAnchor::uniqueName(QStringView text, UsedNames& used) {
    const QString base = slug(text);
    if (base.isEmpty()) return std::nullopt;
    const auto found = used.find(base);
    if (found == used.end()) {
        used.insert(base, 1);
        return base;
    }
    // Skip the suffixed names that earlier headings already hold, whether
    // made here or their own slugs.
    int suffix = found.value();
    QString name;
    do {
        name = base + u'-' + QString::number(suffix++);
    } while (used.contains(name));
    // The counter is stored past the suffix just used: the second "Intro" leaves 2 under "intro",
    // so a third starts at "intro-2".
    used[base] = suffix;
    used.insert(name, 1);
    return name;
}

}  // namespace tovrin
