#pragma once
// The Moment gallery: a large preview of one Moment (the detail, wide from
// 620 points of the pane's width after its 12 points of padding, narrow
// below), a divider, and a 142-point strip of every displayed Moment, each
// source of several Moments introduced by a header cell (collapsed sources
// keep their cells here). The previewed Moment is the focused one when it
// is displayed, else the first displayed. A video Moment with a reachable
// source gets the one gallery player, made on appearance and whenever the
// previewed Moment changes (not the focus: a source search that hides the
// focus changes the preview), and released when the gallery hides.
//
//   auto* gallery = new MomentGalleryView(actions, &frames, &files);
//   gallery->present({&results, selected, focused, unreachable, mode == BrowserMode::gallery});
//
// Main thread only.

#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_player.h"
#include "Tovrin/momentwatch/results/momentwatch_results.h"

#include <QListView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

namespace tovrin {

class MatchFrameThumbnailService;
class MomentDetailView;
class MomentGalleryStrip;
class ThumbnailService;
template <typename Item> class KeyedListModel;

struct MomentGalleryInputs {
    std::vector<MomentWatchPresentation::ResultSection> sections;  // the filtered sections
    std::unordered_set<MomentMatchID> selected;
    std::optional<MomentMatchID> focused;
    std::set<std::string> unreachable;
    bool galleryMode = true;
};

struct MomentGalleryActions {
    std::function<void(const MomentMatch&, Qt::KeyboardModifiers)> click;
    std::function<void(const MomentMatch&)> open;
    std::function<void(const MomentMatch&, const QPoint& global)> menu;
    std::function<void(const std::string& mediaPath)> revealSource;
};

// The Moments of the sections in display order.
std::vector<MomentMatch> displayedMatches(const std::vector<MomentWatchPresentation::ResultSection>& sections);
// The focused Moment when displayed, else the first displayed; none for none.
std::optional<MomentMatch> galleryPreviewMoment(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                                                const std::optional<MomentMatchID>& focused);
// "<file name>, <n> Moments", the plural also for one.
QString galleryStripSourceLabel(const MomentWatchSourceGroup& group);
// A strip item's key in its model: "header:" and the path, or the Moment's row key.
QString galleryStripItemKey(const GalleryStripItem& item);

class MomentGalleryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "moment-watch.surface.gallery";
    static constexpr char kStripIdentifier[] = "moment-watch.gallery.strip";
    static constexpr int kStripHeight = 142;
    static constexpr int kCellWidth = 132;
    static constexpr QSize kCellTileSize{132, 74};
    static constexpr int kHeaderWidth = 72;
    static constexpr int kPreviewPadding = 12;
    // The strip outline of a focused cell, and of a selected one that is not.
    static constexpr double kFocusedOutlineOpacity = 1.0;
    static constexpr double kSelectedOutlineOpacity = 0.6;

    MomentGalleryView(MomentGalleryActions actions, MatchFrameThumbnailService* frames, ThumbnailService* files,
                      QWidget* parent = nullptr);
    ~MomentGalleryView() override;

    void present(MomentGalleryInputs inputs);
    // The strip's frames and the preview still's services (none: symbols).
    void setThumbnails(MatchFrameThumbnailService* frames, ThumbnailService* files);

    const std::optional<MomentMatch>& previewed() const { return m_previewed; }
    MomentDetailView* detail() const { return m_detail; }
    QListView* strip() const;
    KeyedListModel<GalleryStripItem>* stripItems() const;
    MomentGalleryPlayer& player() { return m_player; }
    QModelIndex indexOfMoment(const MomentMatchID& id) const;
    bool isSelected(const MomentMatchID& id) const { return m_inputs.selected.contains(id); }
    bool isFocused(const MomentMatchID& id) const { return m_inputs.focused == id; }
    // Centres the focused Moment's cell in the strip.
    void followFocus();
    // The strip cell's outline: none, or its opacity (focused 1, selected 0.6).
    std::optional<double> outlineOpacity(const MomentMatchID& id) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshPlayer();
    void presentDetail();
    void layOutPreview();

    MomentGalleryActions m_actions;
    MomentGalleryInputs m_inputs;
    std::optional<MomentMatch> m_previewed;
    // The preview the player was last refreshed for; a change refreshes it.
    std::optional<std::optional<MomentMatchID>> m_refreshedFor;
    MomentGalleryPlayer m_player;
    QWidget* m_pane;
    MomentDetailView* m_detail;
    MomentGalleryStrip* m_strip;
};

}  // namespace tovrin
