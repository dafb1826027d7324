// StructuredDocumentFormatter's delimited text: the record reader and the table.
#include "Tovrin/documentrendering/structured_document_formatter.h"

#include "Tovrin/documentrendering/delimiter_detection.h"
#include "Tovrin/documentrendering/detail/user_perceived_characters.h"

#include <QStringList>

#include <algorithm>

namespace tovrin {
namespace {

constexpr char32_t kQuote = U'"';
constexpr char32_t kSpace = U' ';
constexpr char16_t kEllipsis = u'\u2026';

// A surrogate pair at the front is one separator, and whatever follows the first scalar is
// ignored. An unpaired surrogate is returned as it stands.
char32_t firstScalar(QStringView text, char32_t otherwise) {
    if (text.isEmpty()) return otherwise;
    const char16_t first = text[0].unicode();
    if (QChar::isHighSurrogate(first) && text.size() > 1 && QChar::isLowSurrogate(text[1].unicode()))
        return QChar::surrogateToUcs4(first, text[1].unicode());
    return first;
}

void appendScalar(QString& text, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(static_cast<char16_t>(c));
    }
}

// The code units of the first `scalars` scalars of text.
qsizetype scalarPrefixEnd(QStringView text, qsizetype scalars) {
    qsizetype at = 0;
    for (qsizetype counted = 0; counted < scalars && at < text.size(); ++counted) {
        // A pair moves two code units, so a cut does not split it: the first two scalars of "a", a
        // character above U+FFFF and "b" end at unit 3. An unpaired surrogate counts as one
        // scalar.
        const bool pair = QChar::isHighSurrogate(text[at].unicode()) && at + 1 < text.size() &&
                          QChar::isLowSurrogate(text[at + 1].unicode());
        at += pair ? 2 : 1;
    }
    return at;
}

// A state machine good for one read(), which moves m_result out and does not reset the state.
// read() splits the text into scalars, step() picks the transition, and finishField() and
// finishRecord() apply the limits, so what is stored depends on the limits and not on the text's
// size.
class DelimitedTextReader {
public:
    DelimitedTextReader(char32_t separator, qsizetype records, qsizetype fields, qsizetype characters)
        : m_separator(separator), m_recordLimit(records), m_fieldLimit(fields), m_characterLimit(characters) {}

    DelimitedTextRecords read(QStringView text) {
        // A leading U+FEFF is skipped, or it would start the first field as content and a quote
        // after it would not open a quoted field.
        qsizetype at = (!text.isEmpty() && text[0] == QChar(0xFEFF)) ? 1 : 0;
        const qsizetype n = text.size();
        while (at < n && !m_stopped) {
            char32_t c = text[at].unicode();
            qsizetype next = at + 1;
            if (QChar::isHighSurrogate(c) && next < n && QChar::isLowSurrogate(text[next].unicode())) {
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[next].unicode());
                ++next;
            }
            const bool lineBreak = c == U'\n' || c == U'\r';
            // Outside a quoted field CR LF is one line break.
            if (c == U'\r' && m_state != State::quoted && next < n && text[next] == u'\n') ++next;
            at = next;
            step(c, lineBreak);
        }
        if (!m_stopped) {
            if (m_state == State::quoted) {
                // The record under way is dropped together with the fields already finished in it;
                // the flag is what tells of it.
                m_result.unterminatedQuote = true;
            } else if (!(m_state == State::fieldStart && m_count == 0 && m_record.empty() && m_heldSpaces == 0)) {
                // The last record needs no line break. Right after a line break nothing is
                // pending, so "a\n" is one record, while "a," is one record of "a" and an empty
                // field.
                finishRecord();
            }
        }
        return std::move(m_result);
    }

private:
    // fieldStart lasts through leading spaces, until it is known whether a quote follows them.
    // quoteInQuoted means that a quote was just met inside a quoted field, and the next scalar
    // decides what it was.
    enum class State { fieldStart, unquoted, quoted, quoteInQuoted };

