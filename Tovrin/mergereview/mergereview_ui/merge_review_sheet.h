#pragma once
// The merge review sheet: a window-modal dialog over the library window that
// shows a MergeReviewModel — the title with the total time, the counts and
// the output mode, the output settings, the entries (one list, or "Sound"
// and "Images" while images play over sound), where the merge is saved, and
// Cancel and Merge. Merge is enabled only while the model's confirmation
// rule holds; Escape and Cancel cancel; a close by the window manager does
// nothing. The probe "merge.review" reads "checking" until both checks are in
// for the plan as it is, "destination-failed" when the destination could not
// be decided, "source-failed" when a source failed its check, else "ready";
// while a detail panel is open it names the panel:
// "range", "duration" or "preview".
//
//   dialogs->registerSheet(DialogKind::mergeReview, [&focused](AppStateAreas& s, QWidget* w) -> QDialog* {
//       return MergeReviewSheet::forPendingReview(models, thumbnails, &focused, w);
//   });
//
// While shown it publishes the review's edit actions under
// MergeReviewEditActionsKey to the focused values, and takes Ctrl+Z and
// Ctrl+Shift+Z itself (the window's menu shortcuts do not reach a modal
// sheet): a text field being edited in the sheet undoes its typing, else the
// review's editor steps. The output settings' pickers, the rows, the
// arrangement and selection commands and the detail panels fill the places
// below. Main thread only.

#include "Tovrin/mergereview/merge_detail_panels.h"
#include "Tovrin/mergereview/merge_review_model.h"
#include "Tovrin/mergereview/mergereview_ui/merge_detail_panel_views.h"
#include "Tovrin/mergereview/mergereview_ui/merge_review_editing_views.h"
#include "Tovrin/observation/binder.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QShortcut;
class QVBoxLayout;
class QHBoxLayout;

namespace tovrin {

class ElidingLabel;
class FocusedValues;
class OverlayContainer;
class Probe;

namespace MergeReviewIDs {
inline constexpr char title[] = "merge.review.title";
inline constexpr char totalDuration[] = "merge.review.totalDuration";
inline constexpr char summary[] = "merge.review.summary";
inline constexpr char outputMode[] = "merge.review.outputMode";
inline constexpr char sourceStatus[] = "merge.review.sourceStatus";
inline constexpr char entries[] = "merge.review.entries";
inline constexpr char noImages[] = "merge.review.noImages";
inline constexpr char destination[] = "merge.review.destination";
inline constexpr char changeDestination[] = "merge.review.changeDestination";
inline constexpr char merge[] = "confirmation.supercut.merge";
}  // namespace MergeReviewIDs

class MergeReviewSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr char kProbe[] = "merge.review";
    // The entries' titles in list order, joined by "/".
    static constexpr char kOrderProbe[] = "merge.review.order";
    // The source status line's text, "none" while it shows none.
    static constexpr char kStatusProbe[] = "merge.review.status";

    // The sheet of the merge's pending review, or null when none is pending.
    // A review that replaces the shown one (another id) is shown afresh.
    static MergeReviewSheet* forPendingReview(const MergeReviewModels& models, MergePreviewThumbnails thumbnails,
                                              FocusedValues* focused, QWidget* window);

    // Over a model; sized from window's content size (none: the largest
    // sheet). focused may be null.
    MergeReviewSheet(std::unique_ptr<MergeReviewModel> model, FocusedValues* focused, QWidget* window);
    ~MergeReviewSheet() override;

    MergeReviewModel& model() const { return *m_model; }

    // What the detail panels use: the source durations, the stills of the
    // preview and a new player for every preview. forPendingReview takes
    // them from the state; without durations the range panel reads none.
    struct PanelServices {
        MergeRangeEditorState::DurationReader durations;
        MergePreviewThumbnails thumbnails;
        std::function<std::unique_ptr<CompositionPreviewPlayer>()> makePlayer;
    };
    void setPanelServices(PanelServices services) { m_services = std::move(services); }
    // The detail panel shown over the content, null when none.
    QWidget* detailPanel() const { return m_panel; }
    // Shows another review (the state replaced its pending one).
    void setModel(std::unique_ptr<MergeReviewModel> model);
    Probe* probe() const { return m_probe; }

    // The places the other parts of the sheet fill.
    // Under "Output settings": the pickers and the video-audio note.
    QVBoxLayout* outputSettingsPlace() const { return m_outputSettingsPlace; }
    // Under the output settings while the review shows images: the tails.
    QVBoxLayout* tailsPlace() const { return m_tailsPlace; }
    // The arrangement title row, the sort row and the selection commands.
    QVBoxLayout* arrangementPlace() const { return m_arrangementPlace; }
    // The footer's hidden holder of the row-move shortcuts.
    QWidget* moveShortcutHolder() const { return m_moveShortcutHolder; }
    // Where a detail panel goes, over the centre of the content.
    OverlayContainer* overlay() const { return m_overlay; }
    // The content the detail panel disables.
    QWidget* content() const { return m_content; }
    MergeEntriesList* entriesList() const { return m_entries; }
    MergeOutputSettingsView* outputSettings() const { return m_outputSettings; }
    MergeArrangementView* arrangement() const { return m_arrangement; }
    // "Move Entry Up", "Move Entry Down".
    const std::vector<QShortcut*>& moveShortcuts() const { return m_moveShortcuts; }
    Probe* orderProbe() const { return m_orderProbe; }

    // Cancel and Escape: the review's cancel; the presenter closes the sheet.
    // While a detail panel is open, Escape closes the panel only.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void attach();
    void refresh();
    void followWindowSize();
    // The focused text field of the sheet takes the step; false when there is none.
    bool stepFocusedField(bool redo);
    // Shows the model's detail panel, replacing another, or removes it.
    void showDetail();
    QWidget* makePanel(const MergeReviewModel::Detail& detail);

    std::unique_ptr<MergeReviewModel> m_model;
    QPointer<FocusedValues> m_focused;
    QPointer<QWidget> m_window;
    Binder m_binder;
    Probe* m_probe = nullptr;
    OverlayContainer* m_overlay = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_headerScroll = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_outputMode = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_tails = nullptr;
    QVBoxLayout* m_outputSettingsPlace = nullptr;
    QVBoxLayout* m_tailsPlace = nullptr;
    QVBoxLayout* m_arrangementPlace = nullptr;
    MergeEntriesList* m_entries = nullptr;
    MergeOutputSettingsView* m_outputSettings = nullptr;
    MergeTailsView* m_tailsView = nullptr;
    MergeArrangementView* m_arrangement = nullptr;
    std::vector<QShortcut*> m_moveShortcuts;
    Probe* m_orderProbe = nullptr;
    Probe* m_statusProbe = nullptr;
    QLabel* m_noImages = nullptr;
    ElidingLabel* m_destination = nullptr;
    QPushButton* m_changeDestination = nullptr;
    QWidget* m_moveShortcutHolder = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_merge = nullptr;
    PanelServices m_services;
    QPointer<QWidget> m_panel;
    std::optional<Uuid> m_panelID;
};

}  // namespace tovrin
