#pragma once
// The tag editor's list of one file's tagged Moments, headless: the groups
// (one per tag) that show their rows, the Moments chosen with Shift and
// Ctrl clicks, the fixed end of a Shift span, the Moment whose range editor
// is open, and the one chosen Moment the host hears of.
//
//   TaggedMomentChoice choice;
//   choice.setSingleFileURL("/m/a.mov");
//   choice.setGroups(editor.rangeGroups());             // the first show: nothing pruned
//   choice.onSelectedMomentChange = [&](auto moment) { state.setSelectedInspectorMoment(...); };
//   choice.toggleExpansion(beach.id);                   // Beach's rows on screen
//   choice.chooseRange(beach.id, Qt::ShiftModifier, 30, 45.5);
//   choice.pruneMomentSelection(editor.rangeGroups());  // after a change of the groups
//
// Ctrl plays the part of the Command key in a choosing click; Shift keeps
// its own. The modifiers are the caller's (the widget reads them at the
// click). Every change of the choice, and every reset and prune, reports
// once to onSelectedMomentChange; hosts treat a repeat as no change.
// Main thread only.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/tags/tag_controller/chosen_range.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <Qt>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tovrin {

class TaggedMomentChoice final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        groupsKey = 1,
        singleFileURLKey,
        expandedTagsKey,
        chosenRangesKey,
        chosenRangeAnchorKey,
        retimingKey,
    };
    using Group = UserTagEditor::RangeGroup;
    // The one chosen Moment of the one file.
    struct Moment {
        std::filesystem::path url;
        Uuid tagID;
        MomentInterval range{0, 0};
        friend bool operator==(const Moment&, const Moment&) = default;
    };
    using MomentReport = std::function<void(const std::optional<Moment>& moment)>;

    explicit TaggedMomentChoice(QObject* parent = nullptr);

    // ---- Inputs ---------------------------------------------------------
    // The groups as the editor lists them (by name key; ranges by start, end).
    const std::vector<Group>& groups() const { return m_groups.get(); }
    // Replaces the groups without pruning (the first show).
    void setGroups(std::vector<Group> groups) { m_groups.set(std::move(groups)); }
    // The editor's file when its selection holds exactly one entry.
    const std::optional<std::filesystem::path>& singleFileURL() const { return m_singleFileURL.get(); }
    void setSingleFileURL(std::optional<std::filesystem::path> url) { m_singleFileURL.set(std::move(url)); }
    // Told of the single chosen Moment; none: nobody is told.
    MomentReport onSelectedMomentChange;

    // ---- State ------------------------------------------------------------
    const std::set<Uuid>& expandedTags() const { return m_expandedTags.get(); }
    const std::set<ChosenRange>& chosenRanges() const { return m_chosenRanges.get(); }
    const std::optional<ChosenRange>& chosenRangeAnchor() const { return m_anchor.get(); }
    // The Moment whose range editor is open.
    const std::optional<RetimeTarget>& retiming() const { return m_retiming.get(); }
    void setRetiming(std::optional<RetimeTarget> target) { m_retiming.set(std::move(target)); }
    bool isExpanded(const Uuid& tagID) const { return expandedTags().contains(tagID); }
    bool isChosen(const Uuid& tagID, const MomentInterval& range) const;

    // ---- Clicks -----------------------------------------------------------
    // A row's play button: with Shift or Ctrl it chooses (chooseRange) and
    // plays nothing; otherwise the anchor moves to the row and open plays it
    // (the choice unchanged).
    void openRange(const Group& group, const UserTagController::OpenRangeHandler& open,
                   const std::filesystem::path& url, double start, double end, Qt::KeyboardModifiers modifiers);
    // Shift: the rows on screen from the anchor to the click (added with
    // Ctrl, else replacing the choice), the anchor kept; a single choice
    // when the anchor or the click is not on screen. Ctrl alone: the row
    // toggled and made the anchor. Otherwise: the row alone, and the anchor.
    void chooseRange(const Uuid& tagID, Qt::KeyboardModifiers modifiers, double start, double end);
    // A group header: collapsing drops the group's chosen rows (the anchor stays).
    void toggleExpansion(const Uuid& tagID);
    // The group expanded and its Moments alone chosen, the anchor on its first.
    void selectAllMoments(const Group& group);

    // ---- Keeping the choice consistent -----------------------------------
    // Another file: nothing chosen or expanded, no anchor; reports.
    void resetMomentSelection();
    // New groups: expansion, choice and anchor keep what still exists; reports.
    void pruneMomentSelection(std::vector<Group> groups);
    // The single chosen Moment of the single file, else none, to the callback.
    void notifySelectedMoment() const;

    // ---- Derived ------------------------------------------------------------
    // The rows on screen in screen order: the expanded groups' ranges.
    std::vector<ChosenRange> visibleChosenRanges() const;
    // The chosen Moments in ChosenRange order.
    std::vector<ChosenRange> sortedChosenRanges() const;
    // What a row's menu acts on: every chosen Moment in ChosenRange order
    // when the row is chosen, else the row alone.
    std::vector<ChosenRange> rowMenuTargets(const Uuid& tagID, const MomentInterval& range) const;

private:
    // Stores the choice; reports when it changed.
    void setChosen(std::set<ChosenRange> chosen);

    Property<std::vector<Group>> m_groups{*this, groupsKey};
    Property<std::optional<std::filesystem::path>> m_singleFileURL{*this, singleFileURLKey};
    Property<std::set<Uuid>> m_expandedTags{*this, expandedTagsKey};
    Property<std::set<ChosenRange>> m_chosenRanges{*this, chosenRangesKey};
    Property<std::optional<ChosenRange>> m_anchor{*this, chosenRangeAnchorKey};
    Property<std::optional<RetimeTarget>> m_retiming{*this, retimingKey};
};

}  // namespace tovrin
