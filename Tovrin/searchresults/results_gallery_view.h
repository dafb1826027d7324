#pragma once
// The results gallery: a large preview of the focused match (its video in
// place once a player is given, else its frame picture), its title, tags,
// folder and a Play or Open button, a divider, and a 118-px horizontal
// filmstrip of every match with "Exact"/"Related" titles or the unified
// groups' dividers and toggles.
//
//   auto* gallery = new ResultsGalleryView(actions, pictures);
//   gallery->present(inputs, displayed, preview.player());
//
// The view never makes, plays on its own or deletes the player. Main
// thread only.

#include "Tovrin/searchresults/model/unified_results.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMediaPlayer;
class QPushButton;
class QStackedWidget;

namespace tovrin {

class GalleryVideoPlayerView;
class MatchFrameThumbnails;
class MatchedTagLabels;
template <typename Item> class KeyedListModel;

struct ResultsGalleryActions {
    std::function<void(const std::string& id, Qt::KeyboardModifiers modifiers)> select;
    std::function<void(const SearchMatch& match)> open;
    std::function<void(SearchMatchType type)> toggleGroup;
    std::function<void(const SearchMatch& match, const QPoint& globalPos)> contextMenu;
};

class ResultsGalleryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "transcript-search.gallery";
    static constexpr char kFilmstripIdentifier[] = "transcript-search.gallery.filmstrip";
    static constexpr char kPreviewButtonIdentifier[] = "transcript-search.gallery.play-or-open";
    static constexpr char kPreviewPictureIdentifier[] = "transcript-search.gallery.picture";
    static constexpr int kFilmstripHeight = 118;

    ResultsGalleryView(ResultsGalleryActions actions, MatchFrameThumbnails* pictures, QWidget* parent = nullptr);
    ~ResultsGalleryView() override;

    // The strip from the inputs, the preview of the focused displayed match;
    // player: the focused video's, when made.
    void present(const UnifiedResultsInputs& in, const std::vector<SearchMatch>& displayed, QMediaPlayer* player);

    const std::optional<SearchMatch>& previewed() const { return m_previewed; }
    SearchGalleryMedia media() const { return m_media; }
    GalleryVideoPlayerView* videoView() const { return m_video; }
    QWidget* pictureView() const { return m_picture; }
    QPushButton* playButton() const { return m_button; }
    QLabel* titleLabel() const { return m_title; }
    QListView* filmstrip() const { return m_strip; }
    const std::vector<FilmstripEntry>& entries() const { return m_entries; }
    bool isSelected(const std::string& id) const { return m_selected.contains(id); }
    bool isFocused(const std::string& id) const { return m_focused == id; }
    MatchFrameThumbnails* pictures() const;

private:
    void presentPreview(const SearchMatch* match, QMediaPlayer* player);
    void presentToggles();
    void followFocus();

    ResultsGalleryActions m_actions;
    QPointer<MatchFrameThumbnails> m_pictures;
    QStackedWidget* m_media_pages;
    GalleryVideoPlayerView* m_video;
    QWidget* m_picture;
    QLabel* m_title;
    MatchedTagLabels* m_tags;
    QLabel* m_subtitle;
    QPushButton* m_button;
    QListView* m_strip;
    std::unique_ptr<KeyedListModel<FilmstripEntry>> m_model;
    std::vector<FilmstripEntry> m_entries;
    std::set<std::string> m_selected;
    std::optional<std::string> m_focused;
    std::optional<std::string> m_followed;
    std::optional<SearchMatch> m_previewed;
    SearchGalleryMedia m_media = SearchGalleryMedia::picture;
};

}  // namespace tovrin
