/*
 * Chooses the separator of a delimited text and measures how table-like the text is with it.
 * detect() takes a directive if there is one; otherwise it cuts one sample, lets measure() read it
 * once per candidate, and sorts the shapes with ranksBefore(). The winner must be consistent and
 * clearly ahead of the second, or the extension's default is returned with its own measured shape.
 * measure() and inconsistentRecordCount() share modalFieldCount(), so detection and the table's
 * note on irregular rows agree on blank records and on the usual field count.
 */
#include "Tovrin/documentrendering/delimiter_detection.h"

#include "Tovrin/documentrendering/detail/user_perceived_characters.h"
#include "Tovrin/documentrendering/structured_document_formatter.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

namespace tovrin {
namespace {

// The order is the last tie-break in ranksBefore(). detect() reads the first two ranked entries,
// so at least two are needed, and both default separators must be here for the fallback to carry a
// measured shape.
constexpr std::array<char16_t, 4> kCandidates = {u',', u'\t', u';', u'|'};

// Space, tab and the other space separators; not line breaks.
bool isDirectiveBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QStringView trimmedBlanks(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isDirectiveBlank(text[start])) ++start;
    while (end > start && isDirectiveBlank(text[end - 1])) --end;
    return text.sliced(start, end - start);
}

// An empty line reads as one empty field. A line of one separator has two fields and a line of
// spaces has text, so neither is blank.
bool isBlankRecord(const std::vector<QString>& record) { return record.size() == 1 && record.front().isEmpty(); }

// The modal field count of the non-blank records and how many have it; ties
// go to the larger count.
std::pair<std::int64_t, std::int64_t> modalFieldCount(const std::vector<std::vector<QString>>& records,
                                                      std::int64_t* nonBlank) {
    // The ascending order of the map decides ties: with three records of 2 fields, three of 3 and
    // one of 5, the result is 3 fields held by 3 records.
    std::map<std::int64_t, std::int64_t> counts;
    std::int64_t total = 0;
    for (const auto& record : records) {
        if (isBlankRecord(record)) continue;
        ++counts[static_cast<std::int64_t>(record.size())];
        ++total;
    }
    if (nonBlank) *nonBlank = total;
    std::pair<std::int64_t, std::int64_t> best{0, 0};
    for (const auto& [fieldCount, held] : counts)
        if (held >= best.second) best = {fieldCount, held};  // ascending keys: a tie goes to the larger
    return best;
}

QString defaultSeparator(QStringView fileExtension) {
    return fileExtension.compare(u"tsv", Qt::CaseInsensitive) == 0 ? QStringLiteral("\t") : QStringLiteral(",");
}

QStringView sampleOf(QStringView text) {
    detail::UserPerceivedCharacters characters;
    return text.first(characters.prefixEnd(text, DelimiterDetection::kSampleCharacters));
}

struct Candidate {
    QString separator;
    DelimiterDetection::Shape shape;
    std::size_t order;  // in kCandidates

    // With one record or one column there is nothing to compare, so such a shape is no evidence
    // for a separator.
    bool viable() const { return shape.records >= 2 && shape.fieldCount >= 2; }
};

// Best first: greater (viable consistency, typed share, field count), then
// the default separator, then comma, tab, semicolon, vertical bar.
bool ranksBefore(const Candidate& a, const Candidate& b, const QString& defaultSeparator) {
    auto score = [](const Candidate& c) {
        // A character that does not occur in the text gives one field in each record and so a
        // consistency of 1.0. Counting that as 0 keeps it from beating a real separator.
        return std::make_tuple(c.viable() ? c.shape.consistency : 0.0, c.shape.typedShare,
                               static_cast<double>(c.shape.fieldCount));
    };
    const auto sa = score(a);
    const auto sb = score(b);
    // Tuples compare from the left, so the typed share matters only between exactly equal
    // consistencies, and the field count only after that.
    if (sa != sb) return sa > sb;
    const bool aDefault = a.separator == defaultSeparator;
    const bool bDefault = b.separator == defaultSeparator;
    if (aDefault != bDefault) return aDefault;
    // The orders are distinct, so two different candidates never tie and the sorted result does
    // not depend on std::sort.
    return a.order < b.order;
}

}  // namespace

const char* rawValue(DelimiterDetection::Basis basis) {
    switch (basis) {
    case DelimiterDetection::Basis::hint: return "hint";
    case DelimiterDetection::Basis::detected: return "detected";
    case DelimiterDetection::Basis::fallback: return "fallback";
    }
    return "";
}

std::optional<DelimiterDetection::Directive> DelimiterDetection::separatorDirective(QStringView text) {
    qsizetype at = (!text.isEmpty() && text[0] == QChar(0xFEFF)) ? 1 : 0;
    if (!text.sliced(at).startsWith(u"sep=", Qt::CaseInsensitive)) return std::nullopt;
    at += 4;
    qsizetype valueEnd = at;
    while (valueEnd < text.size() && text[valueEnd] != u'\n' && text[valueEnd] != u'\r') ++valueEnd;
    const QStringView value = trimmedBlanks(text.sliced(at, valueEnd - at));
    detail::UserPerceivedCharacters characters;
    // The value must be exactly one user-perceived character. With "sep=" alone or "sep=||" there
    // is no directive, and the line is read as data.
    if (value.isEmpty() || characters.prefixEnd(value, 1) != value.size()) return std::nullopt;

    // bodyStart counts from the start of the given text, a U+FEFF included. In "sep=;\r\na;b" the
    // value ends at 5 and the body starts at 7; a second line break would stay in the body.
    qsizetype body = valueEnd;
    if (body < text.size()) {
        const char16_t c = text[body].unicode();
        if (c == u'\r' && body + 1 < text.size() && text[body + 1] == u'\n')
            body += 2;
        else if (c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029)
            body += 1;
    }
    return Directive{value.toString(), body};
}

