/*
 * Lays JSON text out afresh in one left-to-right pass: whitespace outside strings is dropped, new
 * line breaks and indentation are written, and strings and scalars are copied byte for byte.
 * ClusterReader cuts the input into grapheme clusters, and a structural character counts only when
 * it stands alone as one byte. A stack of open brackets and a flag for a just-completed value
 * decide what may come next; input that breaks these rules, nests too deep or grows too long gives
 * nullopt, not partial output.
 */
#include "Tovrin/jsonreindenter/json_text_reindenter.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <vector>

namespace tovrin {

namespace {

// The POSIX locale for strtod_l, made once and never freed.
locale_t posixLocale() {
    // With the "C" locale the decimal point is "." whatever the process locale says; under a comma
    // locale, plain strtod would stop after the 1 in "1.5".
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Walks the UTF-8 text one extended grapheme cluster at a time. ASCII runs
// take a fast path; ICU decides wherever a non-ASCII code point follows.
class ClusterReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit ClusterReader(std::string_view text) : m_text(text) {}
    ~ClusterReader() {
        if (m_utext) utext_close(m_utext);
    }
    ClusterReader(const ClusterReader&) = delete;
    ClusterReader& operator=(const ClusterReader&) = delete;

    bool ok() const { return m_ok; }

    // The end of the cluster that starts at `at` (a cluster boundary below size()).
    std::size_t next(std::size_t at) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
        const std::size_t n = m_text.size();
        const unsigned char c = bytes[at];
        if (c < 0x80) {
            if (c == '\r') return (at + 1 < n && bytes[at + 1] == '\n') ? at + 2 : at + 1;
            // Controls (tab, line feed, ...) never join a following mark.
            if (at + 1 == n || bytes[at + 1] < 0x80 || c < 0x20 || c == 0x7f) return at + 1;
        }
        // What is left for ICU is a non-ASCII start, or a printable ASCII byte with a non-ASCII
        // one after it. A quote followed by U+0301 comes back as one 3-byte cluster, which
        // isSingle does not accept as a quote.
        return icuNext(at);
    }

private:
    // ICU is opened on first need, so plain ASCII text never reaches it. On failure the end of the
    // text is returned, which stops the callers' loops, and the ok() check at the end of
    // reindentJSONText refuses the result.
    std::size_t icuNext(std::size_t at) {
        if (!m_iterator && !open()) return m_text.size();
        const int32_t boundary = m_iterator->following(static_cast<int32_t>(at));
        // The result must lie beyond at, or the callers' loops would stop advancing.
        if (boundary == icu::BreakIterator::DONE || static_cast<std::size_t>(boundary) <= at) return m_text.size();
        return static_cast<std::size_t>(boundary);
    }

    bool open() {
        UErrorCode status = U_ZERO_ERROR;
        // The UText reads the UTF-8 in place, so the boundaries are byte offsets into m_text and
        // fit substr directly.
        m_utext = utext_openUTF8(nullptr, m_text.data(), static_cast<int64_t>(m_text.size()), &status);
        if (U_FAILURE(status)) {
            m_ok = false;
            return false;
        }
        m_iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !m_iterator) {
            m_ok = false;
            m_iterator.reset();
            return false;
        }
        m_iterator->setText(m_utext, status);
        if (U_FAILURE(status)) {
            m_ok = false;
            m_iterator.reset();
            return false;
        }
        return true;
    }

    std::string_view m_text;
    UText* m_utext = nullptr;
    std::unique_ptr<icu::BreakIterator> m_iterator;
    bool m_ok = true;
};

