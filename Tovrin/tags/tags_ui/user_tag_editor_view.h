#pragma once
// The tag editor view over a UserTagEditor, in its least form: the
// selection's summary, the tags on the whole of its files as chips, and for
// one file its Moments grouped by tag, each a row that can be picked (the
// picked Moment goes to the callback) and that lights up while the playhead
// is inside it.
//
//   auto* view = new UserTagEditorView(editor, true, false, [&](auto moment) { ... });
//   view->setActiveRanges({MomentInterval(10, 20)});   // restyles the rows, rebuilds nothing
//
// Identifiers (compact): "inspector.tags.token.<key>" per chip,
// "inspector.tags.rangeTag.<key>" per Moment row. Main thread only; the
// editor must outlive the view.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

class QLabel;
class QVBoxLayout;
class QPushButton;

namespace tovrin {

class UserTagEditorView final : public QWidget {
    Q_OBJECT
public:
    struct PickedMoment {
        std::filesystem::path url;
        Uuid tagID;
        MomentInterval range{0, 0};
        friend bool operator==(const PickedMoment&, const PickedMoment&) = default;
    };
    using MomentPicked = std::function<void(const std::optional<PickedMoment>& moment)>;

    UserTagEditorView(UserTagEditor& editor, bool compact, bool focusOnAppear, MomentPicked onSelectedMomentChange,
                      QWidget* parent = nullptr);

    void setActiveRanges(std::set<MomentInterval> ranges);
    const std::set<MomentInterval>& activeRanges() const { return m_activeRanges; }
    void setPlayhead(std::optional<double> seconds) { m_playhead = seconds; }
    std::optional<double> playhead() const { return m_playhead; }
    // While true the view dims: it still shows the selection before.
    void setAwaitingSelection(bool awaiting);
    bool isAwaitingSelection() const { return m_awaiting; }
    UserTagEditor& editor() const { return m_editor; }
    // The Moment rows, in their order.
    const std::vector<QPushButton*>& rangeRows() const { return m_rows; }

private:
    void rebuild();
    void restyleRows();

    UserTagEditor& m_editor;
    bool m_compact;
    MomentPicked m_onPick;
    std::set<MomentInterval> m_activeRanges;
    std::optional<double> m_playhead;
    std::optional<PickedMoment> m_picked;
    bool m_awaiting = false;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
    std::vector<QPushButton*> m_rows;
    std::vector<PickedMoment> m_rowMoments;
    Binder m_binder;
};

}  // namespace tovrin