QStringView DelimiterDetection::sample(QStringView text) { return sampleOf(text); }

DelimiterDetection::Shape DelimiterDetection::measure(QStringView sample, QStringView separator) {
    // Reading with the table's own reader applies its quoting rules, so a separator inside a
    // quoted field does not split it.
    const DelimitedTextRecords read = StructuredDocumentFormatter::readRecords(
        sample, separator, kSampleRecords, kSampleFields, kSampleFieldCharacters);
    std::int64_t records = 0;
    const auto [fieldCount, held] = modalFieldCount(read.records, &records);
    // An empty shape is not viable, and returning here avoids a division by zero below.
    if (records == 0) return {};
    std::int64_t cells = 0;
    std::int64_t typed = 0;
    for (const auto& record : read.records) {
        if (isBlankRecord(record)) continue;
        for (const auto& cell : record) {
            ++cells;
            if (isTypedCell(cell)) ++typed;
        }
    }
    Shape shape;
    shape.records = records;
    shape.fieldCount = fieldCount;
    // For "a,b\n1,2\n3" with a comma, two of three records have the modal 2 fields, a consistency
    // of 2/3. Three of the five cells look typed, a share of 0.6.
    shape.consistency = static_cast<double>(held) / static_cast<double>(records);
    shape.typedShare = cells == 0 ? 0.0 : static_cast<double>(typed) / static_cast<double>(cells);
    return shape;
}

std::int64_t DelimiterDetection::inconsistentRecordCount(const std::vector<std::vector<QString>>& records) {
    std::int64_t nonBlank = 0;
    const auto held = modalFieldCount(records, &nonBlank).second;
    return nonBlank - held;
}

bool DelimiterDetection::isTypedCell(QStringView cell) {
    const QStringView trimmed = trimmedBlanks(cell);
    // Empty cells count as typed, so gaps in a numeric column do not lower its share.
    if (trimmed.isEmpty()) return true;
    for (const char16_t* word : {u"true", u"false", u"yes", u"no"})
        if (trimmed.compare(QStringView(word), Qt::CaseInsensitive) == 0) return true;
    static const QStringView kAlphabet = u"0123456789.,-+%$\u20AC\u00A3:/ ";
    bool digit = false;
    for (const QChar c : trimmed) {
        if (!kAlphabet.contains(c)) return false;
        if (c >= u'0' && c <= u'9') digit = true;
    }
    // "$1,200.50" and "12/05" are typed; "-" alone is not, as it has no digit.
    return digit;
}

DelimiterDetection::Result DelimiterDetection::detect(QStringView text, QStringView fileExtension) {
    const QString fallbackSeparator = defaultSeparator(fileExtension);
    if (const auto directive = separatorDirective(text)) {
        // The body alone is measured, so the directive line does not count as a record. The shape
        // is reported but cannot overrule the directive.
        const Shape shape = measure(sampleOf(text.sliced(directive->bodyStart)), directive->separator);
        return {directive->separator, Basis::hint, shape.fieldCount, shape.consistency};
    }

    const QStringView sample = sampleOf(text);
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < kCandidates.size(); ++i) {
        const QString separator{QChar(kCandidates[i])};
        candidates.push_back({separator, measure(sample, separator), i});
    }
    const std::vector<Candidate> measured = candidates;
    std::sort(candidates.begin(), candidates.end(),
              [&](const Candidate& a, const Candidate& b) { return ranksBefore(a, b, fallbackSeparator); });

    const Candidate& best = candidates[0];
    const Candidate& runnerUp = candidates[1];
    // At least four of five records must have the modal field count.
    bool detected = best.viable() && best.shape.consistency >= 0.8;
    if (detected && runnerUp.viable()) {
        // A viable second must be clearly beaten: by 0.1 in consistency, or at equal consistency
        // by more than 0.1 in typed share. At 0.95 against 0.90 neither holds, so the default is
        // used.
        detected = best.shape.consistency - runnerUp.shape.consistency >= 0.1 ||
                   (best.shape.consistency == runnerUp.shape.consistency &&
                    runnerUp.shape.typedShare + 0.1 < best.shape.typedShare);
    }
    if (detected) return {best.separator, Basis::detected, best.shape.fieldCount, best.shape.consistency};
    for (const Candidate& candidate : measured)
        if (candidate.separator == fallbackSeparator)
            return {fallbackSeparator, Basis::fallback, candidate.shape.fieldCount, candidate.shape.consistency};
    return {fallbackSeparator, Basis::fallback, 0, 0};
}

}  // namespace tovrin
