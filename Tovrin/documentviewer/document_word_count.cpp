/*
 * Walks the word boundaries of a text once and counts those where a word starts with a letter or a
 * number.
 */
#include "Tovrin/documentviewer/document_word_count.h"

#include <QTextBoundaryFinder>

namespace tovrin {

std::int64_t countDocumentWords(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    std::int64_t words = 0;
    const qsizetype length = text.size();
    // toNextBoundary answers -1 when no boundary is left; the one at the text's end has no
    // character to test.
    for (qsizetype at = finder.position(); at >= 0 && at < length; at = finder.toNextBoundary()) {
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) continue;
        const QChar unit = text.at(at);
        // A letter beyond U+FFFF takes two units, which are joined before the test.
        const char32_t codePoint = unit.isHighSurrogate() && at + 1 < length
                                       ? QChar::surrogateToUcs4(unit, text.at(at + 1))
                                       : char32_t(unit.unicode());
        if (QChar::isLetterOrNumber(codePoint)) ++words;
    }
    return words;
}

}  // namespace tovrin
