#pragma once
// The browser column: the toolbar's strip, a divider, and the content area
// with, by precedence, a Moment Watch's results, search results, a folder
// failure, an explained empty listing or the listing; the search selection
// header and tag filter bar above it, the selection action bar below, one
// status pill at the top (an inset: the rows start below it) and the
// transfer slot in the top-trailing corner.
// What shows is browser_column.h's rules over the state's snapshot,
// refreshed once per event-loop turn; the pages are made once and kept, so
// a listing keeps its selection and scroll under a pill or state change.
// The probe "browser.content" names the content shown (the listing's mode,
// or the state's name: "emptyFolder", "folderFailure", ...), and
// "browser.state-view" reads the state view out.
//
//   auto* column = new BrowserContentWidget(state);
//   column->setContentOcclusion(layout.contentOcclusion());
//   column->publishSelectAll(focusedValues);     // Edit > Select All while claimed
//
// Main thread only.

#include "Tovrin/browsercontent/browser_column.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tovrin {

class AppStateAreas;
class BrowserGalleryWidget;
class BrowserGridHost;
class BrowserSelectionActionBarWidget;
class Probe;
class BrowserTableHost;
class BrowserToolbarWidget;
class BrowserTagFilterBarWidget;
class ContentUnavailableView;
class ElidingLabel;
class FocusedValues;
class LibraryDirectoryDropView;
class OverlayContainer;
class Probe;
class SearchEmptyState;
class SearchSelectionHeader;

class BrowserContentWidget final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPointF occlusionInsets READ occlusionInsets WRITE setOcclusionInsets)
public:
    static constexpr char kContentProbe[] = "browser.content";
    // The state view shown in the listing's place as it reads: "Title:
    // description [Button] [Button]", its lines joined by spaces; empty
    // while none shows.
    static constexpr char kStateViewProbe[] = "browser.state-view";
    // The status pill's text (at most three lines, then "…") and its code line.
    static constexpr char kPillTextID[] = "browser.status-pill.text";
    static constexpr char kPillCodeID[] = "browser.status-pill.code";
    // While the pill shows: its identifier, ": ", its text and its code line.
    static constexpr char kPillProbe[] = "browser.status-pill";
    static constexpr int kPillTextLines = 3;

    explicit BrowserContentWidget(AppStateAreas& state, QWidget* parent = nullptr);
    ~BrowserContentWidget() override;

    // The widths side panes cover; insets, pills and the slot move clear of
    // them (eased over 0.2 s, at once with reduce motion), the toolbar does not.
    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);
    const AppPaneContentOcclusion& contentOcclusion() const { return m_occlusion; }
    QPointF occlusionInsets() const { return m_insets; }
    void setOcclusionInsets(QPointF insets);

    // Publishes the menu bar's Select All (kSelectAllActionKey) on this
    // widget, enabled while the column claims it; otherwise Edit > Select
    // All and Ctrl+A stay with whatever else has the focus.
    void publishSelectAll(FocusedValues& focused);
    // Where the controls' actions go; the state's operations by default.
    void setActionHandler(std::function<void(BrowserColumnAction)> handler);

    BrowserToolbarWidget* toolbar() const { return m_toolbar; }
    BrowserTableHost* tableHost() const { return m_table; }
    BrowserTagFilterBarWidget* tagFilterBar() const { return m_tagBar; }
    BrowserSelectionActionBarWidget* selectionActionBar() const { return m_actionBar; }
    BrowserGridHost* gridHost() const { return m_grid; }
    BrowserGalleryWidget* gallery() const { return m_gallery; }
    LibraryDirectoryDropView* currentFolderDropTarget() const { return m_dropTarget; }
    Probe* contentProbe() const { return m_probe; }
    Probe* stateViewProbe() const { return m_stateProbe; }
    const BrowserColumnSnapshot& snapshot() const { return m_snapshot; }
    // Runs the pending refresh now (tests, tools, benchmarks).
    void flush();
    Binder& binder() { return m_binder; }

private:
    // The constructor's parts, in the order it makes them.
    void buildPages();
    QWidget* buildInsets();  // the area the pages and insets stack in
    void buildPill(QVBoxLayout& areaColumn);
    void buildTransferSlot();
    void refresh();
    void showContent(const BrowserColumnSnapshot& s);
    void showPill(const BrowserColumnSnapshot& s);
    void showSlot(const BrowserColumnSnapshot& s);
    void showInsets(const BrowserColumnSnapshot& s);
    void perform(BrowserColumnAction action);
    void clearSelectionFromToolbar();

    AppStateAreas& m_state;
    BrowserColumnModels m_models;
    Binder m_binder;
    std::unique_ptr<BrowserSearchControllersWatch> m_watch;
    std::function<void(BrowserColumnAction)> m_handler;
    QPointer<FocusedValues> m_focused;
    std::optional<bool> m_publishedClaim;
    BrowserColumnSnapshot m_snapshot;
    AppPaneContentOcclusion m_occlusion;
    QPointF m_insets;
    QPropertyAnimation* m_occlusionAnimation = nullptr;

    BrowserToolbarWidget* m_toolbar = nullptr;
    QWidget* m_padded = nullptr;
    OverlayContainer* m_overlay = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_momentWatch = nullptr;
    QWidget* m_transcripts = nullptr;
    ContentUnavailableView* m_stateView = nullptr;  // failures and the empty states but the search ones
    QWidget* m_stateHolder = nullptr;
    LibraryDirectoryDropView* m_dropTarget = nullptr;
    ContentUnavailableView* m_emptyFolder = nullptr;
    SearchEmptyState* m_fileTypeEmpty = nullptr;
    SearchEmptyState* m_tagEmpty = nullptr;
    BrowserTableHost* m_table = nullptr;
    BrowserGridHost* m_grid = nullptr;
    BrowserGalleryWidget* m_gallery = nullptr;

    SearchSelectionHeader* m_header = nullptr;
    BrowserTagFilterBarWidget* m_tagBar = nullptr;
    QWidget* m_actionBarHolder = nullptr;
    QPointer<QPropertyAnimation> m_actionBarFade;
    BrowserSelectionActionBarWidget* m_actionBar = nullptr;

    QWidget* m_pillHolder = nullptr;  // the pill's inset
    QWidget* m_pill = nullptr;
    QWidget* m_pillSpinner = nullptr;
    QLabel* m_pillSymbol = nullptr;
    ElidingLabel* m_pillText = nullptr;
    QLabel* m_pillCode = nullptr;
    Probe* m_pillProbe = nullptr;
    QPushButton* m_pillButton = nullptr;
    std::optional<BrowserColumnAction> m_pillAction;

    QWidget* m_slot = nullptr;
    QWidget* m_strip = nullptr;
    QLabel* m_stripSymbol = nullptr;
    QLabel* m_stripTitle = nullptr;
    QWidget* m_stripIndeterminate = nullptr;
    QProgressBar* m_stripBar = nullptr;
    QLabel* m_stripBytes = nullptr;
    QLabel* m_stripDestination = nullptr;
    QPushButton* m_stripButton = nullptr;
    std::optional<BrowserColumnAction> m_stripAction;
    QLabel* m_dropFeedback = nullptr;

    Probe* m_probe = nullptr;
    Probe* m_stateProbe = nullptr;
};

}  // namespace tovrin