    void step(char32_t c, bool lineBreak) {
        switch (m_state) {
        case State::quoted:
            // Separators and line breaks are content here, so a quoted field may span lines.
            if (c == kQuote)
                m_state = State::quoteInQuoted;
            else
                add(c);
            return;
        case State::quoteInQuoted:
            if (c == kQuote) {
                // A doubled quote stands for one: "a""b" in quotes reads as a"b.
                add(kQuote);
                m_state = State::quoted;
            } else if (c == m_separator) {
                finishField();
            } else if (lineBreak) {
                finishRecord();
            } else {
                // Text after a closing quote joins the field: "ab"c reads as abc. From here on the
                // field is unquoted, so a further quote in it is plain text.
                add(c);
                m_state = State::unquoted;
            }
            return;
        case State::fieldStart:
            if (c == m_separator) {
                finishField();
            } else if (lineBreak) {
                finishRecord();
            } else if (c == kQuote) {
                // Spaces before an opening quote are not content: a, "b,c" gives "a" and "b,c".
                m_heldSpaces = 0;
                m_state = State::quoted;
            } else if (c == kSpace) {
                ++m_heldSpaces;
            } else {
                // The field is unquoted after all, so the spaces before it belong to it: a, b
                // gives "a" and " b".
                addHeldSpaces();
                add(c);
                m_state = State::unquoted;
            }
            return;
        case State::unquoted:
            if (c == m_separator)
                finishField();
            else if (lineBreak)
                finishRecord();
            else
                add(c);
            return;
        }
    }

    // Stores at most one scalar past the limit; the count goes on.
    void add(char32_t c) {
        if (m_count <= m_characterLimit) appendScalar(m_field, c);
        ++m_count;
    }

    // Turns held spaces into text, as many as add() would still store, but counts them all. With a
    // limit of 4, 100 held spaces store 5 and count 100, so finishField() still sees that the
    // field is too long.
    void addHeldSpaces() {
        const qsizetype room = std::max<qsizetype>(0, m_characterLimit + 1 - m_count);
        m_field += QString(std::min(room, m_heldSpaces), u' ');
        m_count += m_heldSpaces;
        m_heldSpaces = 0;
    }

    void finishField() {
        // Still at the start means the field is empty or only spaces, and those spaces are its
        // content.
        if (m_state == State::fieldStart) addHeldSpaces();
        if (static_cast<qsizetype>(m_record.size()) < m_fieldLimit) {
            if (m_count > m_characterLimit) {
                // One place goes to the ellipsis. With a limit of 5, "abcdefg" has six scalars
                // stored; four are kept and the ellipsis makes five.
                m_field.truncate(scalarPrefixEnd(m_field, std::max<qsizetype>(0, m_characterLimit - 1)));
                m_field += QChar(kEllipsis);
            }
            m_record.push_back(std::move(m_field));
        } else {
            // The extra field is dropped but still parsed, so the end of the record is found where
            // it really is.
            m_result.truncated = true;
        }
        m_field = QString();
        m_count = 0;
        m_heldSpaces = 0;
        m_state = State::fieldStart;
    }

    void finishRecord() {
        finishField();
        if (static_cast<qsizetype>(m_result.records.size()) < m_recordLimit) {
            m_result.records.push_back(std::move(m_record));
            m_record.clear();
        } else {
            // The limit is tested once a further record is complete, so a text with exactly as
            // many records as the limit is not marked truncated. The extra record is dropped and
            // read() stops.
            m_result.truncated = true;
            m_stopped = true;
        }
    }

    const char32_t m_separator;
    const qsizetype m_recordLimit;
    const qsizetype m_fieldLimit;
    const qsizetype m_characterLimit;

    DelimitedTextRecords m_result;
    std::vector<QString> m_record;
    QString m_field;
    qsizetype m_count = 0;  // scalars of the field, stored or not
    // Leading spaces met in fieldStart, not yet part of m_field or m_count.
    qsizetype m_heldSpaces = 0;
    State m_state = State::fieldStart;
    bool m_stopped = false;
};

// Keeps a cell on one line of the table: line breaks and tabs become visible marks.
QString cellText(const QString& field) {
    static const QString kLineBreak = QStringLiteral(" \u21B5 ");
    static const QString kTab = QStringLiteral(" \u21E5 ");
    QString cell = field;
    // CR LF goes first, or it would show as two marks.
    cell.replace(QStringLiteral("\r\n"), kLineBreak);
    cell.replace(u'\n', kLineBreak);
    cell.replace(u'\r', kLineBreak);
    cell.replace(u'\t', kTab);
    return cell;
}

}  // namespace

