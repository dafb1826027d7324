/*
 * Turns selected transcript rows into quoted paragraphs. Rows are sorted by index, then walked
 * once: texts gather in a buffer until the index jumps, and the buffer is then written out as one
 * paragraph.
 */
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentinterval/trimmed_whitespace.h"
#include "Tovrin/timecode/time_code.h"

#include <algorithm>

namespace tovrin {
namespace {

// One paragraph: “text” — title @ time.
void appendParagraph(std::string& out, const std::string& text, const std::string& title, double startSeconds) {
    if (!out.empty()) out += '\n';
    out += "\u201C";
    out += text;
    out += "\u201D \u2014 ";
    out += title;
    out += " @ ";
    out += MomentCitation::timestamp(startSeconds);
}

}  // namespace

std::string MomentCitation::text(std::vector<Row> rows, const std::string& sourceTitle) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
    std::string out;
    std::string joined;
    double groupStart = 0;
    const Row* previous = nullptr;
    // Writes nothing for a run of blank texts, so an empty buffer at the first row is harmless.
    const auto flush = [&] {
        if (!joined.empty()) appendParagraph(out, joined, sourceTitle, groupStart);
        joined.clear();
    };
    for (const Row& row : rows) {
        if (previous && row.index == previous->index) continue;  // the first row of an index wins
        // index - 1 rather than previous + 1: no overflow at the largest index.
        if (!previous || row.index - 1 != previous->index) {
            // Indices 4, 5, 7 flush at 7, giving two paragraphs.
            flush();
            groupStart = row.startSeconds;
        }
        // Set before the blank check, so a blank row still links its neighbours: 4, blank 5, 6
        // stay one paragraph.
        previous = &row;
        const std::string trimmed = trimmedWhitespace(row.text);
        if (trimmed.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += trimmed;
    }
    flush();
    return out;
}

std::string MomentCitation::timestamp(double seconds) { return plainTimeCode(seconds); }

}  // namespace tovrin
