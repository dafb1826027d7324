#pragma once
// The Moments section of the tag editor view: the one file's tagged Moments
// grouped by tag ("Tagged Moments", or "Other tagged Moments" while one
// Moment is being edited), each group a header that collapses and expands
// it (its chip counts "1 Moment" or "N Moments") and one row per Moment
// while expanded: play from its start, choose with Shift and Ctrl, "Edit…"
// (the range editor, anchored to the section) and remove. Headers and rows
// carry their menus; a row at the playhead is marked.
//
//   auto* section = new TaggedMomentsSection(editor, /*compact*/ true, view);
//   section->setOnSelectedMomentChange([&](const auto& moment) { ... });
//   section->setPlayhead(12.5);
//   section->setActiveRanges({MomentInterval(10, 20)});
//
// The section hides itself while the editor lists no groups. It follows the
// editor: a change of its files resets the choice, a change of its groups
// prunes it. Identifiers: the prefix (tagEditorIdentifierPrefix) +
// ".ranges." + key per group, InteractionID::Tags::rangeTag per header,
// rangeOpen per play button. Main thread only; the editor must outlive the
// section.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/tags/tag_controller/tagged_moment_actions.h"
#include "Tovrin/tags/tag_controller/tagged_moment_choice.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace tovrin {

class MomentRangeEditorPopover;

class TaggedMomentsSection final : public QWidget {
    Q_OBJECT
public:
    TaggedMomentsSection(UserTagEditor& editor, bool compact, QWidget* parent = nullptr);
    ~TaggedMomentsSection() override;

    // The Moments at the playhead: marks rows and headers, rebuilds nothing.
    void setActiveRanges(std::set<MomentInterval> ranges);
    const std::set<MomentInterval>& activeRanges() const { return m_activeRanges; }
    // The playback position of the one file, for the row menus; none in the sheet.
    void setPlayhead(std::optional<double> seconds);
    std::optional<double> playhead() const { return m_actions.playhead(); }
    // Told of the single chosen Moment (none when not exactly one).
    void setOnSelectedMomentChange(TaggedMomentChoice::MomentReport report);

    bool isCompact() const { return m_compact; }
    UserTagEditor& editor() const { return m_editor; }
    TaggedMomentChoice& choice() { return m_choice; }
    const TaggedMomentChoice& choice() const { return m_choice; }
    TaggedMomentActions& actions() { return m_actions; }

    // The title line ("Tagged Moments" / "Other tagged Moments").
    QLabel* title() const { return m_title; }
    // The open range editor, else none.
    MomentRangeEditorPopover* rangeEditor() const;
    // The menus a header and a row show (built now from the current state).
    QMenu* makeGroupMenu(const Uuid& tagID, QWidget* parent) const;
    QMenu* makeRowMenu(const Uuid& tagID, const MomentInterval& range, QWidget* parent) const;

protected:
    bool event(QEvent* event) override;

private:
    struct Row;
    struct GroupView;
    void refreshFromEditor();
    void rebuild();
    void restyle();
    void syncRangeEditor();
    const TaggedMomentChoice::Group* findGroup(const Uuid& tagID) const;

    UserTagEditor& m_editor;
    bool m_compact;
    TaggedMomentChoice m_choice;
    TaggedMomentActions m_actions;
    std::set<MomentInterval> m_activeRanges;
    // What the editor showed last, so that only real changes reset or prune.
    std::vector<std::filesystem::path> m_shownURLs;
    std::vector<TaggedMomentChoice::Group> m_shownGroups;
    bool m_shownEditing = false;
    bool m_firstShow = true;
    QVBoxLayout* m_column;
    QLabel* m_title;
    QWidget* m_body = nullptr;
    std::vector<std::unique_ptr<GroupView>> m_groupViews;
    MomentRangeEditorPopover* m_rangeEditor = nullptr;
    std::optional<RetimeTarget> m_rangeEditorTarget;
    Binder m_binder;
};

}  // namespace tovrin
