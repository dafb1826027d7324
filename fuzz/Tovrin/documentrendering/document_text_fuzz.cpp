// Any bytes as a text document: the decode order, then every formatting a
// renderer asks of the text (JSON, JSON Lines, XML, the delimited table with
// the separator detection and the reader at both its limits). Each result
// stays within its bound, and only a zero byte early on makes bytes unreadable.
// Input: a byte choosing the table's separator, then the file's bytes.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/documentrendering/delimiter_detection.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentrendering/structured_document_formatter.h"

#include <cstring>

using namespace tovrin;

namespace {

using F = StructuredDocumentFormatter;

qsizetype scalarCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

void checkRecords(const DelimitedTextRecords& read, qsizetype records, qsizetype fields, qsizetype characters) {
    TOVRIN_FUZZ_CHECK(static_cast<qsizetype>(read.records.size()) <= records);
    for (const auto& record : read.records) {
        TOVRIN_FUZZ_CHECK(!record.empty() && static_cast<qsizetype>(record.size()) <= fields);
        for (const auto& field : record) TOVRIN_FUZZ_CHECK(scalarCount(field) <= characters);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    static const char16_t kSeparators[] = {u',', u'\t', u';', u'|'};
    const QString chosen{QChar(kSeparators[input.choice(4)])};
    const std::string_view bytes = input.rest();

    const auto decoded = LoadedTextDocument::decodeTextWithEncoding(bytes);
    const bool earlyZero = !bytes.empty() && std::memchr(bytes.data(), 0, std::min<std::size_t>(bytes.size(), 8192));
    if (!decoded) {
        TOVRIN_FUZZ_CHECK(earlyZero);
        return 0;
    }
    TOVRIN_FUZZ_CHECK(LoadedTextDocument::decodeText(bytes) == decoded->text);
    const QString& text = decoded->text;
    const std::size_t rawBytes = static_cast<std::size_t>(text.toUtf8().size());

    if (const auto json = F::json(text))
        TOVRIN_FUZZ_CHECK(static_cast<std::size_t>(json->toUtf8().size()) <= F::formattedTextLimit(rawBytes));
    if (const auto lines = F::jsonLines(text))
        TOVRIN_FUZZ_CHECK(static_cast<std::size_t>(lines->toUtf8().size()) <= F::formattedTextLimit(rawBytes));
    if (const auto xml = F::xml(text)) {
        // Counted lines within the character limit, plus one unchecked run of
        // text, the indentation of text lines and the line breaks.
        const qsizetype lineCount = xml->count(u'\n') + 1;
        TOVRIN_FUZZ_CHECK(lineCount <= F::kXMLMaximumLines + 1);
        TOVRIN_FUZZ_CHECK(xml->size() <= 2 * F::kXMLMaximumCharacters + lineCount * (2 * F::kXMLMaximumDepth + 1));
    }

    const auto result = DelimiterDetection::detect(text, u"csv");
    TOVRIN_FUZZ_CHECK(!result.separator.isEmpty());
    TOVRIN_FUZZ_CHECK(result.consistency >= 0 && result.consistency <= 1);
    TOVRIN_FUZZ_CHECK(result.fieldCount >= 0 && result.fieldCount <= DelimiterDetection::kSampleFields);
    checkRecords(F::readRecords(text, result.separator, DelimiterDetection::kSampleRecords,
                                DelimiterDetection::kSampleFields, DelimiterDetection::kSampleFieldCharacters),
                 DelimiterDetection::kSampleRecords, DelimiterDetection::kSampleFields,
                 DelimiterDetection::kSampleFieldCharacters);
    checkRecords(F::readRecords(text, chosen, F::kTableRecordLimit, F::kTableFieldLimit, F::kTableFieldCharacterLimit),
                 F::kTableRecordLimit, F::kTableFieldLimit, F::kTableFieldCharacterLimit);

    for (const QString& separator : {chosen, result.separator}) {
        const QString table = F::delimitedTable(text, separator);
        // Rows, a rule, and the two notices after an empty line each. A row
        // has at most 64 cells of 48 scalars whose line breaks and tabs
        // became three, in up to two code units each, then padding to 48
        // and " │ " around.
        const qsizetype lineCount = table.isEmpty() ? 0 : table.count(u'\n') + 1;
        TOVRIN_FUZZ_CHECK(lineCount <= F::kTableRecordLimit + 1 + 4);
        const qsizetype rowLength = F::kTableColumnLimit * (7 * F::kTableCellCharacterLimit + 3);
        TOVRIN_FUZZ_CHECK(table.size() <= lineCount * (rowLength + 1) + 200);
    }
    return 0;
}
