/*
 * Aligns a text with the characters of the document that shows it and converts offsets both ways.
 * make records a pair of offsets after each place where the two get out of step; between such
 * entries both sides advance one for one. Each lookup finds the last entry at or before its
 * position, adds the distance from it and clamps the result to the other side's length.
 */
#include "Tovrin/documentrendering/document_text_position_map.h"

#include <QTextDocument>

#include <algorithm>

namespace tovrin {
namespace {

// What QTextDocument makes a block separator of, and the separators it keeps.
bool endsLineInText(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
           c == QChar(0xfdd0) || c == QChar(0xfdd1);
}
bool separatesInDocument(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}
bool sameCharacter(QChar text, QChar document) {
    return text == document || (text == u' ' && document == QChar::Nbsp);
}

}  // namespace

DocumentTextPositionMap DocumentTextPositionMap::make(QStringView text, const QTextDocument& document) {
    DocumentTextPositionMap map;
    const QString raw = document.toRawText();
    map.m_textLength = text.size();
    // characterCount includes the separator that ends the last block; without it the length equals
    // the last cursor position.
    map.m_documentLength = std::max(0, document.characterCount() - 1);
    const qsizetype rawLength = std::min<qsizetype>(raw.size(), map.m_documentLength);
    qsizetype i = 0;
    qsizetype p = 0;
    while (i < text.size() && p < rawLength) {
        const QChar t = text[i];
        const QChar d = raw[p];
        if (sameCharacter(t, d) || (endsLineInText(t) && separatesInDocument(d))) {
            // For "a\r\nb" the pair at 1 matches one separator, so the text moves to 3 and the
            // document to 2, and {3, 2} is recorded. If the document kept the "\r" itself, the two
            // characters are matched singly.
            const bool crlf = t == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' && d != u'\r';
            i += crlf ? 2 : 1;
            ++p;
            if (!crlf) continue;
        } else if (separatesInDocument(d) || d == QChar::ObjectReplacementCharacter) {
            ++p;  // a boundary or object the text does not have
        } else {
            ++i;  // a character the document dropped
        }
        map.m_starts.push_back({i, int(p)});
    }
    return map;
}

DocumentTextPositionMap DocumentTextPositionMap::identity(const QTextDocument& document) {
    DocumentTextPositionMap map;
    // The default entry {0, 0} stays the only one, so offsets and positions are equal.
    map.m_documentLength = std::max(0, document.characterCount() - 1);
    map.m_textLength = map.m_documentLength;
    return map;
}

int DocumentTextPositionMap::documentPosition(qsizetype textOffset) const {
    const qsizetype offset = std::clamp<qsizetype>(textOffset, 0, m_textLength);
    auto next = std::upper_bound(m_starts.begin(), m_starts.end(), offset,
                                 [](qsizetype value, const Start& start) { return value < start.text; });
    // The entry {0, 0} and the clamp to zero or more guarantee a predecessor. Among entries with
    // the same text offset the last one counts, which puts the position after a boundary the text
    // lacks.
    const Start& start = *std::prev(next);
    qsizetype position = start.document + (offset - start.text);
    if (next != m_starts.end()) position = std::min<qsizetype>(position, next->document);
    return int(std::min<qsizetype>(position, m_documentLength));
}

qsizetype DocumentTextPositionMap::textOffset(int documentPosition) const {
    const int position = std::clamp(documentPosition, 0, m_documentLength);
    auto next = std::upper_bound(m_starts.begin(), m_starts.end(), position,
                                 [](int value, const Start& start) { return value < start.document; });
    // With the entries {0, 0} and {3, 2} from "a\r\nb", document position 1 gives offset 1 and
    // position 2 gives 3.
    const Start& start = *std::prev(next);
    qsizetype offset = start.text + (position - start.document);
    if (next != m_starts.end()) offset = std::min(offset, next->text);
    return std::min(offset, m_textLength);
}

}  // namespace tovrin
