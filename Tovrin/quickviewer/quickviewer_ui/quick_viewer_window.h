#pragma once
// One quick viewer window: a top-level widget identified by the request it
// was opened for. On its first show it claims that request and builds its
// session (else it shows "Open Request Unavailable"); then a header with
// Previous and Next through every file opened this run, "n of m", the
// file's name and kind, Transcript, Show in File Manager and Done; under it
// the content area and, when shown, the transcript panel. Closing gives the
// request, the host entry and the session back. With an application the
// picture, video and audio surfaces have the tag menu, the tag sheet opened
// for this window shows here, and the lane shows the shown file's Moments.
//
//   auto* window = new QuickViewerWindow(options, requestID);   // deletes itself when closed
//   window->show();
//
// Escape closes the document find bar first, then the window; Previous and
// Next Opened File step on the table's keys (Alt+Left / Alt+Right) and on
// Ctrl+[ / Ctrl+]. Main thread only.

#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/quickviewer/quick_viewer_presentation.h"
#include "Tovrin/quickviewer/quick_viewer_scene_root.h"
#include "Tovrin/quickviewer/quick_viewer_viewers.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_panes.h"
#include "Tovrin/tags/tags_ui/tag_range_menu_items.h"
#include "Tovrin/tags/tags_ui/user_tag_sheet.h"
#include "Tovrin/tags/viewer_tag_range.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QToolButton;

namespace tovrin {

class AppStateAreas;
class ContentUnavailableView;
class ElidingLabel;
class EscapeMonitorHostView;
class Probe;
class QuickViewerTranscriptPanel;
class QuickViewerTransport;
class ViewerCloudRetrievalOverlay;
class ZoomableVideoPlayerView;

class QuickViewerWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kWindowIdentifier[] = "quick-viewer";
    static constexpr char kVideoOpenStatusProbe[] = "viewer.video.open-status";
    // UI testing: the session's position ("1 of 1" too), for runners outside the process.
    static constexpr char kPositionProbe[] = "quick-viewer.position";
    static constexpr int kDefaultWidth = 960;
    static constexpr int kDefaultHeight = 640;
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 420;

    struct Options {
        ExternalOpenRouter* router = nullptr;
        std::shared_ptr<QuickViewerHistory> history;
        // The application, when there is one: recents, playback bookkeeping,
        // the tag lane; every use tolerates its absence.
        AppStateAreas* appState = nullptr;
        // The window's own viewers, made once per claim.
        std::function<std::shared_ptr<QuickViewerOwnedViewers>()> makeViewers;
        // The session's services around those viewers.
        std::function<QuickViewerServices(std::shared_ptr<QuickViewerViewers>)> makeServices;
        QuickViewerDocumentParts documentParts;
        // Show in File Manager, and an external web link; errors are dropped.
        std::function<void(const QUrl& url)> reveal;
        std::function<void(const QUrl& url)> openExternally;
        // The UI-testing run mode's probes.
        bool isUITesting = false;
    };

    QuickViewerWindow(Options options, std::optional<QUuid> requestID, QWidget* parent = nullptr);
    ~QuickViewerWindow() override;

    const std::optional<QUuid>& requestID() const { return m_root->requestID(); }
    QuickViewerSceneRoot& root() const { return *m_root; }
    QuickViewerSession* session() const { return m_root->session(); }
    const std::shared_ptr<QuickViewerOwnedViewers>& viewers() const { return m_viewers; }
    // Runs the claim now (the first show does it otherwise).
    void claimNow();

    QuickViewerContentState contentState() const { return m_contentState; }
    const QuickViewerDocumentFields& documentFields() const { return m_fields; }
    DocumentFindActions findActions();
    ContentUnavailableView* unavailableView() const { return m_requestUnavailable; }
    ContentUnavailableView* contentMessage() const { return m_message; }
    QuickViewerTransport* transport() const { return m_transport; }
    QuickViewerTranscriptPanel* transcriptPanel() const { return m_panel; }
    QuickViewerDocumentPane* documentPane() const { return m_documentPane; }
    QuickViewerImagePane* imagePane() const { return m_imagePane; }
    ZoomableVideoPlayerView* videoView() const { return m_videoView; }
    QShortcut* previousShortcut() const { return m_previousShortcut; }
    QShortcut* nextShortcut() const { return m_nextShortcut; }
    EscapeMonitorHostView* escapeMonitor() const { return m_escape; }
    QWidget* videoSurface() const { return m_videoSurface; }
    ViewerCloudRetrievalOverlay* retrievalOverlay() const { return m_cloud; }
    QuickViewerAudioSurface* audioSurface() const { return m_audioSurface; }

