/*
 * Cuts an inline text into runs that follow its characters in order, each with its display text
 * and font. One cursor walks the spans: the stretch before a span goes out in the base font
 * without attributes, then the span itself, and the rest comes after the last span. Every run's
 * text passes through the same character replacement, image names included.
 */
#include "Tovrin/documentrendering/detail/markdown_render_runs.h"

#include <QUrl>

namespace tovrin::detail {

namespace {

bool needsChange(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC;
}

double sizeOf(const QFont& font) { return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize(); }

QFont runFont(std::uint16_t intents, const QFont& font, const QFont& monospaced) {
    if (intents & InlineAttributes::code) {
        QFont code = monospaced;
        code.setPointSizeF(0.95 * sizeOf(font));
        return code;
    }
    QFont traited = font;
    if ((intents & InlineAttributes::emphasized) && !traited.italic()) traited.setItalic(true);
    if ((intents & InlineAttributes::stronglyEmphasized) && !traited.bold()) traited.setBold(true);
    return traited;
}

}  // namespace

QString shownText(QStringView text) {
    qsizetype first = 0;
    while (first < text.size() && !needsChange(text[first].unicode())) ++first;
    if (first == text.size()) return text.toString();
    QString shown = text.toString();
    // Each replacement is one code unit for one, so length and later positions hold; "\r\n"
    // therefore becomes two line separators.
    for (qsizetype i = first; i < shown.size(); ++i) {
        const char16_t c = shown[i].unicode();
        if (c == u'\n' || c == u'\r' || c == 0x2029) shown[i] = QChar::LineSeparator;
        else if (c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC) shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

std::vector<MarkdownRenderRun> markdownRenderRuns(const InlineText& text, const QFont& font, const QFont& monospaced) {
    std::vector<MarkdownRenderRun> runs;
    // A span adds at most itself and the gap before it, plus one tail: 3 spans give up to 7 runs.
    runs.reserve(text.spans().size() * 2 + 1);
    const QString& plain = text.text();
    const auto addPlain = [&](qsizetype start, qsizetype length) {
        if (length > 0) runs.push_back({shownText(QStringView(plain).sliced(start, length)), {}, font});
    };
    qsizetype at = 0;
    for (const InlineText::Span& span : text.spans()) {
        addPlain(at, span.start - at);
        const QStringView characters = QStringView(plain).sliced(span.start, span.length);
        QString shown;
        if (span.attributes.imageURL && characters == u"\uFFFC") {
            const QUrl url(*span.attributes.imageURL);
            // A path such as "/a/b.png" shows "b.png"; one ending in a slash has no file name, so
            // the whole URL is shown.
            shown = url.path().isEmpty() || url.fileName().isEmpty() ? url.toString() : url.fileName();
            shown = shownText(shown);
        } else {
            shown = shownText(characters);
        }
        runs.push_back({std::move(shown), span.attributes, runFont(span.attributes.intents, font, monospaced)});
        at = span.start + span.length;
    }
    addPlain(at, plain.size() - at);
    return runs;
}

}  // namespace tovrin::detail
