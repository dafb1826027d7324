#pragma once
// The Moment Watch that is the library destination: a header (rules
// toggle, symbol, name, status pill and progress, status line, Select All,
// edit and the actions menu) with the rules panel under it, a divider, the
// content area (one state view, or the Moment table under pinned source
// headers) and, while Moments are selected, the selection bar.
//
// MomentWatchResultsPane draws what it is given and hands every action to
// its closures, so it can be shown with fixed values; MomentWatchResultsView
// is the pane over the application state.
//
//   auto* view = new MomentWatchResultsView(models, services);   // in the browser column
//
//   MomentWatchResultsPane pane(actions);                 // fixtures, tests
//   pane.present(inputs);
//
// Main thread only.

#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_view.h"
#include "Tovrin/momentwatch/results/momentwatch_results.h"
#include "Tovrin/searchresults/export_options_popover.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QSettings;
class QShortcut;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QPushButton;

namespace tovrin {

class Binder;
class BrowserPresentation;
class ClipExportService;
class DesktopModel;
class DestinationModel;
class MomentWatchController;
class MomentWatchesModel;
class SearchModel;
class UserTagController;
class WindowModel;
class ContentUnavailableView;
class MomentTableView;
class MomentGalleryView;
class MatchFrameThumbnailService;
class ThumbnailService;
class SelectionActionBar;
class TovrinSymbolLabel;
class ElidingLabel;
class FocusedValues;
class Pill;
class Probe;
class ActivitySpinner;

struct MomentWatchResultsInputs {
    std::optional<MomentWatchLiveState> state;
    MomentWatchResultsSettings settings;
    std::unordered_set<MomentMatchID> selected;
    std::optional<MomentMatchID> focused;
    bool isWatchDestination = true;
    bool viewerIsBrowser = true;
    // The clip export service as the bar shows it.
    bool isExporting = false;
    bool isCancelling = false;
    std::optional<std::string> progressText;
    std::size_t lastOutputCount = 0;
    std::optional<std::string> lastNote;
};

struct MomentWatchResultsActions {
    std::function<void(const std::vector<MomentMatchID>&)> selectMoments;       // Select All
    std::function<void(const MomentMatchID&, const std::vector<MomentMatchID>& ordered,
                       Qt::KeyboardModifiers)> clickMoment;                      // a click or Shift-arrow
    std::function<void(const MomentMatchID&)> focusMoment;                       // a plain arrow
    std::function<void(const MomentMatch&)> openMoment;  // only for a reachable source
    std::function<void(const std::string& message)> showError;  // the last error message
    std::function<void(const std::string& mediaPath)> toggleSource;
    std::function<void(const std::vector<MomentMatch>& group)> toggleSourceSelection;
    // A source header's Export This Moment or Merge…: every Moment of the source, through the merge review.
    std::function<void(const MomentWatchSourceGroup&, const WatchExportArguments&)> exportOrMergeSource;
    // Show Source in File Manager, for a Moment and for a source header.
    std::function<void(const std::string& mediaPath)> revealSource;
    // Tags… of a Moment's menu, with the Moments the sheet applies to.
    std::function<void(const std::vector<UserTagSelection>&)> tagMoments;
    std::function<bool(MediaKind)> canFindVisuallySimilar;
    std::function<void(const MomentMatch&, MediaKind)> findVisuallySimilar;
    std::function<void(const std::set<std::string>& paths, bool collapse)> setSourcesCollapsed;
    std::function<void()> edit;
    std::function<void()> refresh;
    std::function<void()> openSettings;
    std::function<void()> clearSearch;
    std::function<void()> clearSelection;
    std::function<void()> loadNextPage;  // a page load starts; loadFinished() ends it
    std::function<void(const std::vector<MomentMatch>& sorted)> reconcile;  // on appear and new Moments
    // The selection bar: the displayed groups to play or merge, the options
    // and Alt at the click (force-ask).
    std::function<void(const std::vector<MomentWatchSourceGroup>& groups)> playSelected;
    std::function<void(const WatchExportArguments&)> exportSelected;
    std::function<void(const std::vector<MomentWatchSourceGroup>& groups, const WatchExportArguments&)> mergeSelected;
    std::function<void()> cancelExport;
    std::function<void()> revealOutputs;
    // A drag's writes, in order: the selection, the anchor, the focus.
    std::function<void(const MomentDragSelection::Selection&)> dragSelect;
    // A change in the export options popover (never its opening).
    std::function<void(const ClipExportOptions&)> exportOptionsChanged;
};

// The export options of Moment Watch results: the shared form without
// padding, whose note says why (a watch's boundaries hold their context).
class MomentExportOptionsPopover final : public ExportOptionsPopover {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "moment-watch.export-options";
    static Form form();
    MomentExportOptionsPopover(const ClipExportOptions& options, std::function<void(const ClipExportOptions&)> changed,
                               QWidget* parent = nullptr)
        : ExportOptionsPopover(options, std::move(changed), form(), parent) {}
};

// The watch's export options written back: the three this view edits as
// given, the padding re-read from the defaults just before, so a padding
// another view stored since this one loaded survives.
void saveMomentExportOptions(QSettings& defaults, const ClipExportOptions& options);

class MomentWatchResultsPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kHeaderIdentifier[] = "moment-watch.header";
    static constexpr char kDetailsToggleIdentifier[] = "moment-watch.details-toggle";
    static constexpr char kEditIdentifier[] = "moment-watch.edit";
    static constexpr char kSelectAllItemIdentifier[] = "moment-watch.select-all";
    static constexpr char kSelectAllButtonIdentifier[] = "moment-watch.select-all.button";
    static constexpr char kEmptyStateIdentifier[] = "moment-watch.empty-state";
    static constexpr char kNoSourceMatchesIdentifier[] = "moment-watch.no-source-matches";
    static constexpr char kSelectionActionsIdentifier[] = "moment-watch.selection-actions";
    static constexpr char kActionsIdentifier[] = "moment-watch.actions";
    static constexpr char kStatusIdentifier[] = "moment-watch.status";
    static constexpr char kContentStateProbe[] = "moment-watch.content-state";
    static constexpr char kSelectedCountProbe[] = "moment-watch.selected-count";
    // The browser mode shown ("table", "grid", "gallery"), the focused
    // Moment's identifier ("none"), and the Moment the gallery player was
    // made for ("none" without one).
    static constexpr char kModeProbe[] = "moment-watch.mode";
    static constexpr char kFocusProbe[] = "moment-watch.focused";
    static constexpr char kGalleryPlayerProbe[] = "moment-watch.gallery.player";
    // The Moment whose frame the preview's picture shows ("none" before the
    // first frame of a new player), so a screenshot can wait for the picture.
    static constexpr char kGalleryFrameProbe[] = "moment-watch.gallery.frame";
    // The selection bar's Export button in window coordinates
    // ("moment-watch.export-selected=x,y,w,h"; empty while none shows), and
    // what the bar shows of an export: "none", "exporting" or "saved N".
    static constexpr char kExportGeometryProbe[] = "moment-watch.selection-actions.geometry";
    static constexpr char kExportResultProbe[] = "moment-watch.export-result";

