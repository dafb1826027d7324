#pragma once
// A reader of our own for the Rich Text Format, into a QTextDocument: groups,
// paragraphs (\par), line breaks (\line), tabs (\tab), bold, italic,
// underline and strike-through, font sizes (\fs), fonts from the font table
// (\f), colours from the colour table (\cf), Unicode characters (\uN with
// \ucN fallbacks), hex bytes (\'hh) in the document's or the font's
// single-byte code page (\ansicpg, \fcharset), and binary runs (\binN)
// skipped. Destinations that hold no body text are skipped whole ({\* ...},
// \pict, \object, headers, footers, footnotes, \info, \stylesheet, ...), and
// a field keeps only its result text.
//
//   auto document = RTFDocumentReader::read(bytes);
//   if (!document) return DocumentPreviewError::invalidRichText();
//
// It reads nothing but the bytes given: no file, link, picture or object is
// ever opened. Work and memory grow with the input, and every output
// character comes from at least one input byte.

#include <QTextDocument>

#include <memory>
#include <string_view>

namespace tovrin {

class RTFDocumentReader {
public:
    RTFDocumentReader() = delete;

    // Deeper nesting than this is a damaged file.
    static constexpr int kMaximumGroupDepth = 1000;

    // The document, or null when the bytes do not begin with "{\rtf", their
    // groups do not balance, they nest deeper than kMaximumGroupDepth, or a
    // \binN is negative, overflows or runs past the end. The document has no
    // thread affinity (it may be handed to any thread) and its undo stack is
    // off. Any thread: QTextDocument is reentrant.
    static std::unique_ptr<QTextDocument> read(std::string_view bytes);
};

}  // namespace tovrin
