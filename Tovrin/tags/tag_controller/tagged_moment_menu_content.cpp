#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tovrin {

namespace {

using Kind = TaggedMomentMenuEntry::Kind;

}  // namespace

bool TaggedMomentMenuContent::canSetStartToPlayhead() const {
    return playhead &&
           UserTagController::rangeStartingAtPlayhead(primaryRange.startSeconds(), primaryRange.endSeconds(), *playhead)
               .has_value();
}

bool TaggedMomentMenuContent::canSetEndToPlayhead() const {
    // The controller's rule takes any duration; only a finite one above 0 limits.
    return playhead && UserTagController::rangeEndingAtPlayhead(mediaDuration, primaryRange.startSeconds(),
                                                                 primaryRange.endSeconds(), *playhead)
                           .has_value();
}

bool TaggedMomentMenuContent::canSplitAtPlayhead() const {
    return playhead &&
           UserTagController::splitRanges(primaryRange.startSeconds(), primaryRange.endSeconds(), *playhead).has_value();
}

std::vector<TaggedMomentMenuEntry> taggedMomentMenuEntries(const TaggedMomentMenuContent& content) {
    std::vector<TaggedMomentMenuEntry> entries;
    const auto add = [&](Kind kind, std::string title, std::string tagID = {}) {
        entries.push_back({kind, std::move(title), std::move(tagID)});
    };
    add(Kind::play, "Play from " + preciseTimeCode(content.primaryRange.startSeconds()));
    if (content.onExport && content.onMerge) {
        // Several ranges read best as "Merge N Moments…" first.
        if (content.outputRangeCount > 1) {
            add(Kind::merge, mergeMomentsTitle(content.outputRangeCount));
            add(Kind::export_, exportMomentsTitle(content.outputRangeCount));
        } else {
            add(Kind::export_, exportMomentsTitle(1));
            add(Kind::merge, mergeMomentsTitle(1));
        }
    }
    const bool showsTags = content.onShowMoments && !content.tags.empty();
    if (content.selectAll || showsTags) {
        add(Kind::separator, {});
        if (content.selectAll)
            add(Kind::selectAll, "Select All \u201c" + content.selectAll->tagName + "\u201d in This File");
        if (showsTags)
            for (const auto& tag : content.tags) add(Kind::showMoments, "Show \u201c" + tag.name + "\u201d Moments", tag.id);
    }
    add(Kind::separator, {});
    if (content.combine)
        add(Kind::combine, "Combine into One Moment (" + preciseTimeCode(content.combine->combined.startSeconds()) +
                               "\u2013" + preciseTimeCode(content.combine->combined.endSeconds()) + ")");
    if (content.onEdit) add(Kind::edit, "Edit\u2026");
    if (content.playhead) {
        if (content.onTrimStart) add(Kind::trimStart, "Set Moment Start to Playhead");
        if (content.onTrimEnd) add(Kind::trimEnd, "Set Moment End to Playhead");
        if (content.onSplit) add(Kind::split, "Split Moment at Playhead");
    }
    add(Kind::remove, removeMomentsTitle(content.removeCount));
    return entries;
}

bool taggedMomentMenuEntryEnabled(const TaggedMomentMenuContent& content, const TaggedMomentMenuEntry& entry) {
    switch (entry.kind) {
    case Kind::trimStart: return content.canSetStartToPlayhead();
    case Kind::trimEnd: return content.canSetEndToPlayhead();
    case Kind::split: return content.canSplitAtPlayhead();
    case Kind::separator: return false;
    default: return true;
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
    case Kind::selectAll: return content.selectAll && run(content.selectAll->perform);
    case Kind::combine: return content.combine && run(content.combine->perform);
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
    // Beyond it no media lasts, the millisecond would no longer be exact and
    // the time's own code would not read back; counted as that code rounds.
    if (std::llround(total * 1000) >= std::llround(kLongestPreciseTimeCodeSeconds * 1000)) return std::nullopt;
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