    explicit MomentWatchResultsPane(MomentWatchResultsActions actions, QWidget* parent = nullptr);
    ~MomentWatchResultsPane() override;

    void present(MomentWatchResultsInputs inputs);
    void loadFinished();

    MomentWatchContentState contentState() const { return m_content; }
    const MomentWatchResults& results() const { return *m_results; }
    MomentTableView* table() const { return m_table; }
    MomentTableView* grid() const { return m_grid; }
    MomentGalleryView* gallery() const { return m_gallery; }
    // The frames and file thumbnails of rows, cards, the strip and the preview's still.
    void setThumbnails(MatchFrameThumbnailService* frames, ThumbnailService* files);
    bool showsWatchDetails() const { return m_showsDetails; }
    void setShowsWatchDetails(bool shows);
    bool isLoadingNextPage() const;
    bool isDragging() const { return m_drag.isActive(); }
    // Select All as the header button, the menu item and the command do it.
    void selectAll();
    // The actions menu, built afresh (the caller runs it).
    QMenu* actionsMenu(QWidget* parent);
    // A Moment's shortcut menu and a source header's More Actions menu, built afresh.
    QMenu* momentMenu(const MomentMatch& match, QWidget* parent);
    QMenu* sourceMenu(const MomentWatchSourceGroup& group, QWidget* parent);
    // Opens a Moment, or refuses with the last error for an unreachable source.
    void openMoment(const MomentMatch& match);
    // A source's export or merge, Alt at the click asking where.
    void exportOrMergeSource(const MomentWatchSourceGroup& group, Qt::KeyboardModifiers modifiers);
    // Merge… of the bar (Ctrl+Shift+E), when its button is enabled.
    bool mergeSelected(Qt::KeyboardModifiers modifiers);
    // Edit > Select All and the merge shortcut through the menus' focused values.
    void setFocusedValues(FocusedValues* focused);
    // The reveal of the focused Moment (or the first) on appear, while it runs.
    bool isRevealing() const { return m_reveal != nullptr && !m_reveal->isFinished(); }
    // The same key handling the application filter runs while shown.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void setExportOptions(const ClipExportOptions& options) { m_exportOptions = options; }
    const ClipExportOptions& exportOptions() const { return m_exportOptions; }
    bool showsExportOptions() const { return m_exportPopover != nullptr; }
    bool showsExportResult() const { return m_showsExportResult; }
    // Opens the export options under their button.
    void showExportOptions();

