#pragma once
// The gallery pane's video slot: the selected video playing in place in a
// frame of its aspect ratio with rounded corners, and beside it, when the
// pane is wide enough and the setting says shown, the transcript sidebar
// following playback. A click plays or pauses, a double click opens the
// video viewer, a chosen line seeks and plays, and transcript keys work
// while the transcript list has focus. The item's tagged ranges are loaded
// for the sidebar and reloaded on every change of the tags.
//
//   AppStateGalleryVideoActions actions(state);
//   auto* video = new GalleryVideoPreview(state, actions, pane);
//   video->setItem(state.selectedItem());
//   video->setPaneWidth(pane->width());
//
// Hidden, it stops playback; shown again it prepares a fresh player.
// GUI thread.

#include "Tovrin/browsercontent/gallery_video.h"
#include "Tovrin/browserui/gallery_video_controller.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/viewer_key_handling.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QKeyEvent;

namespace tovrin {

class AppStateAreas;
class FocusedValues;
class TranscriptPanelInteraction;

inline constexpr char kGalleryVideoID[] = "browser.gallery.video";

// Holds one child at the largest size of the ratio that fits, centred, its
// corners rounded.
class GalleryVideoFrame final : public QWidget {
public:
    explicit GalleryVideoFrame(QWidget* content, QWidget* parent = nullptr);
    void setAspectRatio(double ratio);
    double aspectRatio() const { return m_ratio; }
    QRect contentRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* m_content;
    double m_ratio = kGalleryDefaultAspectRatio;
};

// The video of a pane that shows it in two slots: the frame (the media
// area) and the sidebar (after the preview column). It follows the host's
// visibility: hidden, it stops playback and key handling; shown, it
// prepares a fresh player.
class GalleryVideoPresenter final : public QObject {
public:
    GalleryVideoPresenter(AppStateAreas& state, GalleryVideoActions& actions, QWidget* host);
    ~GalleryVideoPresenter() override;

    void setItem(const std::optional<FileItem>& item);
    void setPaneWidth(double width);

    // The key handler while the host is shown.
    KeyDisposition handleKeyDown(const QKeyEvent& event);
    void hideTranscriptSidebar();
    // The application's focused values: the menu bar's Find, Next and Previous
    // Match and tag commands reach the sidebar while its list has the focus.
    void setFocusedValues(FocusedValues* focused);

    bool showsTranscriptSidebar() const;
    double transcriptSidebarWidth() const { return galleryTranscriptSidebarWidth(m_paneWidth); }

    GalleryVideoController& controller() const { return *m_controller; }
    GalleryVideoPlayerView* playerView() const { return m_playerView; }
    GalleryVideoFrame* frame() const { return m_frame; }
    TranscriptSidebarView* sidebar() const { return m_sidebar; }
    TranscriptPanelInteraction& interaction() const { return *m_interaction; }
    const GalleryTagRanges& tagRanges() const { return *m_tagRanges; }
    ViewerKeyHandling& keyHandling() const { return *m_keys; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void configureSidebar();
    void prepare();

    AppStateAreas& m_state;
    GalleryVideoActions& m_actions;
    QWidget* m_host;
    std::optional<FileItem> m_item;
    double m_paneWidth = 0;
    GalleryVideoController* m_controller;
    TranscriptPanelInteraction* m_interaction;
    std::unique_ptr<GalleryTagRanges> m_tagRanges;
    QPointer<GalleryVideoPlayerView> m_playerView;
    // Placed by the host, which may delete them first.
    QPointer<GalleryVideoFrame> m_frame;
    QPointer<TranscriptSidebarView> m_sidebar;
    ViewerKeyHandling* m_keys;
    QPointer<FocusedValues> m_focused;
};

// The two slots in one row, for tools, tests and hosts without slots.
class GalleryVideoPreview final : public QWidget {
public:
    GalleryVideoPreview(AppStateAreas& state, GalleryVideoActions& actions, QWidget* parent = nullptr);

    void setItem(const std::optional<FileItem>& item) { m_presenter->setItem(item); }
    void setPaneWidth(double width) { m_presenter->setPaneWidth(width); }
    void setFocusedValues(FocusedValues* focused) { m_presenter->setFocusedValues(focused); }
    GalleryVideoPresenter& presenter() const { return *m_presenter; }

    bool showsTranscriptSidebar() const { return m_presenter->showsTranscriptSidebar(); }
    double transcriptSidebarWidth() const { return m_presenter->transcriptSidebarWidth(); }
    GalleryVideoController& controller() const { return m_presenter->controller(); }
    GalleryVideoPlayerView* playerView() const { return m_presenter->playerView(); }
    GalleryVideoFrame* frame() const { return m_presenter->frame(); }
    TranscriptSidebarView* sidebar() const { return m_presenter->sidebar(); }
    TranscriptPanelInteraction& interaction() const { return m_presenter->interaction(); }
    ViewerKeyHandling& keyHandling() const { return m_presenter->keyHandling(); }

private:
    GalleryVideoPresenter* m_presenter;
};

}  // namespace tovrin
