#pragma once
// Which character separates the fields of a delimited text: a "sep=X"
// directive on the first line wins; else comma, tab, semicolon and vertical
// bar are measured on the first 65,536 characters and one is chosen only on
// clear evidence; else the file extension's default (tab for "tsv", else
// comma). The result says how table-like the text is with the choice.
//
//   auto result = DelimiterDetection::detect(text, u"csv");
//   // result.separator == u";", result.basis == DelimiterDetection::Basis::detected
//
// Pure functions, any thread; bounded work whatever the text's size.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovrin {

class DelimiterDetection {
public:
    DelimiterDetection() = delete;

    enum class Basis { hint = 1, detected, fallback };

    struct Shape {
        std::int64_t records = 0;     // non-blank records of the sample
        std::int64_t fieldCount = 0;  // their modal field count
        double consistency = 0;       // share of them with that count
        double typedShare = 0;        // share of their cells that look typed
        friend bool operator==(const Shape&, const Shape&) = default;
    };

    struct Result {
        QString separator;  // one user-perceived character
        Basis basis = Basis::fallback;
        std::int64_t fieldCount = 0;
        double consistency = 0;
        friend bool operator==(const Result&, const Result&) = default;
    };

    struct Directive {
        QString separator;
        // Where the body starts in the text given (after the directive line
        // and its one line break).
        qsizetype bodyStart = 0;
        friend bool operator==(const Directive&, const Directive&) = default;
    };

    static constexpr qsizetype kSampleCharacters = 65'536;
    static constexpr qsizetype kSampleRecords = 200;
    static constexpr qsizetype kSampleFields = 1'000;
    static constexpr qsizetype kSampleFieldCharacters = 256;

    // fileExtension in any letter case.
    static Result detect(QStringView text, QStringView fileExtension);

    // A first line (after one U+FEFF) of "sep=" in any letter case and one
    // character, blanks around it allowed; nothing otherwise.
    static std::optional<Directive> separatorDirective(QStringView text);

    // The first kSampleCharacters user-perceived characters of the text: what
    // detect measures.
    static QStringView sample(QStringView text);

    // The shape of a sample already cut to kSampleCharacters, read with the
    // separator's first scalar.
    static Shape measure(QStringView sample, QStringView separator);

    // Non-blank records whose field count is not the modal one (ties go to
    // the larger count); 0 without non-blank records. A blank record is one
    // empty field.
    static std::int64_t inconsistentRecordCount(const std::vector<std::vector<QString>>& records);

    // Empty or blank; true, false, yes or no in any case; or only
    // "0123456789.,-+%$€£:/ " with at least one digit.
    static bool isTypedCell(QStringView cell);
};

// "hint", "detected", "fallback".
const char* rawValue(DelimiterDetection::Basis basis);

}  // namespace tovrin
