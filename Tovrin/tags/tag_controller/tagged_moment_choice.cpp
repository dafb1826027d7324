/*
 * Keeps the chosen rows, the Shift anchor and the expanded groups of the Moments list in step with
 * clicks and with changes of the groups. A click becomes a new set of chosen ranges, which
 * setChosen stores and, if it differs, reports through notifySelectedMoment. Reset and prune write
 * the properties directly and report once at the end, even when nothing changed. The file's URL is
 * not reported when it is set, so it should be in place before a call that reports.
 */
#include "Tovrin/tags/tag_controller/tagged_moment_choice.h"

#include <algorithm>
#include <iterator>

namespace tovrin {

TaggedMomentChoice::TaggedMomentChoice(QObject* parent) : ObservableObject(parent) {}

bool TaggedMomentChoice::isChosen(const Uuid& tagID, const MomentInterval& range) const {
    return chosenRanges().contains({tagID, range});
}

void TaggedMomentChoice::setChosen(std::set<ChosenRange> chosen) {
    if (m_chosenRanges.set(std::move(chosen))) notifySelectedMoment();
}

void TaggedMomentChoice::openRange(const Group& group, const UserTagController::OpenRangeHandler& open,
                                   const std::filesystem::path& url, double start, double end,
                                   Qt::KeyboardModifiers modifiers) {
    // Other modifiers, such as Alt, do not count and leave this a plain play click.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
        chooseRange(group.tag.id, modifiers, start, end);
        return;
    }
    const std::optional<MomentInterval> range = MomentInterval::ifValid(start, end);
    if (!range) return;
    // The anchor moves even when there is no handler to play the row, so a following Shift click
    // spans from here.
    m_anchor.set(ChosenRange{group.tag.id, *range});
    if (open) open(url, *range);
}

void TaggedMomentChoice::chooseRange(const Uuid& tagID, Qt::KeyboardModifiers modifiers, double start, double end) {
    const std::optional<MomentInterval> range = MomentInterval::ifValid(start, end);
    if (!range) return;
    const ChosenRange clicked{tagID, *range};
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    if (shift) {
        const std::vector<ChosenRange> visible = visibleChosenRanges();
        // The anchor is searched among the rows on screen; one in a collapsed group is not found,
        // and the click falls through to a single choice, even with Ctrl held.
        const auto anchor = chosenRangeAnchor() ? std::find(visible.begin(), visible.end(), *chosenRangeAnchor())
                                                : visible.end();
        const auto target = std::find(visible.begin(), visible.end(), clicked);
        if (anchor != visible.end() && target != visible.end()) {
            // The anchor may lie below the click. With rows 0 to 5, 10 to 15 and 20 to 25, the
            // anchor on the last and a click on the first, minmax swaps the two and std::next
            // takes in the last row, so all three are chosen.
            const auto [first, last] = std::minmax(anchor, target);
            std::set<ChosenRange> chosen = command ? chosenRanges() : std::set<ChosenRange>{};
            chosen.insert(first, std::next(last));
            setChosen(std::move(chosen));
            return;
        }
    } else if (command) {
        std::set<ChosenRange> chosen = chosenRanges();
        // erase returns 0 for a row that was not chosen, which is then added. The row becomes the
        // anchor in both cases.
        if (!chosen.erase(clicked)) chosen.insert(clicked);
        m_anchor.set(clicked);
        setChosen(std::move(chosen));
        return;
    }
    m_anchor.set(clicked);
    setChosen({clicked});
}

void TaggedMomentChoice::toggleExpansion(const Uuid& tagID) {
    std::set<Uuid> expanded = expandedTags();
    // Nothing erased means the group was collapsed, so this click expands it and leaves the choice
    // alone.
    if (!expanded.erase(tagID)) {
        expanded.insert(tagID);
        m_expandedTags.set(std::move(expanded));
        return;
    }
    m_expandedTags.set(std::move(expanded));
    std::set<ChosenRange> chosen = chosenRanges();
    std::erase_if(chosen, [&](const ChosenRange& value) { return value.tagID == tagID; });
    setChosen(std::move(chosen));
}

void TaggedMomentChoice::selectAllMoments(const Group& group) {
    std::set<Uuid> expanded = expandedTags();
    expanded.insert(group.tag.id);
    m_expandedTags.set(std::move(expanded));
    std::set<ChosenRange> chosen;
    for (const MomentInterval& range : group.ranges) chosen.insert({group.tag.id, range});
    // A group without ranges clears the anchor and, below, the choice. Both expansion and anchor
    // are stored before setChosen, so its report finds them up to date.
    m_anchor.set(group.ranges.empty() ? std::nullopt : std::optional(ChosenRange{group.tag.id, group.ranges.front()}));
    setChosen(std::move(chosen));
}

void TaggedMomentChoice::resetMomentSelection() {
    // Written without setChosen, which would report before the anchor and the expansion are
    // cleared.
    m_chosenRanges.set({});
    m_anchor.set(std::nullopt);
    m_expandedTags.set({});
    notifySelectedMoment();
}

// The surviving tags and ranges are collected before the groups are moved into the property. A
// chosen range must match exactly: if 30 to 45.5 became 31 to 45.5, it leaves the choice.
void TaggedMomentChoice::pruneMomentSelection(std::vector<Group> groups) {
    std::set<Uuid> present;
    std::set<ChosenRange> valid;
    for (const Group& group : groups) {
        present.insert(group.tag.id);
        for (const MomentInterval& range : group.ranges) valid.insert({group.tag.id, range});
    }
    m_groups.set(std::move(groups));
    std::set<Uuid> expanded = expandedTags();
    std::erase_if(expanded, [&](const Uuid& id) { return !present.contains(id); });
    m_expandedTags.set(std::move(expanded));
    std::set<ChosenRange> chosen = chosenRanges();
    std::erase_if(chosen, [&](const ChosenRange& value) { return !valid.contains(value); });
    m_chosenRanges.set(std::move(chosen));
    if (chosenRangeAnchor() && !valid.contains(*chosenRangeAnchor())) m_anchor.set(std::nullopt);
    notifySelectedMoment();
}

void TaggedMomentChoice::notifySelectedMoment() const {
    if (!onSelectedMomentChange) return;
    const std::set<ChosenRange>& chosen = chosenRanges();
    // Two or more chosen Moments are reported as none, just like an empty choice or a missing
    // file.
    if (chosen.size() == 1 && singleFileURL()) {
        const ChosenRange& only = *chosen.begin();
        onSelectedMomentChange(Moment{*singleFileURL(), only.tagID, only.range});
        return;
    }
    onSelectedMomentChange(std::nullopt);
}

// Rows of all expanded groups form one list, so a Shift span can run from one tag into the next.
std::vector<ChosenRange> TaggedMomentChoice::visibleChosenRanges() const {
    std::vector<ChosenRange> visible;
    for (const Group& group : groups()) {
        if (!isExpanded(group.tag.id)) continue;
        for (const MomentInterval& range : group.ranges) visible.push_back({group.tag.id, range});
    }
    return visible;
}

std::vector<ChosenRange> TaggedMomentChoice::sortedChosenRanges() const {
    return {chosenRanges().begin(), chosenRanges().end()};
}

// A click on an unchosen row leaves the choice as it is and yields that row alone.
std::vector<ChosenRange> TaggedMomentChoice::rowMenuTargets(const Uuid& tagID, const MomentInterval& range) const {
    if (isChosen(tagID, range)) return sortedChosenRanges();
    return {{tagID, range}};
}

}  // namespace tovrin
