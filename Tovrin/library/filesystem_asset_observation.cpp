/*
 * Turns a file's size and times into compact text values and reads such values back. Both revision
 * builders write their times through shortestDecimalText, so equal doubles always give equal
 * bytes, and parseRevisionValue recovers the size and modification time from either form. The
 * identifier decoder stands apart and pulls 8 bytes out of a textual description. The functions
 * share no state, and the two readers answer unusable text with nullopt.
 */
#include "Tovrin/library/filesystem_asset_observation.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tovrin {

// 1700000000 prints as "1700000000" and becomes "1700000000.0", while 0.5 stays "0.5". Infinity
// and NaN print as words, so they get no suffix.
std::string shortestDecimalText(double value) {
    // Plain to_chars picks scientific form whenever it is shorter; fixed form
    // of the largest double needs 309 digits.
    char buffer[400];
    // Tiny values need the most room: 5e-324 takes 326 characters in fixed form. to_chars writes
    // no terminating null, so the text is built from the returned end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

LibraryBytes FilesystemAssetObservation::revisionValue() const {
    const std::string text = std::to_string(fileSize) + ":" + shortestDecimalText(modifiedAt) + ":" +
                             shortestDecimalText(changedAt.value_or(modifiedAt));
    return LibraryBytes(text.begin(), text.end());
}

LibraryBytes FilesystemAssetObservation::contentRevisionValue() const {
    const std::string text = std::to_string(fileSize) + ":" + shortestDecimalText(modifiedAt);
    return LibraryBytes(text.begin(), text.end());
}

std::optional<RevisionValueFacts> parseRevisionValue(const LibraryBytes& value) {
    const std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
    const auto firstColon = text.find(':');
    if (firstColon == std::string_view::npos) return std::nullopt;
    const std::string_view size = text.substr(0, firstColon);
    std::string_view rest = text.substr(firstColon + 1);
    // Without a second colon find gives npos and substr takes the whole rest, so the two-field
    // form parses too. A third field is ignored unchecked.
    const std::string_view modified = rest.substr(0, rest.find(':'));
    RevisionValueFacts facts;
    const auto sizeEnd = size.data() + size.size();
    const auto parsedSize = std::from_chars(size.data(), sizeEnd, facts.fileSize);
    // from_chars stops quietly at the first foreign character, so "12x" is caught only by the end
    // pointer. It also accepts a minus sign, hence the range check.
    if (size.empty() || parsedSize.ec != std::errc() || parsedSize.ptr != sizeEnd || facts.fileSize < 0)
        return std::nullopt;
    const auto modifiedEnd = modified.data() + modified.size();
    const auto parsedTime = std::from_chars(modified.data(), modifiedEnd, facts.modifiedAt);
    // from_chars reads "inf" and "nan" as numbers; the finite check turns them away.
    if (modified.empty() || parsedTime.ec != std::errc() || parsedTime.ptr != modifiedEnd ||
        !std::isfinite(facts.modifiedAt))
        return std::nullopt;
    return facts;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        // Must come before the loop below reads ahead: with 5 bytes, i = 3 and extra = 2, index 5
        // would lie past the end.
        if (i + extra >= text.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::optional<LibraryBytes> decodeLegacyFileResourceIdentifier(const std::optional<LibraryBytes>& stored) {
    if (!stored || stored->size() == 8) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(stored->data()), stored->size());
    if (!isUtf8(text)) return std::nullopt;
    constexpr std::string_view kMarker = "bytes = 0x";
    const auto at = text.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(at + kMarker.size());
    // Digits after the first 16 are ignored, so a longer identifier is cut to its first 8 bytes.
    if (digits.size() < 16) return std::nullopt;
    LibraryBytes bytes;
    for (std::size_t i = 0; i < 16; i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Rounds to the nearest microsecond instead of truncating: 1700000000.5 becomes 1700000000500000
// microseconds.
SystemTime timeFromSeconds1970(double seconds) {
    // Whole microseconds: what a double of seconds since 1970 holds reliably.
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::microseconds(std::llround(seconds * 1e6))));
}

double seconds1970(SystemTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace tovrin
