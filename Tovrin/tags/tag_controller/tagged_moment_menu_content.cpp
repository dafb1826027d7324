/*
 * Turns a description of one row's menu into an ordered list of entries, tells which are enabled,
 * and runs the callback behind an entry. Which entries are listed depends on the callbacks, offers
 * and playhead present in the content; enabling is a second test for the trims and the split, made
 * with the controller's range rules. The same content should be passed to all three functions,
 * because an entry carries only its kind, title and tag id. The rest gives a Moment edit request
 * its title, identity and equality.
 */
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <algorithm>
#include <cctype>

namespace tovrin {

namespace {

using Kind = TaggedMomentMenuEntry::Kind;

}  // namespace

// False without a playhead; the test comes first, as the playhead is dereferenced in the call.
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

// Asks only whether a split would give a result; the resulting ranges are discarded.
bool TaggedMomentMenuContent::canSplitAtPlayhead() const {
    return playhead &&
           UserTagController::rangesSplitAtPlayhead(primaryRange.startSeconds(), primaryRange.endSeconds(), *playhead).has_value();
}

// Play and remove are added unconditionally and the rest depends on the content, so the shortest
// menu is play, a separator and remove.
std::vector<TaggedMomentMenuEntry> taggedMomentMenuEntries(const TaggedMomentMenuContent& content) {
    std::vector<TaggedMomentMenuEntry> entries;
    const auto add = [&](Kind kind, std::string title, std::string tagID = {}) {
        entries.push_back({kind, std::move(title), std::move(tagID)});
    };
    add(Kind::play, "Play from " + preciseTimeCode(content.primaryRange.startSeconds()));
    // Export and merge come as a pair: if one callback is missing, neither is listed.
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
    // The first separator is added only when something follows it in this section.
    const bool showsTags = content.onShowMoments && !content.tags.empty();
    if (content.selectAll || showsTags) {
        add(Kind::separator, {});
        if (content.selectAll)
            add(Kind::selectAll, "Select All \u201c" + content.selectAll->tagName + "\u201d in This File");
        // One entry per tag, each with its own id, which is how running it tells the tags apart.
        if (showsTags)
            for (const auto& tag : content.tags) add(Kind::showMoments, "Show \u201c" + tag.name + "\u201d Moments", tag.id);
    }
    add(Kind::separator, {});
    if (content.combine)
        add(Kind::combine, "Combine into One Moment (" + preciseTimeCode(content.combine->combined.startSeconds()) +
                               "\u2013" + preciseTimeCode(content.combine->combined.endSeconds()) + ")");
    if (content.onEdit) add(Kind::edit, "Edit\u2026");
    // Without a playhead these are left out entirely. With one they are listed even if the
    // playhead lies where no valid range results, and taggedMomentMenuEntryEnabled then reports
    // them disabled.
    if (content.playhead) {
        if (content.onTrimStart) add(Kind::trimStart, "Set Moment Start to Playhead");
        if (content.onTrimEnd) add(Kind::trimEnd, "Set Moment End to Playhead");
        if (content.onSplit) add(Kind::split, "Split Moment at Playhead");
    }
    add(Kind::remove, removeMomentsTitle(content.removeCount));
    return entries;
}

// Only the playhead entries depend on values; the others were listed because they apply.
bool taggedMomentMenuEntryEnabled(const TaggedMomentMenuContent& content, const TaggedMomentMenuEntry& entry) {
    switch (entry.kind) {
    case Kind::trimStart: return content.canSetStartToPlayhead();
    case Kind::trimEnd: return content.canSetEndToPlayhead();
    case Kind::split: return content.canSplitAtPlayhead();
    case Kind::separator: return false;
    default: return true;
    }
}

// Returns whether a callback was there to call, not whether its work succeeded. The enabled state
// is not consulted here, so a caller that wants it respected must ask first.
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
    // The offer is tested before its callback is read; without an offer the answer is false.
    case Kind::selectAll: return content.selectAll && run(content.selectAll->perform);
    case Kind::combine: return content.combine && run(content.combine->perform);
    case Kind::edit: return run(content.onEdit);
    case Kind::trimStart: return run(content.onTrimStart);
    case Kind::trimEnd: return run(content.onTrimEnd);
    case Kind::split: return run(content.onSplit);
    case Kind::remove: return run(content.onRemove);
    case Kind::separator: return false;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return false;
}

// Returns string literals, so the pointer stays valid for the whole run. The export name has no
// trailing underscore, which the enumerator needs because export is a C++ keyword.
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

// With no tag name or several, the title names none.
std::string MomentEditRequest::title() const {
    if (tagNames.size() == 1) return "Edit \u201c" + tagNames.front() + "\u201d Moment";
    return "Edit Moment";
}

// Brings the ids into one form, so that order, letter case and repeats make no difference: b2, A1,
// B2 gives A1, B2. The stored ids are untouched, as the loop works on copies.
std::vector<std::string> MomentEditRequest::tagIDSet() const {
    std::vector<std::string> ids;
    ids.reserve(tagIDs.size());
    // toupper is defined only for unsigned char values and EOF, hence the parameter type in the
    // transform.
    for (std::string id : tagIDs) {
        // UUID texts are ASCII; the stored form may be either case.
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        ids.push_back(std::move(id));
    }
    // unique removes only neighbouring repeats, so the sort must come first, and the upper-casing
    // before both.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Joins file, range and normalized ids into one text. Names and duration are left out, so two
// requests with the same id can still compare unequal.
std::string MomentEditRequest::id() const {
    std::string text = url.string() + "|" + secondsIdentityText(range.startSeconds()) + "-" +
                       secondsIdentityText(range.endSeconds()) + "|";
    const std::vector<std::string> ids = tagIDSet();
    // The comma goes before each id but the first, so there is none at the end; without ids the
    // text ends in the bar.
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + ids[i];
    return text;
}

// Ids are compared in normalized form, but names as stored: the same tags listed in another order
// have equal ids and still differ if their names are reordered too.
bool operator==(const MomentEditRequest& a, const MomentEditRequest& b) {
    return a.url == b.url && a.tagIDSet() == b.tagIDSet() && a.tagNames == b.tagNames && a.range == b.range &&
           a.duration == b.duration;
}

}  // namespace tovrin
