#pragma once
// The runs of an inline text as the renderer shows them: the characters to
// insert (safe for a QTextDocument) and the font each is set in. Table
// measurement and insertion use the same runs.
//
//   auto runs = detail::markdownRenderRuns(paragraph.text, style.body, style.monospaced);
//
// Pure; any thread.

#include "Tovrin/documentrendering/inline_text.h"

#include <QFont>
#include <QString>
#include <QStringView>

#include <vector>

namespace tovrin::detail {

struct MarkdownRenderRun {
    QString text;
    InlineAttributes attributes;
    QFont font;
};

// The characters of `text` with the ones QTextDocument gives a structural
// meaning changed: a line break or U+2029 inside a line becomes U+2028 (a
// line break the document keeps in its block), frame markers and a lone
// U+FFFC (an object without a format) U+FFFD.
QString shownText(QStringView text);

// Each span of `text` (and each stretch between spans) as one run: inline
// code in `monospaced` at 0.95 × the size of `font`; emphasis adds italic and
// strong emphasis bold to `font`; an image whose text is exactly U+FFFC shows
// its URL's file name, or the whole URL when its path has none.
std::vector<MarkdownRenderRun> markdownRenderRuns(const InlineText& text, const QFont& font, const QFont& monospaced);

}  // namespace tovrin::detail
