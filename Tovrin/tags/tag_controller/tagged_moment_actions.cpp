/*
 * Builds the menus for tagged Moments and carries out what they offer. A menu is made from the
 * choice's targets and the editor's state at that time, with closures that call back into the
 * methods here when an entry is run. From there an edit goes to the editor, a change of choice or
 * an opened range editor to the choice object, and play, export, merge or show to the controller's
 * onRangeAction through performRangeAction. The closures hold this object and the choice by
 * address, so both must still exist when an entry runs.
 */
#include "Tovrin/tags/tag_controller/tagged_moment_actions.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovrin {

namespace {

// Context added on each side of a zero-length Moment: a point at 10 s is handed over as 9 to 11 s.
constexpr double kPointMomentContextSeconds = 1;

std::string quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

}  // namespace

TaggedMomentActions::TaggedMomentActions(UserTagEditor& editor, TaggedMomentChoice& choice)
    : m_editor(editor), m_choice(choice) {}

// An empty selection and one of several entries both give none, which is what turns the range
// actions off.
std::optional<std::filesystem::path> TaggedMomentActions::singleFileURL(const UserTagEditor& editor) {
    if (editor.selection().size() != 1) return std::nullopt;
    return editor.selection().front().url;
}

bool TaggedMomentActions::rangeActionsAvailable() const {
    return singleFileURL(m_editor).has_value() && static_cast<bool>(m_editor.controller().onRangeAction);
}

std::vector<MomentInterval> TaggedMomentActions::paddedForRangeAction(std::vector<MomentInterval> ranges,
                                                                      std::optional<double> duration) {
    // Without a finite duration above 0 there is no end to clamp to, so points stay points.
    if (!duration || !std::isfinite(*duration) || *duration <= 0) return ranges;
    for (MomentInterval& range : ranges) {
        if (range.startSeconds() != range.endSeconds()) continue;
        // With a duration of 60, a point at 0.4 becomes 0 to 1.4 and one at 59.5 becomes 58.5 to
        // 60. A point at 62 would give 61 to 60, so the test below leaves it alone.
        const double start = std::max(range.startSeconds() - kPointMomentContextSeconds, 0.0);
        const double end = std::min(range.endSeconds() + kPointMomentContextSeconds, *duration);
        // A point beyond a shorter known duration goes on as it is.
        if (!std::isfinite(start) || !std::isfinite(end) || start > end) continue;
        // Adding 0.0 turns a negative zero into a positive one and changes no other finite value.
        if (const std::optional<MomentInterval> padded = MomentInterval::ifValid(start + 0.0, end + 0.0)) range = *padded;
    }
    return ranges;
}

void TaggedMomentActions::performRangeAction(const TaggedRangeAction& action,
                                             const std::vector<MomentInterval>& ranges) const {
    // File and callback are looked up at the time of the action, not when the menu was built, as
    // either may have changed in between.
    const std::optional<std::filesystem::path> url = singleFileURL(m_editor);
    const auto& hand = m_editor.controller().onRangeAction;
    if (!url || !hand) return;
    const std::optional<double> duration = m_editor.mediaDuration();
    hand(action, *url, paddedForRangeAction(ranges, duration), duration);
}

std::vector<TaggedMomentActions::GroupMenuEntry> TaggedMomentActions::groupMenuEntries(const Group& group) const {
    using Kind = GroupMenuEntry::Kind;
    std::vector<GroupMenuEntry> entries;
    const std::string name = group.tag.name.display();
    if (m_editor.controller().onBrowse) entries.push_back({Kind::showFiles, "Show Files Tagged " + quoted(name)});
    if (rangeActionsAvailable()) {
        entries.push_back({Kind::separator, {}});
        entries.push_back({Kind::selectAll, "Select All " + quoted(name) + " in This File"});
        entries.push_back({Kind::showMoments, "Show " + quoted(name) + " Moments"});
    }
    return entries;
}

