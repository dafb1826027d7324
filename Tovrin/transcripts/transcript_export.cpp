/*
 * Renders a transcript as SubRip or WebVTT text, and leaves JSON to the sidecar encoder. The
 * format switch calls one of two caption writers; each builds a list of blocks, puts a note ahead
 * of the cues when the transcript is partial, and joins the blocks with one blank line between
 * them. Since a blank line ends a block in both formats, segment text and failure codes first pass
 * through a cleaner that drops blank lines. The cleaners read text one UTF-8 unit at a time, so a
 * multi-byte space or newline is recognised whole.
 */
#include "Tovrin/transcripts/transcript_export.h"

#include "Tovrin/transcripts/detail/clamped_integer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace tovrin {

namespace {

// One code point of UTF-8 text; an invalid byte counts as a unit of its own
// that is neither a newline nor whitespace.
struct Unit {
    char32_t codePoint;  // U+FFFD for an invalid byte
    std::size_t length;
};

// pos must be less than text.size(). The length is at least 1 even for a broken sequence, so the
// callers' loops end. Bytes C3 A9 start with cp 0x03, then (0x03 << 6) | 0x29 gives 0xE9, length
// 2.
Unit nextUnit(std::string_view text, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) { length = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { length = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { length = 4; cp = b0 & 0x07; }
    else return {0xFFFD, 1};
    // A sequence cut off by the end of the text counts as one invalid byte, which also keeps the
    // loop below inside the text.
    if (pos + length > text.size()) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length};
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Tab and the Unicode space separators.
bool isSpace(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The lines are views into text, which must outlive them. There is one more line than there are
// breaks: "a\r\nb" gives "a", "" and "b", and empty text gives one empty line, so callers drop the
// empty ones.
std::vector<std::string_view> splitLines(std::string_view text, bool (*isBreak)(char32_t)) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Unit u = nextUnit(text, pos);
        if (isBreak(u.codePoint)) {
            lines.push_back(text.substr(start, pos - start));
            start = pos + u.length;
        }
        pos += u.length;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Inner spaces stay: for "  a b " begin is 2 and end stops at 5, giving "a b". A line of spaces
// alone moves begin to its size and gives an empty view.
std::string_view trimmed(std::string_view line) {
    std::size_t begin = 0;
    while (begin < line.size()) {
        const Unit u = nextUnit(line, begin);
        if (!isSpace(u.codePoint)) break;
        begin += u.length;
    }
    // Walk forward, remembering where the last non-space unit ends.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < line.size();) {
        const Unit u = nextUnit(line, pos);
        pos += u.length;
        if (!isSpace(u.codePoint)) end = pos;
    }
    return line.substr(begin, end - begin);
}

bool isSubRipBreak(char32_t c) { return c == '\n' || c == '\r'; }

// The cue text with empty and blank-only lines removed; other lines unchanged.
std::string subRipCueText(std::string_view text) {
    std::string out;
    for (auto line : splitLines(text, isSubRipBreak)) {
        // Trimming only decides whether the line is dropped; a kept line is added with its outer
        // spaces.
        if (trimmed(line).empty()) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

std::string timestamp(double seconds, char separator) {
    // Rounding comes before the split so that a carry reaches the higher fields: 3599.9995 becomes
    // 3600000 ms, hence one hour and zeros, not 59:59 with 1000 ms.
    const std::int64_t ms = detail::clampedRoundToInt64(seconds * 1000.0);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02d:%02d%c%03d", ms / 3'600'000, static_cast<int>(ms % 3'600'000 / 60'000),
                  static_cast<int>(ms % 60'000 / 1000), separator, static_cast<int>(ms % 1000));
    return buffer;
}

std::string timingLine(const TranscriptSegment& s, char separator) {
    // With a negative duration the sum falls before the start, and max returns the start. A NaN
    // duration gives the start too, because the comparison inside max is false.
    const double end = std::max(s.startSeconds, s.startSeconds + s.durationSeconds);
    return timestamp(s.startSeconds, separator) + " --> " + timestamp(end, separator);
}

std::string joinBlocks(const std::vector<std::string>& blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) out += "\n\n";
        out += blocks[i];
    }
    out += '\n';
    return out;
}

std::string failureCodeOf(const TranscriptCompletion& completion) {
    return completion.failureCode ? *completion.failureCode : std::string(kTranscriptExportDefaultFailureCode);
}

}  // namespace

std::string subRipTimestamp(double seconds) { return timestamp(seconds, ','); }

std::string webVTTTimestamp(double seconds) { return timestamp(seconds, '.'); }

std::string webVTTCueText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Going byte by byte is enough, as the bytes of a multi-byte UTF-8 character are all 0x80 or
    // above. A single pass also leaves the "&" of an added entity alone.
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    std::string out;
    for (auto line : splitLines(escaped, isNewline)) {
        const auto kept = trimmed(line);
        if (kept.empty()) continue;
        if (!out.empty()) out += '\n';
        out += kept;
    }
    return out;
}

std::string subRipText(const TranscriptDocument& document) {
    std::vector<std::string> blocks;
    const TranscriptCompletion completion = document.effectiveCompletion();
    if (completion.state == TranscriptCompletion::State::partial) {
        // The code is the sidecar's, so it is written as cue text is.
        blocks.push_back("1\n00:00:00,000 --> 00:00:00,001\n" +
                         subRipCueText("[Partial transcript through " + subRipTimestamp(completion.finalizedThroughSeconds) +
                                       "; error " + failureCodeOf(completion) + "]"));
    }
    // 2 after a partial note, otherwise 1. Each segment takes a number, even one without text,
    // whose cue is just its number and timing.
    const std::size_t first = blocks.size() + 1;
    for (std::size_t i = 0; i < document.segments.size(); ++i) {
        const auto& s = document.segments[i];
        std::string block = std::to_string(first + i) + "\n" + timingLine(s, ',');
        const std::string text = subRipCueText(s.text);
        if (!text.empty()) block += "\n" + text;
        blocks.push_back(std::move(block));
    }
    return joinBlocks(blocks);
}

std::string webVTTText(const TranscriptDocument& document) {
    std::vector<std::string> blocks{"WEBVTT"};
    const TranscriptCompletion completion = document.effectiveCompletion();
    if (completion.state == TranscriptCompletion::State::partial) {
        // A comment may hold no blank line and no "-->": the code is written as cue text is.
        blocks.push_back(webVTTCueText("NOTE Partial transcript through " + webVTTTimestamp(completion.finalizedThroughSeconds) +
                                       "; error " + failureCodeOf(completion)));
    }
    std::size_t cueNumber = 0;
    for (const auto& s : document.segments) {
        const std::string text = webVTTCueText(s.text);
        // Skipped before the counter is raised, so numbers stay consecutive: if the second of
        // three segments is blank, the third is cue 2.
        if (text.empty()) continue;
        blocks.push_back(std::to_string(++cueNumber) + "\n" + timingLine(s, '.') + "\n" + text);
    }
    return joinBlocks(blocks);
}

std::string exportData(const TranscriptDocument& document, TranscriptExportFormat format) {
    switch (format) {
    case TranscriptExportFormat::srt:
        return subRipText(document);
    case TranscriptExportFormat::webVTT:
        return webVTTText(document);
    case TranscriptExportFormat::json:
        return encodeTranscriptJson(document);
    }
    // A format that matches no case gives an empty string.
    return {};
}

}  // namespace tovrin
