#pragma once
// The transcript beside a playing video: the item's segments as rows, the
// row under the playhead marked, a clicked row seeking the video, a close
// button, and the item's tagged ranges with their play, export, merge and
// Moments actions. The host hands every parameter in at once; the ones this
// view does not draw yet are kept for the host to read back.
//
//   TranscriptSidebarParameters p;
//   p.interaction = &interaction;  p.mediaURL = url;  p.transcription = &coordinator;
//   p.onSeek = [&](double s) { seek(s); };  p.onClose = [&] { hide(); };
//   auto* sidebar = new TranscriptSidebarView(parent);
//   sidebar->setParameters(p);       // reloads the segments when mediaURL changed
//   sidebar->setCurrentTime(12.5);   // moves the current-row mark only
//
// GUI thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/tags/tag_controller/moment_edit_tag_controller.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_export.h"
#include "Tovrin/transcripts/transcript_status.h"
#include "Tovrin/transcriptpanel/transcript_panel_stack.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_row_delegate.h"

#include <QColor>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QListView;
class QMenu;
class QMouseEvent;
class QMoveEvent;
class QShowEvent;
class QHideEvent;
class QPropertyAnimation;
class QScrollArea;
class QSettings;
class QToolButton;
class QVBoxLayout;

namespace tovrin {

class ClipExportService;
class FocusedValues;
class MomentRangeEditorPopover;
class SelectionActionBar;
class TranscriptFindRow;
class TranscriptPartialBannerView;
class TranscriptionCoordinator;
class TranscriptPanelActions;
class TranscriptPlayMomentsButton;
class TranscriptSelectionActionsView;
class TranscriptSidebarClipExports;

inline constexpr char kTranscriptSidebarID[] = "transcript.sidebar";
inline constexpr char kTranscriptSidebarListID[] = "transcript.sidebar.segments";
inline constexpr char kTranscriptSidebarCloseID[] = "transcript.sidebar.close";
inline constexpr char kTranscriptSidebarRangesID[] = "transcript.sidebar.tag-ranges";
// Per row, in the list's identifier role; the probe holds the row count or "loading".
inline constexpr char kTranscriptPanelSegmentPrefix[] = "transcript.panel.segment.";
inline constexpr char kTranscriptPanelRowsProbeID[] = "transcript.panel.rows";
// The header row; its probe holds the header's value ("Following, current interval 3, activated -1").
inline constexpr char kTranscriptPanelID[] = "transcript.panel";
inline constexpr char kTranscriptPanelFollowToggleID[] = "transcript.panel.play-pause";
inline constexpr char kTranscriptPanelJumpToCurrentID[] = "transcript.panel.jump-to-current";
// "following", "suspended" or "off"; and the first and last row ids at least 90% visible.
inline constexpr char kTranscriptUntranscribedRangesID[] = "transcript.untranscribedTagRanges";
inline constexpr char kTranscriptNoTranscriptMessageID[] = "transcript.panel.empty.message";
inline constexpr char kTranscriptNoTranscriptTitleID[] = "transcript.panel.empty.title";
inline constexpr char kTranscriptPanelFollowProbeID[] = "transcript.panel.follow";
inline constexpr char kTranscriptPanelVisibleProbeID[] = "transcript.panel.visible";
// Under the rows while rows are selected and clip export is offered; the actions' slot inside it.
inline constexpr char kTranscriptPanelSelectionID[] = "transcript.panel.selection";
inline constexpr char kTranscriptPanelSelectionActionsID[] = "transcript.panel.selection.actions";

struct TranscriptSidebarParameters {
    TovrinDesignContext design;
    TranscriptPanelInteraction* interaction = nullptr;
    std::optional<std::filesystem::path> mediaURL;
    TranscriptionCoordinator* transcription = nullptr;
    bool isFolderTranscriptionEnabled = false;
    double currentTime = 0;
    std::function<void(double seconds)> onSeek;
    std::function<void()> onClose;
    bool isFloating = false;
    std::vector<UserTagTranscriptDecoration> tagMatchRows;
    std::vector<ViewerTagRange> tagRanges;
    std::function<void(const std::vector<TranscriptMatchMark>&)> onSearchMatches;
    std::optional<TranscriptScrollRequest> externalScrollRequest;
    std::function<void(TranscriptExportFormat, const std::optional<std::string>&)> onExport;
    std::function<void()> onRetryRemaining;
    ClipExportService* clipExports = nullptr;
    std::function<void(const ClipExportRequest&)> onRequestMerge;
    std::function<void(const std::vector<MomentInterval>&)> onTagRanges;
    UserTagController* userTags = nullptr;
    // What the Moment editor saves through; none: through userTags.
    MomentEditTagController* momentEdits = nullptr;
    UserTagController::RangeActionHandler onRangeAction;
    double mediaDuration = 0;
    std::function<QFuture<std::optional<std::string>>(bool merged)> clipDestinationName;
    std::function<void(const std::vector<ClipSelectionSpan>&)> onSelectionSpans;
    bool isPlayingMoments = false;
    std::function<void(const std::vector<ClipRange>&)> onPlayMoments;
    std::function<void()> onStopMoments;
    // The application's defaults: the export options are read from them once
    // and every change is written back; none: QSettings().
    QSettings* defaults = nullptr;
    // Where the panel offers Find, Next and Previous Match and the tag command; none: not offered.
    FocusedValues* focusedValues = nullptr;
};

// The row whose segment holds the time: the last starting at or before it.
std::optional<int> transcriptCurrentRow(const std::vector<TranscriptSegment>& segments, double seconds);

class TranscriptSidebarView final : public QWidget {
public:
    explicit TranscriptSidebarView(QWidget* parent = nullptr);
    ~TranscriptSidebarView() override;

