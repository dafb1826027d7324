#pragma once
// Text with inline attributes, as the Markdown grammar gives it (the attributed
// text of a Markdown document; search results have their own): a QString and
// sorted, non-overlapping spans, each carrying the inline intents (emphasis,
// code, breaks and the like) and the link and image URLs of its characters.
// Characters outside every span carry no attribute. Adjacent spans with equal
// attributes are always merged and a span is never empty, so two texts with
// the same characters and the same attributes compare equal.
//
//   InlineText text;
//   text.append(u"see ");
//   text.append(u"the guide", {.intents = InlineAttributes::emphasized, .link = u"guide.md"_s});
//   text.spans().size()   -> 1 (start 4, length 9)
//   text.mid(4, 3).text() -> "the", still emphasized and linked
//
// A value: any thread.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovrin {

struct InlineAttributes {
    // Bits of `intents`. A soft line break is a plain space: marking each
    // would cost a span per line of a paragraph.
    enum Intent : std::uint16_t {
        emphasized = 1 << 0,
        stronglyEmphasized = 1 << 1,
        code = 1 << 2,
        strikethrough = 1 << 3,
        lineBreak = 1 << 4,   // a hard line break, written as U+2028
        inlineHTML = 1 << 5,  // raw HTML of the source, shown as written
        blockHTML = 1 << 6,   // an HTML block of the source, lines joined by U+2028, shown as written
    };

    std::uint16_t intents = 0;
    // The destination as written after escapes and references are resolved;
    // present (maybe empty) on the characters of a link or an autolink.
    std::optional<QString> link;
    // The source of the innermost image whose description holds the characters.
    std::optional<QString> imageURL;

    bool isPlain() const { return intents == 0 && !link && !imageURL; }
    friend bool operator==(const InlineAttributes&, const InlineAttributes&) = default;
};

// "emphasized", "stronglyEmphasized", "code", ... for one bit; nullptr otherwise.
const char* inlineIntentName(InlineAttributes::Intent intent);

class InlineText {
public:
    struct Span {
        qsizetype start = 0;   // UTF-16 offset
        qsizetype length = 0;  // at least 1
        InlineAttributes attributes;
        friend bool operator==(const Span&, const Span&) = default;
    };

    InlineText() = default;
    explicit InlineText(QString plain) : m_text(std::move(plain)) {}

    const QString& text() const { return m_text; }
    // Sorted by start, non-overlapping, none plain, neighbours that touch differ.
    const std::vector<Span>& spans() const { return m_spans; }
    qsizetype size() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    void append(QStringView text, const InlineAttributes& attributes = {});
    void append(const InlineText& other);

    // The attributes of the character at index (plain outside the text).
    InlineAttributes attributesAt(qsizetype index) const;
    // The characters [start, start + length) with their attributes; length -1
    // runs to the end. Out-of-range parts are cut off.
    InlineText mid(qsizetype start, qsizetype length = -1) const;

    friend bool operator==(const InlineText&, const InlineText&) = default;

private:
    void addSpan(qsizetype start, qsizetype length, const InlineAttributes& attributes);

    QString m_text;
    std::vector<Span> m_spans;
};

}  // namespace tovrin
