#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tovrin {

namespace {

using Kind = TaggedMomentMenuEntry::Kind;

std::string countedTitle(const char* verb, std::int64_t count, const char* one, const char* many) {
    return std::string(verb) + (count == 1 ? one : std::to_string(count) + " " + many);
}

}  // namespace

std::vector<TaggedMomentMenuEntry> taggedMomentMenuEntries(const TaggedMomentMenuContent& content) {
    std::vector<std::vector<TaggedMomentMenuEntry>> groups(5);
    if (content.onPlay) groups[0].push_back({Kind::play, "Play Moment", {}});
    if (content.onExport)
        groups[0].push_back({Kind::export_, countedTitle("Export ", content.outputRangeCount, "Clip", "Clips"), {}});
    if (content.onMerge) groups[0].push_back({Kind::merge, "Merge into One Video", {}});
    if (content.onShowMoments)
        for (const auto& tag : content.tags)
            groups[1].push_back({Kind::showMoments, "Show \u201c" + tag.name + "\u201d Moments", tag.id});
    if (content.selectAll) groups[2].push_back({Kind::selectAll, "Select All Moments", {}});
    if (content.combine) groups[2].push_back({Kind::combine, "Combine Moments", {}});
    if (content.onEdit) groups[3].push_back({Kind::edit, "Edit Range\u2026", {}});
    if (content.onTrimStart) groups[3].push_back({Kind::trimStart, "Set Start to Playhead", {}});
    if (content.onTrimEnd) groups[3].push_back({Kind::trimEnd, "Set End to Playhead", {}});
    if (content.onSplit) groups[3].push_back({Kind::split, "Split at Playhead", {}});
    if (content.onRemove)
        groups[4].push_back({Kind::remove, countedTitle("Remove ", content.removeCount, "Moment", "Moments"), {}});

    std::vector<TaggedMomentMenuEntry> entries;
    for (const auto& group : groups) {
        if (group.empty()) continue;
        if (!entries.empty()) entries.push_back({Kind::separator, {}, {}});
        entries.insert(entries.end(), group.begin(), group.end());
    }
    return entries;
}

bool taggedMomentMenuEntryEnabled(const TaggedMomentMenuContent& content, const TaggedMomentMenuEntry& entry) {
    const double start = content.primaryRange.startSeconds(), end = content.primaryRange.endSeconds();
    const double p = content.playhead, d = content.mediaDuration;
    switch (entry.kind) {
    case Kind::trimStart: return UserTagController::rangeStartingAtPlayhead(start, end, p).has_value();
    case Kind::trimEnd:
        return UserTagController::rangeEndingAtPlayhead(std::isfinite(d) && d > 0 ? std::optional(d) : std::nullopt,
                                                        start, end, p)
            .has_value();
    case Kind::split: return UserTagController::splitRanges(start, end, p).has_value();
    default: return entry.kind != Kind::separator;
    }
}

bool runTaggedMomentMenuEntry(const TaggedMomentMenuContent& content, const TaggedMomentMenuEntry& entry) {
    const auto run = [](const std::function<void()>& action) {
        if (!action) return false;
        action();
        return true;
    };
    switch (entry.kind) {
    case Kind::play: return run(content.onPlay);
    case Kind::export_: return run(content.onExport);
    case Kind::merge: return run(content.onMerge);
    case Kind::showMoments:
        if (!content.onShowMoments) return false;
        content.onShowMoments(entry.tagID);
        return true;
    case Kind::selectAll: return run(content.selectAll);
    case Kind::combine: return run(content.combine);
    case Kind::edit: return run(content.onEdit);
    case Kind::trimStart: return run(content.onTrimStart);
    case Kind::trimEnd: return run(content.onTrimEnd);
    case Kind::split: return run(content.onSplit);
    case Kind::remove: return run(content.onRemove);
    case Kind::separator: return false;
    }
    return false;
}