DelimitedTextRecords StructuredDocumentFormatter::readRecords(QStringView text, QStringView separator, qsizetype records,
                                                              qsizetype fieldsPerRecord, qsizetype charactersPerField) {
    return DelimitedTextReader(firstScalar(separator, U','), records, fieldsPerRecord, charactersPerField).read(text);
}

QString StructuredDocumentFormatter::delimitedTable(QStringView text, QStringView separator) {
    const DelimitedTextRecords read =
        readRecords(text, separator, kTableRecordLimit, kTableFieldLimit, kTableFieldCharacterLimit);
    // A text of only line breaks reads as blank records, one empty field
    // each: nothing to draw a table of.
    const bool allBlank = std::all_of(read.records.begin(), read.records.end(), [](const std::vector<QString>& record) {
        return record.empty() || (record.size() == 1 && record.front().isEmpty());
    });
    // No records at all also counts as blank, so past this point there is a first row for
    // rows.front().
    if (allBlank) return {};
    qsizetype columns = 0;
    for (const auto& record : read.records) columns = std::max(columns, static_cast<qsizetype>(record.size()));
    // Columns past the limit are not drawn, but read.records keeps them, so the irregular rows
    // below are still counted by the fields that were read.
    columns = std::min(columns, kTableColumnLimit);

    struct Cell {
        QString text;
        qsizetype length;  // characters
    };
    detail::UserPerceivedCharacters characters;
    std::vector<std::vector<Cell>> rows;
    rows.reserve(read.records.size());
    // Starting at 1 gives a column of empty cells a visible width.
    std::vector<qsizetype> widths(static_cast<std::size_t>(columns), 1);
    for (const auto& record : read.records) {
        std::vector<Cell> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (qsizetype column = 0; column < columns; ++column) {
            Cell cell;
            // A short record is filled up with empty cells, so each row has exactly `columns`
            // cells and rowLine can index it freely.
            cell.text = column < static_cast<qsizetype>(record.size()) ? cellText(record[column]) : QString();
            cell.length = characters.count(cell.text);
            if (cell.length > kTableCellCharacterLimit) {
                // The cut leaves one place for the ellipsis, which brings the cell to exactly the
                // limit.
                cell.text.truncate(characters.prefixEnd(cell.text, kTableCellCharacterLimit - 1));
                cell.text += QChar(kEllipsis);
                cell.length = kTableCellCharacterLimit;
            }
            auto& width = widths[static_cast<std::size_t>(column)];
            width = std::max(width, std::min(cell.length, kTableCellCharacterLimit));
            row.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
    }

    QStringList lines;
    auto rowLine = [&](const std::vector<Cell>& row) {
        QString line;
        for (qsizetype column = 0; column < columns; ++column) {
            const Cell& cell = row[static_cast<std::size_t>(column)];
            if (column) line += u'\u2502';
            line += u' ';
            line += cell.text;
            // The padding cannot be negative, since a width is the greatest length in its column:
            // width 5 and a cell of 3 add two spaces.
            line += QString(widths[static_cast<std::size_t>(column)] - cell.length, u' ');
            line += u' ';
        }
        return line;
    };
    lines.push_back(rowLine(rows.front()));
    if (rows.size() >= 2) {
        QString rule;
        for (qsizetype column = 0; column < columns; ++column) {
            if (column) rule += u'\u253C';
            // The two extra places are the spaces around a cell, which keeps the crossings under
            // the vertical bars.
            rule += QString(widths[static_cast<std::size_t>(column)] + 2, u'\u2500');
        }
        lines.push_back(std::move(rule));
        for (std::size_t i = 1; i < rows.size(); ++i) lines.push_back(rowLine(rows[i]));
    }

    const std::int64_t irregular = DelimiterDetection::inconsistentRecordCount(read.records);
    if (irregular >= 1) {
        // The line feed in front, added to the one from the join, leaves an empty line between the
        // table and the note.
        lines.push_back(QStringLiteral("\n") + QString::number(irregular) +
                        (irregular == 1 ? QStringLiteral(" row has") : QStringLiteral(" rows have")) +
                        QStringLiteral(" a different number of fields from the rest of the table."));
    }
    if (read.unterminatedQuote)
        lines.push_back(QStringLiteral("\n\u2026 A quoted field never closes, so the rest of this file is shown only in Raw view."));
    else if (read.truncated)
        lines.push_back(QStringLiteral("\n\u2026 Additional rows or columns are available in Raw view."));
    return lines.join(u'\n');
}

}  // namespace tovrin
