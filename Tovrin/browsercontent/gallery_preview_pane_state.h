#pragma once
// The gallery preview pane's own state: made once per pane and kept while
// the pane stays in place, so a new selection changes only the item shown.
// The still image is written by the image load; the player, its
// diagnostics, the playback position, the transcript's interaction, the
// time observer and the tagged ranges serve the video preview.
//
//   GalleryPreviewPaneState state;
//   connect(&state, &ObservableObject::changed, pane, [pane](PropertyId) { pane->refresh(); });
//   state.setPaneWidth(812);     // equal values are stored quietly
//
// Main thread only.

#include "Tovrin/observation/property.h"
#include "Tovrin/tags/viewer_tag_range.h"

#include <QImage>
#include <QMetaObject>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class MediaFilePlayer;
class PlayerItemDiagnostics;

// The embedded transcript's selection and keyboard focus, kept across
// selections of the pane.
struct GalleryTranscriptInteraction {
    std::set<std::string> selectedRowIDs;
    std::optional<std::string> anchorRowID;
    bool hasKeyboardFocus = false;
    friend bool operator==(const GalleryTranscriptInteraction&, const GalleryTranscriptInteraction&) = default;
};

// Images compare by identity (QImage::cacheKey), never pixel by pixel.
struct SameImage {
    bool operator()(const std::optional<QImage>& a, const std::optional<QImage>& b) const {
        return a.has_value() == b.has_value() && (!a || a->cacheKey() == b->cacheKey());
    }
};

class GalleryPreviewPaneState final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        previewImageKey = 1,
        playerKey,
        playerDiagnosticsKey,
        currentTimeKey,
        transcriptInteractionKey,
        timeObserverKey,
        paneWidthKey,
        previewTagRangesKey,
    };

    explicit GalleryPreviewPaneState(QObject* parent = nullptr);
    ~GalleryPreviewPaneState() override;

    // The still image of an image or document; none while there is none.
    const std::optional<QImage>& previewImage() const { return m_previewImage.get(); }
    void setPreviewImage(std::optional<QImage> image) { m_previewImage.set(std::move(image)); }

    const std::shared_ptr<MediaFilePlayer>& player() const { return m_player.get(); }
    void setPlayer(std::shared_ptr<MediaFilePlayer> player) { m_player.set(std::move(player)); }
    const std::shared_ptr<PlayerItemDiagnostics>& playerDiagnostics() const { return m_playerDiagnostics.get(); }
    void setPlayerDiagnostics(std::shared_ptr<PlayerItemDiagnostics> diagnostics) {
        m_playerDiagnostics.set(std::move(diagnostics));
    }

    // Seconds; handed to the transcript.
    double currentTime() const { return m_currentTime.get(); }
    void setCurrentTime(double seconds) { m_currentTime.set(seconds); }

    const GalleryTranscriptInteraction& transcriptInteraction() const { return m_transcriptInteraction.get(); }
    void setTranscriptInteraction(GalleryTranscriptInteraction interaction) {
        m_transcriptInteraction.set(std::move(interaction));
    }

    // The player's periodic observer; none while nothing observes.
    const std::shared_ptr<QMetaObject::Connection>& timeObserver() const { return m_timeObserver.get(); }
    void setTimeObserver(std::shared_ptr<QMetaObject::Connection> observer) { m_timeObserver.set(std::move(observer)); }

    // The pane's last measured width in points; 0 until measured.
    double paneWidth() const { return m_paneWidth.get(); }
    void setPaneWidth(double width) { m_paneWidth.set(width); }

    const std::vector<ViewerTagRange>& previewTagRanges() const { return m_previewTagRanges.get(); }
    void setPreviewTagRanges(std::vector<ViewerTagRange> ranges) { m_previewTagRanges.set(std::move(ranges)); }

private:
    Property<std::optional<QImage>, SameImage> m_previewImage{*this, previewImageKey};
    Property<std::shared_ptr<MediaFilePlayer>> m_player{*this, playerKey};
    Property<std::shared_ptr<PlayerItemDiagnostics>> m_playerDiagnostics{*this, playerDiagnosticsKey};
    Property<double> m_currentTime{*this, currentTimeKey, 0};
    Property<GalleryTranscriptInteraction> m_transcriptInteraction{*this, transcriptInteractionKey};
    Property<std::shared_ptr<QMetaObject::Connection>> m_timeObserver{*this, timeObserverKey};
    Property<double> m_paneWidth{*this, paneWidthKey, 0};
    Property<std::vector<ViewerTagRange>> m_previewTagRanges{*this, previewTagRangesKey};
};

}  // namespace tovrin