bool isWhitespace(std::string_view cluster) {
    if (cluster.size() == 1) {
        const char c = cluster[0];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
    // The reader returns CR LF as one two-byte cluster, so the pair needs its own comparison.
    return cluster == "\r\n";
}

// A cluster that may be part of a scalar token: letters or numbers of any
// script (by the general category of its first code point), "-", "+" or ".".
bool isScalarCharacter(std::string_view cluster) {
    const auto first = static_cast<unsigned char>(cluster[0]);
    if (first < 0x80) {
        if (cluster.size() == 1) {
            const char c = cluster[0];
            if (c == '-' || c == '+' || c == '.') return true;
        }
        // A combining mark on a digit or letter leaves the first code point's class.
        return (first >= '0' && first <= '9') || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    }
    UChar32 codePoint = 0;
    int32_t offset = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(cluster.data()), offset, static_cast<int32_t>(cluster.size()), codePoint);
    // Malformed UTF-8 decodes to a negative value and cannot belong to a token.
    if (codePoint < 0) return false;
    return (U_GET_GC_MASK(codePoint) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// strtod_l must consume the token to its last byte: "1.5x" fails because end stops at the x. The
// number itself is discarded, so ".5" and "1e999" pass and are later copied as written.
bool passesScalarTest(std::string_view token) {
    if (token == "true" || token == "false" || token == "null") return true;
    const std::string copy(token);  // strtod needs a terminated buffer
    char* end = nullptr;
    strtod_l(copy.c_str(), &end, posixLocale());
    return end == copy.c_str() + copy.size() && !copy.empty();
}

bool isSingle(std::string_view cluster, char c) { return cluster.size() == 1 && cluster[0] == c; }

}  // namespace

// For 1,000 input bytes this is 16,000 + 67,108,864 (64 MiB) = 67,124,864.
std::size_t reindentOutputLimit(std::size_t inputBytes) { return inputBytes * 16 + (std::size_t{64} << 20); }

std::optional<std::string> reindentJSONText(std::string_view text, std::string_view unit) {
    return reindentJSONText(text, unit, reindentOutputLimit(text.size()));
}

std::optional<std::string> reindentJSONText(std::string_view text, std::string_view unit, std::size_t maximumOutputBytes) {
    if (text.empty()) return std::nullopt;

    ClusterReader reader(text);
    const std::size_t n = text.size();
    // A caller's maximum can lower the built-in limit but not raise it.
    const std::size_t limit = std::min(reindentOutputLimit(n), maximumOutputBytes);

    std::string output;
    // An allocation hint; bytes stand in for characters so the text is read once.
    output.reserve(std::min(n + n / 4, limit));
    // Holds the brackets not yet closed, innermost last; its size is the indentation depth.
    std::vector<char> open;
    // True after a scalar, a string or a closed container; false at the start and after an opener,
    // comma or colon. A new value needs it false, while separators and the closer of a nonempty
    // container need it true, so "1 2" and "[1,]" are both refused.
    bool valueJustCompleted = false;
    bool somethingWritten = false;

    // The unit repeated for the deepest level reached so far, so a line's
    // indentation is one append.
    std::string indentation;
    // False when the line would take the output past its limit.
    auto newline = [&](std::size_t depth) {
        // At depth 2 with a four-space unit the width is 8, so 9 bytes including the line feed
        // must still fit.
        const std::size_t width = depth * unit.size();
        if (output.size() + 1 + width > limit) return false;
        while (indentation.size() < width) indentation.append(unit);
        output.push_back('\n');
        output.append(indentation.data(), width);
        return true;
    };

    std::size_t at = 0;
    while (at < n) {
        // Brackets, commas and colons are appended without a size test of their own; an overshoot
        // is caught here or by the final check.
        if (output.size() > limit) return std::nullopt;
        const std::size_t end = reader.next(at);
        const std::string_view cluster = text.substr(at, end - at);

        if (isWhitespace(cluster)) {
            at = end;
            continue;
        }
        if (isSingle(cluster, '{') || isSingle(cluster, '[')) {
            if (valueJustCompleted) return std::nullopt;
            const char bracket = cluster[0];
            const char closer = bracket == '{' ? '}' : ']';
            output.push_back(bracket);
            open.push_back(bracket);
            // Tested after the push, so a depth equal to the maximum is accepted and one more is
            // refused.
            if (open.size() > kReindentMaximumDepth) return std::nullopt;
            somethingWritten = true;
            // Looks past whitespace for the matching closer, so "[ ]" becomes "[]". An empty
            // container has to be finished here, because the closer branch below refuses a bracket
            // with no completed value before it.
            std::size_t look = end;
            std::size_t lookEnd = look;
            while (look < n) {
                lookEnd = reader.next(look);
                if (!isWhitespace(text.substr(look, lookEnd - look))) break;
                look = lookEnd;
            }
            if (look < n && isSingle(text.substr(look, lookEnd - look), closer)) {
                output.push_back(closer);
                open.pop_back();
                valueJustCompleted = true;
                at = lookEnd;
            } else {
                if (!newline(open.size())) return std::nullopt;
                valueJustCompleted = false;
                at = end;
            }
            continue;
        }
        if (isSingle(cluster, '}') || isSingle(cluster, ']')) {
            if (!valueJustCompleted || open.empty()) return std::nullopt;
            const char expected = cluster[0] == '}' ? '{' : '[';
            if (open.back() != expected) return std::nullopt;
            // Popping before the line break puts the closer at the outer depth, one unit less than
            // the contents.
            open.pop_back();
            if (!newline(open.size())) return std::nullopt;
            output.push_back(cluster[0]);
            valueJustCompleted = true;
            at = end;
            continue;
        }
        if (isSingle(cluster, ',')) {
            if (!valueJustCompleted || open.empty()) return std::nullopt;
            output.push_back(',');
            if (!newline(open.size())) return std::nullopt;
            valueJustCompleted = false;
            at = end;
            continue;
        }
        if (isSingle(cluster, ':')) {
            if (open.empty() || open.back() != '{' || !valueJustCompleted) return std::nullopt;
            output.append(": ");
            valueJustCompleted = false;
            at = end;
            continue;
        }
        if (isSingle(cluster, '"')) {
            if (valueJustCompleted) return std::nullopt;
            // Searches for the closing quote. A backslash is skipped together with the cluster
            // after it, so in "a\"b" the middle quote does not end the string.
            std::size_t cursor = end;
            bool closed = false;
            while (cursor < n) {
                const std::size_t next = reader.next(cursor);
                const std::string_view c = text.substr(cursor, next - cursor);
                if (isSingle(c, '\\')) {
                    if (next >= n) return std::nullopt;  // a backslash ending the text
                    cursor = reader.next(next);  // the escaped character, unchecked
                    continue;
                }
                cursor = next;
                if (isSingle(c, '"')) {
                    closed = true;
                    break;
                }
            }
            if (!closed || output.size() + (cursor - at) > limit) return std::nullopt;
            output.append(text.substr(at, cursor - at));
            valueJustCompleted = true;
            somethingWritten = true;
            at = cursor;
            continue;
        }

        // A scalar token: the longest run of scalar characters from here.
        std::size_t cursor = at;
        std::size_t next = end;
        while (cursor < n) {
            if (cursor != at) next = reader.next(cursor);
            if (!isScalarCharacter(text.substr(cursor, next - cursor))) break;
            cursor = next;
        }
        // No progress means the character cannot start a token, such as '#'. A token right after a
        // completed value lacks its separator and is refused too.
        if (cursor == at || valueJustCompleted) return std::nullopt;
        const std::string_view token = text.substr(at, cursor - at);
        if (!passesScalarTest(token) || output.size() + token.size() > limit) return std::nullopt;
        output.append(token);
        valueJustCompleted = true;
        somethingWritten = true;
        at = cursor;
    }

    // Catches what the loop cannot: an ICU failure, text of whitespace only, brackets still open,
    // and an overshoot by the last append.
    if (!reader.ok() || !somethingWritten || !open.empty() || output.size() > limit) return std::nullopt;
    return output;
}

}  // namespace tovrin