    void setParameters(TranscriptSidebarParameters parameters);
    const TranscriptSidebarParameters& parameters() const { return m_parameters; }
    void setCurrentTime(double seconds);
    // Shows these rows now, over any load still running (tools and tests
    // without a transcript).
    void setSegments(std::vector<TranscriptSegment> segments);

    // The rows the list shows: with Matches only during a search, the matches.
    const std::vector<TranscriptSegment>& segments() const { return m_segments; }
    // The find row; it makes the action row and the footer too.
    TranscriptFindRow* findRow() const { return m_find; }
    std::optional<int> currentRow() const { return m_currentRow; }
    QListView* list() const { return m_list; }
    // The rows, keyed by segment index; an update never resets it.
    KeyedListModel<TranscriptListRow>* rowModel() const { return m_rows; }
    TranscriptRowDelegate* rowDelegate() const { return m_delegate; }
    // The loading and find state behind the rows; none without an interaction.
    TranscriptSidebarModel* model() const { return m_model.get(); }
    // The row menu of the segment at that list row (callers own it).
    QMenu* rowContextMenu(int row);

    // Clip export options of this panel: read from the stored preferences
    // once, when the panel is made; every change is stored.
    const ClipExportOptions& exportOptions() const;
    void setExportOptions(const ClipExportOptions& options);
    // The export step of the panel's export actions: nothing without a clip
    // export service, a file or ranges; otherwise the result line may show,
    // and the request goes to the service (separate clips) or to the host's
    // merge review (merged; nowhere without one).
    void exportRanges(std::vector<ClipRange> ranges, bool merged, bool forceAsk);
    // One segment's padded span as a Moment, exported as a separate clip.
    void exportSegmentAsMoment(const TranscriptSegment& segment);
    // Whether this panel submitted an export or merge since the selection changed.
    bool showsExportResult() const;
    // The selection's actions: play, export, merge, tags and copies.
    TranscriptPanelActions* actions() const { return m_actions.get(); }
    TranscriptSelectionActionsView* selectionActions() const { return m_selectionActions; }
    TranscriptPlayMomentsButton* playButton() const { return m_play; }

    // The banner, the selection's summary and spans; none without an interaction.
    TranscriptPanelStack* stack() const { return m_stack.get(); }
    TranscriptPartialBannerView* partialBanner() const { return m_banner; }
    SelectionActionBar* selectionBar() const { return m_selectionBar; }