    // The request id as the tag sheet's and the playback's host; none without one.
    std::optional<Uuid> hostID() const;
    // This file's Moments for the transport's lane, read from the tag store
    // for a video or audio file; empty otherwise and until read.
    const std::vector<ViewerTagRange>& quickTagRanges() const { return m_quickTagRanges; }
    // The tag rows of the image, video and audio surfaces' context menu for
    // the selected file; none without an application, tag store or request id.
    std::vector<TagRangeMenuItem> tagMenuItems();
    // Those rows as a menu (empty without rows); the caller owns it.
    QMenu* makeTagMenu(QWidget* parent);
    // The tag sheet shown in this window while the tag controller presents for it.
    UserTagSheet* tagSheet() const { return m_tagSheet; }
    // What a clicked document link does (its decision is quickViewerLinkDecision).
    void activateLink(const QUrl& link, const std::filesystem::path& document);
    // The Escape monitor's handler: true when it closed the find bar.
    bool handleEscape();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildHeader(QWidget* header);
    void buildContent();
    void syncSoon();
    void sync();
    void syncHeader();
    void syncContent();
    void selectedURLChanged();
    void startPDFCheck(const std::filesystem::path& url);
    void followPlayback();
    // Previous (-1) or Next (+1) Opened File, when the session has one there.
    void stepOpenedFile(int direction);
    void refreshTagRanges();
    void syncTagSheet();
    void showTagMenu(QWidget* surface, const QPoint& position);

    Options m_options;
    std::unique_ptr<QuickViewerSceneRoot> m_root;
    std::shared_ptr<QuickViewerOwnedViewers> m_viewers;
    bool m_didShow = false;
    bool m_syncScheduled = false;
    QuickViewerContentState m_contentState = QuickViewerContentState::closed;
    QuickViewerDocumentFields m_fields;
    std::optional<std::optional<std::filesystem::path>> m_lastSelectedURL;
    std::uint64_t m_pdfCheckGeneration = 0;
    bool m_lastVideoPlaying = false;
    bool m_lastAudioPlaying = false;
    std::vector<ViewerTagRange> m_quickTagRanges;
    std::optional<std::filesystem::path> m_quickTagRangesURL;  // the file they were read for
    std::stop_source m_tagRangesStop;
    QPointer<UserTagSheet> m_tagSheet;

    QStackedWidget* m_outer;
    ContentUnavailableView* m_requestUnavailable;
    QWidget* m_viewerPage = nullptr;
    EscapeMonitorHostView* m_escape = nullptr;
    // Header
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QFrame* m_navigationDivider = nullptr;
    QLabel* m_kindSymbol = nullptr;
    ElidingLabel* m_title = nullptr;
    QLabel* m_position = nullptr;
    QToolButton* m_transcriptButton = nullptr;
    QToolButton* m_revealButton = nullptr;
    QPushButton* m_done = nullptr;
    QShortcut* m_previousShortcut = nullptr;
    QShortcut* m_nextShortcut = nullptr;
    // Content
    QStackedWidget* m_content = nullptr;
    QWidget* m_empty = nullptr;
    ContentUnavailableView* m_message = nullptr;
    ViewerCloudRetrievalOverlay* m_cloud = nullptr;
    QuickViewerImagePane* m_imagePane = nullptr;
    QWidget* m_videoSurface = nullptr;
    ZoomableVideoPlayerView* m_videoView = nullptr;
    QWidget* m_videoLoading = nullptr;
    Probe* m_openStatus = nullptr;
    Probe* m_positionProbe = nullptr;
    QuickViewerAudioSurface* m_audioSurface = nullptr;
    QuickViewerDocumentPane* m_documentPane = nullptr;
    QFrame* m_transportDivider = nullptr;
    QuickViewerTransport* m_transport = nullptr;
    QFrame* m_panelDivider = nullptr;
    QuickViewerTranscriptPanel* m_panel = nullptr;
};

}  // namespace tovrin
