#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentinterval/trimmed_whitespace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    const auto flush = [&] {
        if (!joined.empty()) appendParagraph(out, joined, sourceTitle, groupStart);
        joined.clear();
    };
    for (const Row& row : rows) {
        if (previous && row.index == previous->index) continue;  // the first row of an index wins
        // index - 1 rather than previous + 1: no overflow at the largest index.
        if (!previous || row.index - 1 != previous->index) {
            flush();
            groupStart = row.startSeconds;
        }
        previous = &row;
        const std::string trimmed = trimmedWhitespace(row.text);
        if (trimmed.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += trimmed;
    }
    flush();
    return out;
}

std::string MomentCitation::timestamp(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return "00:00";
    const double whole = std::trunc(seconds);
    char text[400];  // room for the hours of the largest double
    if (whole < 3600) {
        const int total = static_cast<int>(whole);
        std::snprintf(text, sizeof text, "%02d:%02d", total / 60, total % 60);
        return text;
    }
    // In doubles, so values beyond any integer type still get a time code,
    // hours in full; fmod is exact.
    const double rest = std::fmod(whole, 3600);
    const double hours = (whole - rest) / 3600;
    const int minutes = static_cast<int>(rest) / 60, secs = static_cast<int>(rest) % 60;
    std::snprintf(text, sizeof text, "%02.0f:%02d:%02d", hours, minutes, secs);
    return text;
}

}  // namespace tovrin
