#pragma once
// The pure text formatters of structured documents: JSON and JSON Lines
// re-indented, XML as an indented outline of its elements and text, and
// delimited text read with its quoting into records and shown as a
// box-drawn table with notices where it was cut.
//
//   StructuredDocumentFormatter::jsonLines(QStringLiteral("{\"a\":1}\n[2]"))
//   //  "Record 1\n{\n  \"a\": 1\n}\n\nRecord 2\n[\n  2\n]"
//   StructuredDocumentFormatter::delimitedTable(u"a,b\n1,2", u",")   // " a │ b \n───┼───\n 1 │ 2 "
//
// Text in, text out or nothing; nothing means the plain text is shown. Every
// result is bounded: JSON and JSON Lines by formattedTextLimit, XML by its
// line and character limits, a table by its record, column and cell limits.
// All are pure functions and may run on any thread.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

namespace tovrin {

// What the delimited-text reader read: fields in file order, and whether a
// limit cut it (truncated) or the text ended inside a quoted field.
struct DelimitedTextRecords {
    std::vector<std::vector<QString>> records;
    bool truncated = false;
    bool unterminatedQuote = false;

    friend bool operator==(const DelimitedTextRecords&, const DelimitedTextRecords&) = default;
};

class StructuredDocumentFormatter {
public:
    StructuredDocumentFormatter() = delete;

    // The table's reader limits, and what a table shows.
    static constexpr qsizetype kTableRecordLimit = 2000;
    static constexpr qsizetype kTableFieldLimit = 64;
    static constexpr qsizetype kTableFieldCharacterLimit = 48;
    static constexpr qsizetype kTableColumnLimit = 64;
    static constexpr qsizetype kTableCellCharacterLimit = 48;

    static constexpr int kXMLMaximumDepth = 128;
    static constexpr qsizetype kXMLMaximumLines = 10'000;
    static constexpr qsizetype kXMLMaximumCharacters = 2'097'152;

    // The most UTF-8 bytes a JSON or JSON Lines rendering of a text of
    // rawBytes UTF-8 bytes may have: 4 × rawBytes + 1 MiB. Deep nesting
    // grows a re-indented text with the square of its depth; past this no
    // text view lays it out well, and the plain text is shown instead.
    static std::size_t formattedTextLimit(std::size_t rawBytes);

    // The text re-indented with two spaces, one member or element a line;
    // nothing when it is not well-formed JSON or its rendering passes
    // formattedTextLimit.
    static std::optional<QString> json(const QString& text);

    // Each non-empty line (split at LF, VT, FF, CR, CR LF, NEL, LS and PS)
    // re-indented under "Record N", the records one empty line apart; the
    // empty text for a text without lines. Nothing when any record is not
    // well-formed JSON or the rendering passes formattedTextLimit.
    static std::optional<QString> jsonLines(const QString& text);

    // An indented outline: an opening and a closing line per element (its
    // attributes sorted by name), its text trimmed on a line one level
    // deeper; comments, CDATA and processing instructions left out. The
    // decoded text is parsed as it is, whatever encoding its declaration
    // names; external entities are never resolved. Nothing for malformed
    // XML, a DTD that declares entities, more than 128 nested elements, a
    // 10,001st line, or more than 2,097,152 characters of output or of one
    // run of text.
    static std::optional<QString> xml(const QString& text);

    // Reads delimited text scalar by scalar: the separator is the first
    // scalar of `separator` (a comma when it is empty), fields may be
    // quoted with doubled quotes inside, a line break is LF, CR or CR LF
    // (kept inside a quoted field), a leading U+FEFF is skipped. At most
    // `records` records of `fieldsPerRecord` fields are kept; a field longer
    // than `charactersPerField` scalars becomes its first ones and "…"
    // (that many in all), and no more than one scalar past the limit is ever
    // stored. Never fails.
    static DelimitedTextRecords readRecords(QStringView text, QStringView separator, qsizetype records,
                                            qsizetype fieldsPerRecord, qsizetype charactersPerField);

    // A box-drawn table ("│" between columns, a "─"/"┼" rule under the first
    // row) of the first 2,000 records, 64 columns and 48 characters a cell,
    // line breaks in cells as " ↵ " and tabs as " ⇥ ", followed by a notice
    // of rows with another field count and one of where the table was cut.
    // The empty text when the text has no records but blank lines. Never fails.
    static QString delimitedTable(QStringView text, QStringView separator);
};

}  // namespace tovrin