const char* taggedMomentMenuEntryKindName(TaggedMomentMenuEntry::Kind kind) {
    switch (kind) {
    case Kind::play: return "play";
    case Kind::export_: return "export";
    case Kind::merge: return "merge";
    case Kind::showMoments: return "showMoments";
    case Kind::selectAll: return "selectAll";
    case Kind::combine: return "combine";
    case Kind::edit: return "edit";
    case Kind::trimStart: return "trimStart";
    case Kind::trimEnd: return "trimEnd";
    case Kind::split: return "split";
    case Kind::remove: return "remove";
    case Kind::separator: return "separator";
    }
    return "separator";
}

std::string MomentEditRequest::title() const {
    if (tagNames.size() == 1) return "Edit \u201c" + tagNames.front() + "\u201d Moment";
    return "Edit Moment";
}

std::string preciseTimeCode(double seconds) {
    if (!std::isfinite(seconds)) return "00:00";
    // Whole milliseconds first, so 59.9996 carries into the minute.
    const double clamped = std::max(seconds, 0.0);
    if (clamped > 9.0e15) return "00:00";
    const auto total = static_cast<long long>(std::llround(clamped * 1000));
    const long long ms = total % 1000, allSeconds = total / 1000;
    const long long s = allSeconds % 60, m = (allSeconds / 60) % 60, h = allSeconds / 3600;
    char buffer[64];
    if (h > 0)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", m, s);
    std::string text = buffer;
    if (ms > 0) {
        std::snprintf(buffer, sizeof buffer, ".%03lld", ms);
        std::string fraction = buffer;
        while (fraction.back() == '0') fraction.pop_back();
        text += fraction;
    }
    return text;
}

std::optional<double> parsePreciseTimeCode(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin == end) return std::nullopt;

    std::vector<std::string> fields{""};
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == ':') fields.emplace_back();
        else fields.back() += text[i];
    }
    if (fields.size() > 3) return std::nullopt;
    double total = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        const bool last = i + 1 == fields.size();
        std::size_t digits = 0, points = 0, fractionDigits = 0;
        for (char c : field) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                ++digits;
                if (points) ++fractionDigits;
            } else if (c == '.' && last) {
                ++points;
            } else {
                return std::nullopt;
            }
        }
        // Digits before any point, at most one point with digits after it;
        // fields are kept short so the sum stays exact.
        if (digits == 0 || points > 1 || (points && fractionDigits == 0) || field.front() == '.' ||
            field.size() > 12)
            return std::nullopt;
        // Read by hand: strtod follows the process locale's decimal point.
        double whole = 0, numerator = 0, denominator = 1;
        bool fraction = false;
        for (char c : field) {
            if (c == '.') {
                fraction = true;
            } else if (fraction) {
                numerator = numerator * 10 + (c - '0');
                denominator *= 10;
            } else {
                whole = whole * 10 + (c - '0');
            }
        }
        const double value = whole + numerator / denominator;
        // Minutes and seconds after a larger field stay below 60.
        if (i > 0 && value >= 60) return std::nullopt;
        total = total * 60 + value;
    }
    return total;
}

std::variant<MomentInterval, std::string> momentRangeFromFields(const std::string& startText,
                                                                const std::string& endText,
                                                                std::optional<double> duration) {
    static const std::string kUnreadable = "Enter times as minutes:seconds, for example 01:05.25.";
    static const std::string kInvalid = "Choose a start before the end, within the media\u2019s playable duration.";
    const std::optional<double> start = parsePreciseTimeCode(startText);
    const std::optional<double> end = parsePreciseTimeCode(endText);
    if (!start || !end) return kUnreadable;
    if (!(*start < *end)) return kInvalid;
    if (duration && std::isfinite(*duration) && *duration > 0 && *end > *duration) return kInvalid;
    const std::optional<MomentInterval> range = MomentInterval::ifValid(*start, *end);
    if (!range) return kInvalid;
    return *range;
}

}  // namespace tovrin