// Tests each entry's condition again before acting, since the entry may come from a menu built
// under an earlier selection or callback. True means the action was started, not that it had an
// effect.
bool TaggedMomentActions::runGroupMenuEntry(const Group& group, const GroupMenuEntry& entry) const {
    using Kind = GroupMenuEntry::Kind;
    switch (entry.kind) {
    case Kind::showFiles:
        if (const auto& browse = m_editor.controller().onBrowse) {
            browse(group.tag.id);
            return true;
        }
        return false;
    case Kind::selectAll:
        if (!rangeActionsAvailable()) return false;
        m_choice.selectAllMoments(group);
        return true;
    case Kind::showMoments:
        if (!rangeActionsAvailable()) return false;
        // The range list stays empty here; the action itself carries the tag's id.
        performRangeAction(TaggedRangeAction::showMoments(group.tag.id), {});
        return true;
    case Kind::separator: return false;
    }
    return false;
}

// Two lists of ranges matter here: the clicked row and the targets. With 30 to 45.5 and 50 to 60
// chosen, a menu on the first row has both as targets, so the count is 2, export, merge and remove
// take both, and play still takes only 30 to 45.5. On a row outside the choice the row is the one
// target, and the single-Moment items appear.
TaggedMomentMenuContent TaggedMomentActions::momentMenuContent(const Group& group, double start, double end) const {
    TaggedMomentMenuContent content;
    const std::optional<MomentInterval> row = MomentInterval::ifValid(start, end);
    // A start and end that make no valid interval give a content without callbacks.
    if (!row) return content;
    const UserTag tag = group.tag;
    const std::vector<ChosenRange> targets = m_choice.rowMenuTargets(tag.id, *row);
    std::vector<MomentInterval> targetRanges;
    targetRanges.reserve(targets.size());
    for (const ChosenRange& target : targets) targetRanges.push_back(target.range);
    const bool single = targets.size() == 1;
    const bool available = rangeActionsAvailable();
    const auto count = static_cast<std::int64_t>(targets.size());

    content.primaryRange = *row;
    content.outputRangeCount = count;
    content.tags = {{tag.id.string(), tag.name.display()}};
    // The closure copies the group, since the caller's reference may be gone by the time the entry
    // runs.
    if (available)
        content.selectAll = TaggedMomentMenuContent::SelectAllOffer{
            tag.name.display(), [&choice = m_choice, group] { choice.selectAllMoments(group); }};
    // Chosen rows may span several tags, while combining works within one; a single target of
    // another tag withdraws the offer.
    const bool allOfTag = std::all_of(targets.begin(), targets.end(), [&](const ChosenRange& t) { return t.tagID == tag.id; });
    if (m_choice.isChosen(tag.id, *row) && targets.size() >= 2 && allOfTag)
        if (const std::optional<MomentInterval> combined = m_editor.combinedRange(tag.id, targetRanges))
            content.combine = TaggedMomentMenuContent::CombineOffer{
                *combined, [this, group, targetRanges] { combineChosenMoments(group, targetRanges); }};
    // The playhead is left out for several targets, which keeps the trim and split entries off the
    // menu.
    if (single) content.playhead = m_playhead;
    content.mediaDuration = m_editor.mediaDuration();
    content.removeCount = count;

    content.onPlay = [this, range = *row] { performRangeAction({TaggedRangeAction::Kind::play, std::nullopt}, {range}); };
    if (available) {
        content.onExport = [this, targetRanges] {
            performRangeAction({TaggedRangeAction::Kind::export_, std::nullopt}, targetRanges);
        };
        content.onMerge = [this, targetRanges] {
            performRangeAction({TaggedRangeAction::Kind::merge, std::nullopt}, targetRanges);
        };
        // The content names tags by text, so the id is parsed back; text that is no UUID does
        // nothing.
        content.onShowMoments = [this](const std::string& tagID) {
            if (const std::optional<Uuid> id = Uuid::parse(tagID)) performRangeAction(TaggedRangeAction::showMoments(*id), {});
        };
    }
    if (single) {
        // Changes no Moment yet: it only records the target. The range editor is then filled by
        // momentRangeEditor, and its result goes through saveRetime.
        content.onEdit = [&choice = m_choice, tag, range = *row] { choice.setRetiming(RetimeTarget{tag, range}); };
        // The playhead as it was when the menu was built.
        const std::optional<double> playhead = m_playhead;
        content.onTrimStart = [this, tag, range = *row, playhead] {
            if (playhead) setMomentStartToPlayhead(tag, range.startSeconds(), range.endSeconds(), *playhead);
        };
        content.onTrimEnd = [this, tag, range = *row, playhead] {
            if (playhead) setMomentEndToPlayhead(tag, range.startSeconds(), range.endSeconds(), *playhead);
        };
        content.onSplit = [this, tag, range = *row, playhead] {
            if (playhead) splitMomentAtPlayhead(tag, range.startSeconds(), range.endSeconds(), *playhead);
        };
    }
    // The targets are copied, so a choice that changes while the menu is open does not alter what
    // is removed.
    content.onRemove = [this, targets] { removeChosenMoments(targets); };
    return content;
}

