/*
 * Keeps a video frame and a transcript sidebar in step with one item, the pane width, a window
 * setting and the host's visibility. The setters and the window setting lead to refresh(), which
 * recomputes the frame's ratio and whether the sidebar shows, and configureSidebar() then hands
 * the sidebar a complete new set of parameters. Player and playback time take a shorter path, from
 * the controller's changed signal straight to the two views. The host's Show and Hide events,
 * caught by an event filter, start and stop playback and tag loading.
 */
#include "Tovrin/browserui/gallery_video_preview.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/uikit/focused_values.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/transcriptviews/transcript_sidebar_wiring.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace tovrin {

GalleryVideoFrame::GalleryVideoFrame(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
    m_content->setParent(this);
    setMinimumSize(160, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The negated test also catches NaN, which fails every comparison. A refused value leaves the last
// good ratio in place, so m_ratio stays positive and finite and contentRect() can divide by it.
void GalleryVideoFrame::setAspectRatio(double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio) || ratio == m_ratio) return;
    m_ratio = ratio;
    place();
}

// Tries the full width first and falls back to the full height when that is too tall. With ratio
// 2, a 400x300 frame gives 400x200 at (0, 50); a 400x100 frame would need height 200, so it
// becomes 200x100 at (100, 0).
QRect GalleryVideoFrame::contentRect() const {
    const double w = width(), h = height();
    if (w <= 0 || h <= 0) return {};
    double cw = w, ch = w / m_ratio;
    if (ch > h) {
        ch = h;
        cw = h * m_ratio;
    }
    // Rounding can reach zero: width 160 at ratio 1000 gives a height of 0.16, so the result is an
    // empty rectangle and place() leaves the mask alone.
    const int iw = int(std::lround(cw)), ih = int(std::lround(ch));
    return {(width() - iw) / 2, (height() - ih) / 2, iw, ih};
}

void GalleryVideoFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// The mask is in the content's own coordinates and has a fixed size, so it must be rebuilt
// whenever the size or the ratio changes; an old one would clip a grown video.
void GalleryVideoFrame::place() {
    const QRect rect = contentRect();
    m_content->setGeometry(rect);
    if (rect.isEmpty()) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, rect.width(), rect.height()), kGalleryVideoCornerRadius,
                        kGalleryVideoCornerRadius);
    m_content->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Members are initialised in the header's order, not this list's, and m_frame takes m_playerView
// as its content, so m_playerView has to stay declared before it.
GalleryVideoPresenter::GalleryVideoPresenter(AppStateAreas& state, GalleryVideoActions& actions, QWidget* host)
    : QObject(host),
      m_state(state),
      m_actions(actions),
      m_host(host),
      m_controller(new GalleryVideoController(this)),
      m_interaction(new TranscriptPanelInteraction(this)),
      m_tagRanges(std::make_unique<GalleryTagRanges>(GalleryTagRanges::loaderOf(state.services().userTags()))),
      m_playerView(new GalleryVideoPlayerView),
      m_frame(new GalleryVideoFrame(m_playerView, host)),
      m_sidebar(new TranscriptSidebarView(host)) {
    setAutomationIdentifier(m_frame, kGalleryVideoID);
    m_sidebar->hide();
    m_sidebar->setAttribute(Qt::WA_StyledBackground, true);
    m_host->installEventFilter(this);

    m_playerView->onSingleClick = [this] { m_controller->togglePlayback(); };
    m_playerView->onDoubleClick = [this] { m_actions.activate(); };
    // The host may already have deleted the views, hence the checks on the guarded pointers.
    connect(m_controller, &GalleryVideoController::changed, this, [this] {
        if (m_playerView) m_playerView->setPlayer(m_controller->player());
        if (m_sidebar) m_sidebar->setCurrentTime(m_controller->currentTime());
    });
    m_tagRanges->onChanged = [this] { configureSidebar(); };
    connect(&m_state.window(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == WindowProperty::transcriptSidebarVisibility) refresh();
    });
    connect(&m_state.services().userTags(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id != UserTagController::stateKey) return;
        // A later turn, as a task of its own; running loads are left alone.
        QMetaObject::invokeMethod(this, [this] { m_tagRanges->reload(); }, Qt::QueuedConnection);
    });
    m_keys = new ViewerKeyHandling(m_host, [this](const QKeyEvent& event) { return handleKeyDown(event); });
    refresh();
}

// The order matters: first the tag callback is cut, so no late load calls configureSidebar(), then
// playback stops while the views still exist, and the views go last. A view the host deleted
// earlier has a null pointer here, and deleting null does nothing.
GalleryVideoPresenter::~GalleryVideoPresenter() {
    m_tagRanges->onChanged = nullptr;
    m_controller->stopPlayback();
    // Their callbacks point here.
    delete m_sidebar;
    // Takes the player view with it, as the frame is its parent.
    delete m_frame;
}