    // The Moment whose range is being edited: a request opens the range
    // editor under the header, none closes it.
    const std::optional<MomentEditRequest>& editingMoment() const { return m_editingMoment; }
    void setEditingMoment(std::optional<MomentEditRequest> request);
    MomentRangeEditorPopover* momentEditor() const;
    // The editor's save: done(true) when the new range was stored; a refusal
    // leaves the editor open with the tag controller's message.
    void saveMomentEdit(const MomentEditRequest& request, const MomentInterval& range, std::function<void(bool)> done);
    // Closes the editor.
    void cancelMomentEdit() { setEditingMoment(std::nullopt); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The construction's parts, in their order.
    void buildHeader(QVBoxLayout* layout);
    void buildSelectionBar(QVBoxLayout* layout);
    void buildFindAndRanges(QVBoxLayout* layout);
    void buildRowList();
    void buildEmptyStates(QVBoxLayout* layout);
    void showSegments(std::vector<TranscriptSegment> segments);
    // Every loaded row, shown or not.
    const std::vector<TranscriptSegment>& loadedRows() const;
    void rebuildRows();
    // Applies the rows by identity: selection, current index and scroll position stay.
    void applyRows();
    // The list row of a segment id; -1 when it is not shown.
    int rowOfSegment(std::int64_t id) const;
    void rebuildRanges();
    void markCurrentRow();
    void followSelection();
    // The current row's id at the playback time; none before the first row.
    std::optional<std::int64_t> currentID() const;
    // Measures the rows at least 90% visible once per event-loop turn.
    void scheduleVisibilityPass();
    void keepRowsInPlace(const QMoveEvent& move);
    void measureVisibleRows();
    void scrollTo(const std::optional<TranscriptScrollCommand>& command);
    void refreshFollowControls();
    // Drops what the header's width cannot hold: the title first, then Jump to Current's words.
    void fitHeader();
    void refreshEmptyState();
    void rebuildUntranscribedRanges();
    void handleRowTap(const QMouseEvent& event, bool isDoubleTap);
    void runPendingTap();
    // Queued: a published command may be running when its inputs change.
    void schedulePublish();
    void publishFocusedValues();
    void playFromSegment(const TranscriptSegment& segment);
    void rebuildModel();
    // A tagged range's Moment menu: play, export, merge, its tags' Moments, trims, split and remove.
    QMenu* taggedRangeMenu(const ViewerTagRange& range, QWidget* parent);
    void refreshExportResult();
    void refreshPartialBanner();
    void refreshSelectionBar();
    void refreshActions();
    void loadDestinationLabel();
    void refreshEditorMessage();
    MomentEditTagController* momentEditController();

    TranscriptSidebarParameters m_parameters;
    std::vector<TranscriptSegment> m_segments;
    std::optional<int> m_currentRow;
    QMetaObject::Connection m_selectionConnection;
    QMetaObject::Connection m_corpusConnection;
    std::unique_ptr<TranscriptSidebarModel> m_model;
    struct PendingTap {
        TranscriptSegment segment;
        TranscriptRowTap tap;
    };
    // A single tap waits out the double-click interval.
    std::optional<PendingTap> m_pendingTap;
    QTimer m_tapTimer;
    bool m_swallowNextRelease = false;
    double m_timeColumnWidth = 0;
    bool m_publishQueued = false;
    QPointer<FocusedValues> m_published;
    // The host's; it may go first.
    QPointer<TranscriptPanelInteraction> m_interaction;
    TranscriptFindRow* m_find = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    static constexpr int kShownRangeLines = 3;
    QScrollArea* m_rangesScroll = nullptr;
    QWidget* m_ranges = nullptr;
    QVBoxLayout* m_rangesLayout = nullptr;
    QListView* m_list = nullptr;
    KeyedListModel<TranscriptListRow>* m_rows = nullptr;
    TranscriptRowDelegate* m_delegate = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_rowsProbe = nullptr;
    QWidget* m_header = nullptr;
    QFrame* m_headerDivider = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_noTranscript = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QWidget* m_untranscribed = nullptr;
    QMetaObject::Connection m_statusConnection;
    QToolButton* m_followToggle = nullptr;
    QToolButton* m_jump = nullptr;
    // The tints the header's symbols were last drawn in: the header refreshes
    // on every row change while playing, and drawing a symbol reads its file.
    std::optional<QRgb> m_followIconTint;
    std::optional<QRgb> m_jumpIconTint;
    QToolButton* m_exportMenu = nullptr;
    QWidget* m_panelProbe = nullptr;
    QWidget* m_followProbe = nullptr;
    QWidget* m_visibleProbe = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    // Our own reveals run: their scrolling never suspends following.
    bool m_ownScroll = false;
    bool m_listPlaced = false;  // the list was on screen at its last move
    bool m_visibilityQueued = false;
    bool m_firstAppearance = true;
    // The one store of this panel's export options, read when it is made.
    std::unique_ptr<TranscriptPanelActions> m_actions;
    bool m_optionsSeeded = false;
    std::unique_ptr<TranscriptSidebarClipExports> m_clipExportsAdapter;
    TranscriptSelectionActionsView* m_selectionActions = nullptr;
    TranscriptPlayMomentsButton* m_play = nullptr;
    std::vector<QMetaObject::Connection> m_exportConnections;
    QPointer<ClipExportService> m_watchedExports;
    // Made with the model, gone before it.
    std::unique_ptr<TranscriptPanelStack> m_stack;
    TranscriptPartialBannerView* m_banner = nullptr;
    QFrame* m_bannerDivider = nullptr;
    QFrame* m_selectionDivider = nullptr;
    SelectionActionBar* m_selectionBar = nullptr;
    std::optional<MomentEditRequest> m_editingMoment;
    QPointer<MomentRangeEditorPopover> m_editor;
    std::unique_ptr<UserTagMomentEditController> m_userTagEdits;
    QMetaObject::Connection m_tagMessageConnection;
};

}  // namespace tovrin
