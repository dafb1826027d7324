/*
 * Builds the base names of exported clips and merged outputs from media paths, times and query
 * text. Both builders make the fixed part first (the time span or the merged suffix) and give the
 * text before it the bytes that are left. Shortening, by characters or by bytes, goes through one
 * walk over character boundaries. That walk uses a break iterator kept per thread, so names can be
 * built on several threads at once.
 */
#include "Tovrin/transcriptclips/clip_export_naming.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/search/canonical_search_query.h"
#include "TovrinInteractionTypes/detail/unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

namespace tovrin::ClipExportNaming {
namespace {

// Built on a thread's first call and reused after that. An iterator holds its text and position,
// so two threads must not share one. If creation throws, the variable stays uninitialised and the
// next call tries again.
icu::BreakIterator& characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character break iterator unavailable");
        return it;
    }();
    return *iterator;
}

// Byte offsets of the character boundaries after the start, in order; the
// last is the text's size. Over UTF-8 text, so the offsets are byte offsets.
template <typename Visit>
void forEachBoundary(std::string_view text, Visit visit) {
    if (text.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    auto& iterator = characterIterator();
    iterator.setText(utext, status);
    if (U_SUCCESS(status)) {
        iterator.first();
        // The walk ends at the last boundary or as soon as visit returns false; "ab" visits 1,
        // then 2.
        for (int32_t next = iterator.next(); next != icu::BreakIterator::DONE; next = iterator.next())
            if (!visit(static_cast<std::size_t>(next))) break;
    }
    // The iterator keeps no reference past a new text; give it an empty one.
    UErrorCode resetStatus = U_ZERO_ERROR;
    UText* empty = utext_openUTF8(nullptr, "", 0, &resetStatus);
    iterator.setText(empty, resetStatus);
    utext_close(empty);
    utext_close(utext);
}

// Control characters include tab and newline. The c >= 0 test keeps the negative value of a
// malformed byte away from the lookup, so such a byte is not replaced.
bool isReplacedCharacter(UChar32 c) {
    switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return true;
        default:
            return c >= 0 && u_charType(c) == U_CONTROL_CHAR;
    }
}

bool isWhitespace(UChar32 c) { return c >= 0 && (u_isUWhiteSpace(c) || c == 0x85); }

std::string trimmedWhitespace(std::string_view text) {
    return std::string(detail::trimmedUtf8(text, isWhitespace));
}

// Cuts at the last dot: "a.tar.gz" gives "a.tar". A name whose one dot comes first, such as
// ".mov", stays whole, since cutting there would leave nothing.
std::string nameWithoutExtension(std::string_view path) {
    const std::string name = clipExportFileName(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

}  // namespace

std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t kept = 0;
    std::size_t seen = 0;
    // The visitor stores a boundary before it tests the count, so without this return a count of 0
    // would keep one character.
    if (count == 0) return {};
    forEachBoundary(text, [&](std::size_t boundary) {
        kept = boundary;
        // With "abc" and a count of 2, boundary 1 continues and boundary 2 stops, which keeps
        // "ab".
        return ++seen < count;
    });
    return std::string(text.substr(0, kept));
}

std::string fittingBytes(std::string_view text, std::size_t maximumBytes) {
    if (text.size() <= maximumBytes) return std::string(text);
    std::size_t kept = 0;
    forEachBoundary(text, [&](std::size_t boundary) {
        // "aé" is 3 bytes with boundaries at 1 and 3, so a limit of 2 keeps "a". When even the
        // first character is too long, the result is empty.
        if (boundary > maximumBytes) return false;
        kept = boundary;
        return true;
    });
    return std::string(text.substr(0, kept));
}

std::string sanitizedComponent(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string joined;
    bool pendingSpace = false;
    for (int32_t offset = 0; offset < length;) {
        // U8_NEXT moves offset past the whole sequence, so the start is noted first to copy the
        // original bytes.
        const int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c == ' ' || isReplacedCharacter(c)) {
            // A space is owed, not written, until a kept character follows: "/a/ b:" becomes "a
            // b". Nothing is owed while joined is empty, which drops the leading ones.
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) joined.push_back(' ');
        pendingSpace = false;
        // A byte that is not UTF-8 (c < 0) is kept as it is.
        joined.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    return firstCharacters(joined, kSanitizedComponentCharacters);
}