// Both old paths are read before m_item is overwritten. A new path reloads the tags, and a new
// video path prepares a player, but under a hidden host that waits for the Show event. An item
// with the same path and, say, a newly known pixel size goes through refresh() alone, so playback
// isn't restarted.
void GalleryVideoPresenter::setItem(const std::optional<FileItem>& item) {
    const std::optional<std::filesystem::path> before = galleryVideoURL(m_item);
    const std::optional<std::filesystem::path> beforeURL = m_item ? std::optional(m_item->url) : std::nullopt;
    m_item = item;
    const std::optional<std::filesystem::path> url = m_item ? std::optional(m_item->url) : std::nullopt;
    if (url != beforeURL) m_tagRanges->setItem(url);
    if (galleryVideoURL(m_item) != before && m_host->isVisible()) prepare();
    refresh();
}

void GalleryVideoPresenter::setPaneWidth(double width) {
    if (width == m_paneWidth) return;
    m_paneWidth = width;
    refresh();
}

bool GalleryVideoPresenter::showsTranscriptSidebar() const {
    return showsGalleryTranscriptSidebar(m_paneWidth, m_state.window().transcriptSidebarVisibility(), m_item);
}

void GalleryVideoPresenter::prepare() { m_controller->preparePlayer(galleryVideoURL(m_item)); }

// The sidebar gets its width and parameters before it becomes visible, so it doesn't appear with
// the previous item's transcript.
void GalleryVideoPresenter::refresh() {
    if (m_frame) m_frame->setAspectRatio(galleryVideoAspectRatio(m_item ? m_item->pixelSize : std::nullopt));
    if (!m_sidebar) return;
    const bool beside = showsTranscriptSidebar();
    if (beside) {
        m_sidebar->setFixedWidth(int(std::lround(transcriptSidebarWidth())));
        configureSidebar();
    }
    m_sidebar->setVisible(beside);
}

void GalleryVideoPresenter::setFocusedValues(FocusedValues* focused) {
    if (focused == m_focused) return;
    m_focused = focused;
    configureSidebar();
}

// Does nothing while the sidebar is not due to show. Tags or focused values that change in the
// meantime aren't lost, because refresh() calls this again when the sidebar returns.
void GalleryVideoPresenter::configureSidebar() {
    if (!m_sidebar || !showsTranscriptSidebar()) return;
    const std::optional<FileItem> item = m_item;
    TranscriptSidebarFeed feed;
    feed.interaction = m_interaction;
    feed.mediaURL = item ? std::optional(item->url) : std::nullopt;
    feed.currentTime = m_controller->currentTime();
    feed.onSeek = [this](double seconds) { m_controller->seek(seconds); };
    feed.isFloating = false;
    feed.tagRanges = m_tagRanges->ranges();
    feed.focusedValues = m_focused;
    // The pane's own item, which is the one it plays.
    feed.retryItem = item;
    // A missing, infinite or NaN duration becomes 0, and so does a negative one: -3 gives 0, while
    // 12.5 stays 12.5.
    feed.duration = item && item->durationSeconds && std::isfinite(*item->durationSeconds)
                        ? std::max(*item->durationSeconds, 0.0)
                        : 0;
    m_sidebar->setParameters(transcriptSidebarParameters(m_state, m_actions, std::move(feed)));
}

void GalleryVideoPresenter::hideTranscriptSidebar() { m_actions.hideTranscriptSidebar(); }

// The callback dereferences command, so galleryKeyOutcome may call it only when its second
// argument is true. A requested seek is carried out whether or not the key counts as consumed.
KeyDisposition GalleryVideoPresenter::handleKeyDown(const QKeyEvent& event) {
    const std::optional<TranscriptKeyCommand> command = transcriptKeyCommand(event);
    const GalleryKeyOutcome outcome =
        galleryKeyOutcome(m_interaction->isKeyboardFocused(), command.has_value(), m_controller->player() != nullptr,
                          [&] { return m_interaction->perform(*command); });
    if (outcome.seekSeconds) m_controller->seek(*outcome.seekSeconds);
    return outcome.consumed ? KeyDisposition::consume : KeyDisposition::passOn;
}

// Watches without intercepting: the base call returns false, so the host still handles its events.
// Show prepares a player only if there is none and the item has a video, but reloads the tags each
// time, since Hide cancels their loading.
bool GalleryVideoPresenter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_host) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Show) {
        if (!m_controller->player() && galleryVideoURL(m_item)) prepare();
        m_tagRanges->reload();
    }
    if (event->type() == QEvent::Hide) {
        m_controller->stopPlayback();
        m_tagRanges->cancel();
    }
    return QObject::eventFilter(watched, event);
}

GalleryVideoPreview::GalleryVideoPreview(AppStateAreas& state, GalleryVideoActions& actions, QWidget* parent)
    : QWidget(parent), m_presenter(new GalleryVideoPresenter(state, actions, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The stretch of 1 gives the frame all spare width beside the fixed-width sidebar. A hidden
    // sidebar takes no room in the row, nor does its spacing.
    row->addWidget(m_presenter->frame(), 1);
    row->addWidget(m_presenter->sidebar());
}

}  // namespace tovrin
