#pragma once
// The tag editor view over a UserTagEditor, in the inspector (compact) or in
// the tag sheet: what is being tagged, the range fields of the one Moment
// being edited, the tags already there as chips (a partial one with "Add to
// All"), the name field with the tags offered from the file, its folders and
// other folders, the file's tagged Moments, the whole-file tags of an edited
// Moment and the editor's message. Every change goes through the editor's
// actions; the view keeps only presentation state, so the typed name and
// range survive the view being rebuilt.
//
//   auto* view = new UserTagEditorView(editor, true, false, [&](auto moment) { ... });
//   view->setActiveRanges({MomentInterval(10, 20)});   // marks the Moments section's rows, rebuilds nothing
//
// Identifiers start "inspector.tags" (compact) or "tags"
// (tagEditorIdentifier, InteractionID::Tags). While the editor loads or
// its controller is busy the whole view is disabled. Main thread only; the
// editor must outlive the view.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/tags/tag_controller/tagged_moment_choice.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class QPushButton;

namespace tovrin {

class ElidingLabel;
class MomentRangeEditorFields;
class TaggedMomentsSection;

class UserTagEditorView final : public QWidget {
    Q_OBJECT
public:
    // The one chosen Moment of the Moments section.
    using PickedMoment = TaggedMomentChoice::Moment;
    using MomentPicked = std::function<void(const std::optional<PickedMoment>& moment)>;

    static constexpr int kCompactSpacing = 8;
    static constexpr int kSheetSpacing = 12;
    static constexpr char kOtherFoldersTitle[] = "Other folders";

    UserTagEditorView(UserTagEditor& editor, bool compact, bool focusOnAppear, MomentPicked onSelectedMomentChange,
                      QWidget* parent = nullptr);

    // The Moments section's: the Moments at the playhead and the playhead.
    void setActiveRanges(std::set<MomentInterval> ranges);
    const std::set<MomentInterval>& activeRanges() const;
    void setPlayhead(std::optional<double> seconds);
    std::optional<double> playhead() const;
    // The host's selection is not the editor's yet: with no tags shown the
    // line reads "Loading tags…".
    void setAwaitingSelection(bool awaiting);
    bool isAwaitingSelection() const { return m_awaiting; }
    UserTagEditor& editor() const { return m_editor; }
    bool isCompact() const { return m_compact; }
    // The stack every item sits in; disabled while loading or busy.
    QWidget* stack() const { return m_stack; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* addButton() const { return m_add; }
    TaggedMomentsSection* momentsSection() const { return m_moments; }

    // A current tag's context menu: "Show Files Tagged “N”" only while the
    // controller has onBrowse, then "Remove". The caller owns it.
    QMenu* makeTokenMenu(const UserTag& tag, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshTitle();
    void refreshRangeFields();
    void refreshCurrent();
    void refreshChoices();
    void refreshWholeFile();
    void refreshError();
    QWidget* tokenRow(const UserTagEditor::Token& token);
    QWidget* choiceBlock(const std::string& title, const std::vector<UserTag>& tags);
    // Adds the draft (none) or a choice's name, read when the task runs.
    void addName(std::optional<std::string> name);
    void removeTag(const UserTag& tag);
    bool blocked() const;

    UserTagEditor& m_editor;
    bool m_compact;
    bool m_focusOnAppear;
    MomentPicked m_onPick;
    bool m_awaiting = false;
    bool m_shown = false;
    bool m_syncingRange = false;
    std::optional<bool> m_wasBlocked;  // none before the first refresh

    QWidget* m_stack;
    QVBoxLayout* m_column;
    ElidingLabel* m_summary;
    QLabel* m_spans;
    MomentRangeEditorFields* m_rangeFields = nullptr;
    QWidget* m_currentSlot;
    QLineEdit* m_name;
    QPushButton* m_add;
    QWidget* m_choicesSlot;
    TaggedMomentsSection* m_moments;
    QWidget* m_wholeFileSlot;
    QLabel* m_error;

    // What each rebuilt block shows, so a refresh rebuilds only what changed.
    std::optional<std::vector<UserTagEditor::Token>> m_shownTokens;
    std::optional<bool> m_shownLoadingLine;
    std::optional<std::vector<UserTagEditor::ScopedGroup>> m_shownChoices;
    std::optional<std::vector<UserTag>> m_shownFileTags;

    QWidget* m_currentBlock = nullptr;
    QWidget* m_choicesBlock = nullptr;
    QWidget* m_wholeFileBlock = nullptr;
    Binder m_binder;
};

}  // namespace tovrin