// A request without file or duration is built just for its title, which keeps the wording in one
// place.
TaggedMomentActions::RangeEditorRequest TaggedMomentActions::momentRangeEditor(const RetimeTarget& target) const {
    return {MomentEditRequest{{}, {target.tag.id.string()}, {target.tag.name.display()}, target.range, std::nullopt}.title(),
            m_editor.mediaDuration(), target.range, m_editor.errorMessage()};
}

// Passes done on to the editor unchanged; unlike the trims below, a save has a caller waiting for
// the outcome.
void TaggedMomentActions::saveRetime(const RetimeTarget& target, const MomentInterval& replacement,
                                     UserTagEditor::BoolDone done) const {
    m_editor.retimeMoment(target.tag, UserTagController::kEditMomentActionName, target.range, replacement,
                          std::move(done));
}

// Uses the same controller rule that enables the menu entry, so the two agree on what is possible.
// It is applied again here because this method can also be called without the menu.
void TaggedMomentActions::setMomentStartToPlayhead(const UserTag& tag, double start, double end, double playhead) const {
    const std::optional<MomentInterval> current = MomentInterval::ifValid(start, end);
    const std::optional<MomentInterval> trimmed = UserTagController::rangeStartingAtPlayhead(start, end, playhead);
    if (!current || !trimmed) {
        m_editor.setErrorMessage(std::string(UserTagController::kStartAfterEndMessage));
        return;
    }
    // The empty callback means the outcome is not reported back to the caller.
    m_editor.retimeMoment(tag, UserTagController::kTrimMomentActionName, *current, *trimmed, {});
}

// Unlike the start, the end is also checked against the media duration, read from the editor now
// and not when the menu was made.
void TaggedMomentActions::setMomentEndToPlayhead(const UserTag& tag, double start, double end, double playhead) const {
    const std::optional<MomentInterval> current = MomentInterval::ifValid(start, end);
    const std::optional<MomentInterval> trimmed =
        UserTagController::rangeEndingAtPlayhead(m_editor.mediaDuration(), start, end, playhead);
    if (!current || !trimmed) {
        m_editor.setErrorMessage(std::string(UserTagController::kEndBeforeStartMessage));
        return;
    }
    m_editor.retimeMoment(tag, UserTagController::kTrimMomentActionName, *current, *trimmed, {});
}

// No check of its own: the raw values go to the editor, which has to judge the playhead.
void TaggedMomentActions::splitMomentAtPlayhead(const UserTag& tag, double start, double end, double playhead) const {
    m_editor.splitMoment(tag, start, end, playhead, {});
}

// An invalid start and end are dropped silently, without a message.
void TaggedMomentActions::removeMoment(const UserTag& tag, double start, double end) const {
    if (const std::optional<MomentInterval> range = MomentInterval::ifValid(start, end))
        m_editor.removeMoments({{tag.id, *range}});
}

void TaggedMomentActions::removeChosenMoments(const std::vector<ChosenRange>& targets) const {
    m_editor.removeMoments(targets);
}

void TaggedMomentActions::combineChosenMoments(const Group& group, const std::vector<MomentInterval>& ranges) const {
    m_editor.combineMoments(group.tag, ranges);
}

}  // namespace tovrin