std::string fileTime(double seconds) {
    // Beyond this a whole number of seconds no longer reads as a time.
    constexpr double kLargestShown = 1e15;
    // Also keeps llround within the range of long long.
    if (!std::isfinite(seconds) || seconds > kLargestShown) return "00.00";
    // Rounded before it is split into fields, so 59.6 becomes 60 and reads "01.00", and 3599.5
    // already takes the hour form "1.00.00".
    const long long total = std::llround(std::max(seconds, 0.0));
    char buffer[48];
    if (total < 3600)
        std::snprintf(buffer, sizeof buffer, "%02lld.%02lld", total / 60, total % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld.%02lld.%02lld", total / 3600, (total / 60) % 60, total % 60);
    return buffer;
}

std::string clipBaseName(std::string_view mediaURL, double startSeconds, double endSeconds) {
    const std::string span = " [" + fileTime(startSeconds) + "-" + fileTime(endSeconds) + "]";
    const std::string name = nameWithoutExtension(mediaURL);
    // The span is not shortened. " [00.10-00.20]" takes 14 bytes, and the name gets the maximum
    // less 14.
    return fittingBytes(name, kMaximumBaseNameBytes - span.size()) + span;
}

std::optional<std::string> tagSubject(std::string_view query) {
    std::vector<SearchQueryClause> leaves;
    try {
        leaves = clauses(compileTranscriptQuery(query).expression);
    } catch (const std::exception&) {
        return std::nullopt;  // a query that does not compile names no subject
    }
    // On no value, mergedBaseName falls back to the whole trimmed query as its subject.
    if (leaves.size() != 1 || leaves.front().field != SearchQueryField::tag) return std::nullopt;
    const std::string& text = leaves.front().sourceText;
    // Quotes, spaces and tabs are stripped from both ends, so "\"Big Day\"" yields Big Day. Text
    // made of nothing else names no subject.
    const auto first = text.find_first_not_of("\" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of("\" \t");
    return text.substr(first, last - first + 1);
}

// A query with visible text wins over the sources; a blank one counts as none.
std::string mergedBaseName(const std::optional<std::string>& query, const std::vector<std::string>& sourceURLs,
                           long long momentCount) {
    const std::string suffix =
        "[merged " + std::to_string(momentCount) + " moment" + (momentCount == 1 ? "" : "s") + "]";
    // The min stops the unsigned subtraction from wrapping round to a huge room.
    const std::size_t room = kMaximumBaseNameBytes - std::min(suffix.size(), kMaximumBaseNameBytes);
    if (query) {
        const std::string trimmed = trimmedWhitespace(*query);
        if (!trimmed.empty()) {
            const std::string subject = tagSubject(trimmed).value_or(trimmed);
            const std::string open = "\u201C", close = "\u201D ";
            // Counted in bytes, not characters: the curly quotes take 3 bytes each in UTF-8, so
            // fixed is 7 with the space.
            const std::size_t fixed = open.size() + close.size();
            return open + fittingBytes(sanitizedComponent(subject), room > fixed ? room - fixed : 0) + close + suffix;
        }
    }
    if (!sourceURLs.empty()) {
        std::set<std::string> seen;
        std::size_t distinct = 0;
        // Compared by standardized path, so two spellings of one file count once. Sources A, A and
        // B give 2 distinct, hence " + 1 more ".
        for (const auto& url : sourceURLs)
            if (seen.insert(standardizedPath(url)).second) ++distinct;
        const std::string middle = distinct >= 2 ? " + " + std::to_string(distinct - 1) + " more " : " ";
        const std::size_t fixed = middle.size();
        return fittingBytes(sanitizedComponent(nameWithoutExtension(sourceURLs.front())),
                            room > fixed ? room - fixed : 0) +
               middle + suffix;
    }
    return "Merged Moments " + suffix;
}

}  // namespace tovrin::ClipExportNaming
