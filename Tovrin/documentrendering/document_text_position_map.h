#pragma once
// The one correspondence between a text as it was searched (UTF-16 offsets
// of the loaded text, or of a rich document's plain text) and positions in
// the QTextDocument that shows it. The document turns each line ending of
// the text ("\n", "\r\n", "\r", U+2028, U+2029) and each table or frame
// boundary into one separator character; where the two disagree the map
// says which offset each side has. Find highlights, reading positions and
// heading anchors all go through it.
//
//   const auto map = DocumentTextPositionMap::make(loadedText, *view.document());
//   cursor.setPosition(map.documentPosition(match.location));
//   const auto top = map.textOffset(view.cursorForPosition({1, 1}).position());
//
// Made on the main thread when a document is shown; pure afterwards.

#include <QString>
#include <QStringView>

#include <vector>

class QTextDocument;

namespace tovrin {

class DocumentTextPositionMap {
public:
    DocumentTextPositionMap() = default;
    // Walks both once; the map holds one entry per place where they part.
    static DocumentTextPositionMap make(QStringView text, const QTextDocument& document);
    // The document's own plain text (QTextDocument::toPlainText), which lines up one to one.
    static DocumentTextPositionMap identity(const QTextDocument& document);

    // The document position of a text offset, clamped to the document.
    int documentPosition(qsizetype textOffset) const;
    // The text offset of a document position, clamped to the text; a
    // position inside a "\r\n" or on a character the text lacks gives the
    // offset of the next character the text has.
    qsizetype textOffset(int documentPosition) const;

    qsizetype textLength() const { return m_textLength; }
    int documentLength() const { return m_documentLength; }
    // Places where the offsets part; 1 when they line up throughout.
    std::size_t segmentCount() const { return m_starts.size(); }

private:
    struct Start {
        qsizetype text = 0;
        int document = 0;
    };
    std::vector<Start> m_starts{{0, 0}};  // both sides increasing
    qsizetype m_textLength = 0;
    int m_documentLength = 0;
};

}  // namespace tovrin