    // The rules panel's scope text: "Looks in " and each scope's folder name.
    static QString scopeText(const MomentWatchDefinition& definition);
    // "No source name matches “text”." with the text trimmed.
    static QString noSourceMatchesText(const std::string& searchText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The constructor's parts, top to bottom: the header with its rules
    // panel, the content pages, the selection bar.
    void buildHeader(QVBoxLayout* column);
    void buildContent(QVBoxLayout* column);
    void buildSelectionBar(QVBoxLayout* column);
    void rebuildHeader();
    void showContent();
    void followFocus(const std::optional<MomentMatchID>& previous);
    MomentGalleryActions galleryActions();
    // The table or the grid, as the browser mode shows them (the table in the gallery mode).
    MomentTableView* list() const;
    void checkPaging();
    void rebuildBar();
    MomentSelectionBar barNow() const;
    bool canMergeSelected() const;
    void revealOnAppear();
    void publishFocusedValues();
    void popUp(QMenu* menu, const QPoint& global);

    MomentWatchResultsActions m_actions;
    MomentWatchResultsInputs m_inputs;
    std::unique_ptr<MomentWatchResultsCache> m_cache;
    const MomentWatchResults* m_results = nullptr;
    std::unique_ptr<MomentWatchPaging> m_paging;
    MomentWatchContentState m_content = MomentWatchContentState::unavailable;
    std::vector<MomentMatchID> m_lastSortedIDs;
    bool m_appeared = false;
    std::optional<Uuid> m_revealedWatch;  // the reveal on appear ran for this watch
    QShortcut* m_mergeShortcut = nullptr;
    std::unique_ptr<MomentReveal> m_reveal;
    QPointer<FocusedValues> m_focused;
    std::optional<bool> m_publishedSelectAll;
    bool m_showsDetails = false;

    QWidget* m_header;
    QToolButton* m_detailsToggle;
    ElidingLabel* m_name;
    Pill* m_pill;
    ActivitySpinner* m_progress;
    ElidingLabel* m_status;
    QPushButton* m_selectAll;
    QToolButton* m_edit;
    QToolButton* m_menuButton;
    QWidget* m_rules;
    QLabel* m_ruleText;
    ElidingLabel* m_scopeText;
    QWidget* m_divider;
    QStackedWidget* m_pages;
    ContentUnavailableView* m_stateView;
    QWidget* m_finding;
    MomentTableView* m_table;
    MomentTableView* m_grid;
    MomentGalleryView* m_gallery;
    SelectionActionBar* m_bar;
    QWidget* m_barHolder;
    MomentDragReducer m_drag;
    QWidget* m_barContent;
    ClipExportOptions m_exportOptions;
    bool m_showsExportResult = false;
    MomentSelectionBar m_barShown;
    bool m_barBuilt = false;
    QPointer<MomentExportOptionsPopover> m_exportPopover;
    QWidget* m_contentProbe;
    QWidget* m_selectedProbe;
    Probe* m_modeProbe;
    Probe* m_focusProbe;
    Probe* m_playerProbe;
    Probe* m_frameProbe;
    // The Moment whose player's frame the preview received last.
    std::optional<MomentMatchID> m_framedMoment;
    void publishProbes();
    void scheduleBarProbes();
    void publishBarProbes();
    Probe* m_exportGeometryProbe;
    Probe* m_exportResultProbe;
    bool m_barProbesScheduled = false;
    QPointer<QWidget> m_exportButton;  // the full row's, whose place the probe tells
    // The bar control that held the keyboard when the bar was rebuilt (its
    // place in the row, -1 for Cancel) and where the keyboard waits for its
    // successor meanwhile.
    std::optional<int> m_barFocusSlot;
    QPointer<QWidget> m_barFocusParking;
    QWidget* keyboardHome() const;
    void restoreBarFocus();
    std::optional<MomentMatchID> m_pagingRow;                  // the last Moment's row, while on screen
    std::optional<MomentWatchSourceGroup> m_pagingHeader;      // its source's header, while on screen
};

// What the view over the application state reads and asks.
struct MomentWatchResultsModels {
    MomentWatchesModel& watches;
    BrowserPresentation& presentation;  // the sort, the mode and the viewer shown
    DestinationModel& destination;
    DesktopModel& desktop;
    SearchModel& search;
    WindowModel& window;
};

// The services its actions and its bar use.
struct MomentWatchResultsServices {
    ClipExportService& exports;
    UserTagController& tagController;
    MomentWatchController& watchController;
    QSettings& defaults;
    MatchFrameThumbnailService& matchThumbnails;
    ThumbnailService& thumbnails;
};

// The pane over the application state; every action goes to it or to its
// Moment Watch controller.
class MomentWatchResultsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "moment-watch.results";
    MomentWatchResultsView(const MomentWatchResultsModels& models, const MomentWatchResultsServices& services,
                           QWidget* parent = nullptr);
    ~MomentWatchResultsView() override;

    MomentWatchResultsPane* pane() const { return m_pane; }
    void setFocusedValues(FocusedValues* focused) { m_pane->setFocusedValues(focused); }
    // The inputs the state gives now.
    static MomentWatchResultsInputs inputsOf(const MomentWatchResultsModels& models, const ClipExportService& exports);

private:
    void refresh();

    MomentWatchResultsModels m_models;
    MomentWatchResultsServices m_services;
    MomentWatchResultsPane* m_pane;
    Binder* m_binder;
};

}  // namespace tovrin
