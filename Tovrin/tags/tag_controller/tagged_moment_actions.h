#pragma once
// What the tag editor's Moments list does with its Moments: the menus of a
// group header and of a row (the row menu as a TaggedMomentMenuContent),
// the range editor's request and save, the edits at the playhead, combining
// and removing, and the range actions (play, export, merge, a tag's
// Moments) handed to the application through the controller's onRangeAction.
//
//   TaggedMomentActions actions(editor, choice);
//   actions.setPlayhead(12.5);
//   QMenu* menu = makeTaggedMomentMenu(actions.momentMenuContent(group, 30, 45.5), row);
//
// Edits go through the editor (and so the controller's pipeline); nothing
// is asked to confirm, every change is undoable. Main thread only; the
// editor and the choice must outlive the actions.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/chosen_range.h"
#include "Tovrin/tags/tag_controller/tagged_moment_choice.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class TaggedMomentActions {
public:
    using Group = UserTagEditor::RangeGroup;

    // One entry of a group header's menu, in order.
    struct GroupMenuEntry {
        enum class Kind { showFiles = 1, separator, selectAll, showMoments };
        Kind kind = Kind::separator;
        std::string title;
        friend bool operator==(const GroupMenuEntry&, const GroupMenuEntry&) = default;
    };
    // What the range editor of a target starts from.
    struct RangeEditorRequest {
        std::string title;  // "Edit “Beach” Moment"
        std::optional<double> mediaDuration;
        MomentInterval initialRange{0, 0};
        std::optional<std::string> errorMessage;
        friend bool operator==(const RangeEditorRequest&, const RangeEditorRequest&) = default;
    };

    TaggedMomentActions(UserTagEditor& editor, TaggedMomentChoice& choice);

    UserTagEditor& editor() const { return m_editor; }
    TaggedMomentChoice& choice() const { return m_choice; }
    // The playback position of the one file (the inspector's); none in the tag sheet.
    std::optional<double> playhead() const { return m_playhead; }
    void setPlayhead(std::optional<double> seconds) { m_playhead = seconds; }

    // The editor's file when its selection holds exactly one entry.
    static std::optional<std::filesystem::path> singleFileURL(const UserTagEditor& editor);
    // A single file and the application's onRangeAction.
    bool rangeActionsAvailable() const;

    // Each zero-length range widened by a second on each side within
    // [0, duration] when the duration is finite and above 0; a range that
    // would not be valid so, and every other range, passes unchanged.
    static std::vector<MomentInterval> paddedForRangeAction(std::vector<MomentInterval> ranges,
                                                            std::optional<double> duration);
    // The action, the file, the padded ranges in their order and the media
    // duration to onRangeAction; nothing without a single file or the callback.
    void performRangeAction(const TaggedRangeAction& action, const std::vector<MomentInterval>& ranges) const;

    // The header menu of a group: "Show Files Tagged “…”" with onBrowse;
    // with range actions a separator, "Select All “…” in This File" and
    // "Show “…” Moments".
    std::vector<GroupMenuEntry> groupMenuEntries(const Group& group) const;
    // Runs the entry for the group; false for a separator or an absent action.
    bool runGroupMenuEntry(const Group& group, const GroupMenuEntry& entry) const;

    // The menu of the row of group's range start...end: counts, the
    // playhead and per-Moment items for one target only, a combine offer
    // when every target (at least two, the row among them) is of the group's
    // tag and the editor can combine them.
    TaggedMomentMenuContent momentMenuContent(const Group& group, double start, double end) const;

    // The range editor of a target, and its save ("Edit Moment"): done(true)
    // only when the editor applied it; a change dropped while another runs
    // answers false and leaves the editor's message.
    RangeEditorRequest momentRangeEditor(const RetimeTarget& target) const;
    void saveRetime(const RetimeTarget& target, const MomentInterval& replacement, UserTagEditor::BoolDone done) const;

    // The edits at the playhead; a range the playhead cannot make sets the
    // editor's message and changes nothing.
    void setMomentStartToPlayhead(const UserTag& tag, double start, double end, double playhead) const;
    void setMomentEndToPlayhead(const UserTag& tag, double start, double end, double playhead) const;
    void splitMomentAtPlayhead(const UserTag& tag, double start, double end, double playhead) const;

    // One Moment (a row's remove button), or the targets in their order.
    void removeMoment(const UserTag& tag, double start, double end) const;
    void removeChosenMoments(const std::vector<ChosenRange>& targets) const;
    void combineChosenMoments(const Group& group, const std::vector<MomentInterval>& ranges) const;

private:
    UserTagEditor& m_editor;
    TaggedMomentChoice& m_choice;
    std::optional<double> m_playhead;
};

}  // namespace tovrin
