#pragma once
// The rules of the gallery's in-place video: which item plays, whether the
// transcript sits beside it and how wide, the picture's aspect ratio, what a
// tagged range's menu action runs, what a key press does while the
// transcript has focus, and the two pieces of pane state that late answers
// must not overwrite: the playback time of the current player and the
// tagged ranges of the current item.
//
//   if (auto url = galleryVideoURL(item)) controller.preparePlayer(url);
//   bool beside = showsGalleryTranscriptSidebar(width, state.transcriptSidebarVisibility(), item);
//   performGalleryRangeAction(actions, action, media, intervals);
//
// QtCore only; GUI thread for the stateful classes.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "Tovrin/viewerchrome/transcript_sidebar_actions.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr double kGallerySidebarMinimumPaneWidth = 620;
inline constexpr double kGallerySidebarUnmeasuredWidth = 300;
inline constexpr double kGallerySidebarMinimumWidth = 200;
inline constexpr double kGallerySidebarMaximumWidth = 300;
inline constexpr double kGallerySidebarWidthFraction = 0.45;
inline constexpr double kGalleryDefaultAspectRatio = 16.0 / 9.0;
inline constexpr int kGalleryTimeObserverIntervalMs = 250;
inline constexpr double kGalleryVideoCornerRadius = 14;

// The item's file when it is a video; none otherwise.
std::optional<std::filesystem::path> galleryVideoURL(const std::optional<FileItem>& item);
// From a measured pane width of 620 with the setting shown and a video.
bool showsGalleryTranscriptSidebar(double paneWidth, TranscriptSidebarVisibility visibility,
                                   const std::optional<FileItem>& item);
// 300 while unmeasured (width not above 0); else 0.45 of the width within 200...300.
double galleryTranscriptSidebarWidth(double paneWidth);
// Width over height when both are at least 1; 16:9 otherwise.
double galleryVideoAspectRatio(const std::optional<PixelSize>& size);

// What the pane's video and its transcript run in the application: the
// transcript sidebar's actions and opening the video. One production form
// over AppStateAreas; tests and tools record the calls.
class GalleryVideoActions : public TranscriptSidebarActions {
public:
    virtual void activate() = 0;
};

class AppStateGalleryVideoActions final : public GalleryVideoActions {
public:
    explicit AppStateGalleryVideoActions(AppStateAreas& state) : m_state(state), m_sidebar(state) {}
    void closeTagSheet() override { m_sidebar.closeTagSheet(); }
    void showMomentsForTag(const Uuid& tagID, const std::filesystem::path& media) override {
        m_sidebar.showMomentsForTag(tagID, media);
    }
    void seekMedia(const std::filesystem::path& media, double seconds) override { m_sidebar.seekMedia(media, seconds); }
    void exportTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override {
        m_sidebar.exportTagRanges(media, ranges);
    }
    void mergeTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override {
        m_sidebar.mergeTagRanges(media, ranges);
    }
    void presentTagSheet(std::vector<UserTagSelection> selections) override {
        m_sidebar.presentTagSheet(std::move(selections));
    }
    void exportTranscript(const std::filesystem::path& media, TranscriptExportFormat format,
                          const std::optional<std::string>& query) override {
        m_sidebar.exportTranscript(media, format, query);
    }
    void transcribeItem(const FileItem& item) override { m_sidebar.transcribeItem(item); }
    void requestMerge(const ClipExportRequest& request) override { m_sidebar.requestMerge(request); }
    void hideTranscriptSidebar() override { m_sidebar.hideTranscriptSidebar(); }
    void activate() override;

private:
    AppStateAreas& m_state;
    AppStateTranscriptSidebarActions m_sidebar;
};

// Records each call as a line ("seekMedia /a.mov 1.5") and passes it on to
// the inner actions when there are any (tools show what a pane asked for).
class RecordingGalleryVideoActions final : public GalleryVideoActions {
public:
    explicit RecordingGalleryVideoActions(GalleryVideoActions* inner = nullptr) : m_inner(inner) {}
    const std::vector<std::string>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

    void closeTagSheet() override;
    void showMomentsForTag(const Uuid& tagID, const std::filesystem::path& media) override;
    void seekMedia(const std::filesystem::path& media, double seconds) override;
    void exportTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void mergeTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void presentTagSheet(std::vector<UserTagSelection> selections) override;
    void exportTranscript(const std::filesystem::path& media, TranscriptExportFormat format,
                          const std::optional<std::string>& query) override;
    void transcribeItem(const FileItem& item) override;
    void requestMerge(const ClipExportRequest& request) override;
    void hideTranscriptSidebar() override;
    void activate() override;

private:
    std::vector<std::string> m_calls;
    GalleryVideoActions* m_inner;
};

// The transcript sidebar's own rules, as the gallery names them.
inline std::vector<UserTagSelection> galleryTagSheetSelections(const std::filesystem::path& media,
                                                               const std::vector<MomentInterval>& intervals) {
    return transcriptTagSheetSelections(media, intervals);
}
inline void performGalleryRangeAction(GalleryVideoActions& actions, const TaggedRangeAction& action,
                                      const std::filesystem::path& media, const std::vector<MomentInterval>& intervals) {
    performTranscriptRangeAction(actions, action, media, intervals);
}

// What a key press does in the pane: it passes on unless the transcript has
// keyboard focus and the press is a transcript command; a consumed command
// runs (perform) and the player seeks to the time it answers, if any.
struct GalleryKeyOutcome {
    bool consumed = false;
    std::optional<double> seekSeconds;
    friend bool operator==(const GalleryKeyOutcome&, const GalleryKeyOutcome&) = default;
};
GalleryKeyOutcome galleryKeyOutcome(bool transcriptFocused, bool isTranscriptCommand, bool hasPlayer,
                                    const std::function<std::optional<double>()>& perform);

// The pane's playback time. Each player gets a generation; a time report
// applies only while its generation is the current player's, so a report
// queued by a player that has since been replaced cannot move the new
// video's time. Non-finite and negative times are ignored.
class GalleryPlaybackTime {
public:
    std::function<void()> onChanged;

    // A new player: time 0; answers its generation.
    std::uint64_t beginPlayer();
    // No player: time 0, no generation current.
    void endPlayer();
    // Whether it applied.
    bool report(std::uint64_t generation, double seconds);
    // A seek of the current player: applies at once.
    void seek(double seconds);

    double currentTime() const { return m_currentTime; }
    std::optional<std::uint64_t> currentGeneration() const { return m_current; }

private:
    void set(double seconds);
    double m_currentTime = 0;
    std::uint64_t m_lastGeneration = 0;
    std::optional<std::uint64_t> m_current;
};

// The tagged ranges of the pane's item. Every load has a generation; its
// answer (or the empty fallback after a failure) applies only while it is
// the latest load and the pane still shows its item. A change of item stops
// the running loads; a reload after a tag change does not stop them, but
// their answers are stale by then. A stopped load writes nothing.
class GalleryTagRanges {
public:
    using Loader = std::function<void(const std::filesystem::path& url, std::stop_token stop,
                                      UserTagController::TagRangesResult done)>;

    // The controller's own loads; none without a store or a way to make one.
    static Loader loaderOf(UserTagController& tags);

    explicit GalleryTagRanges(Loader loader) : m_loader(std::move(loader)) {}
    ~GalleryTagRanges();

    std::function<void()> onChanged;

    // The item changed (loads of the old one are stopped).
    void setItem(const std::optional<std::filesystem::path>& url);
    // The tag archive changed: load again, leaving running loads alone.
    void reload();
    // The pane went away: every load stopped.
    void cancel();

    const std::vector<ViewerTagRange>& ranges() const { return m_ranges; }
    std::uint64_t generation() const { return m_generation; }

private:
    void start();
    void set(std::vector<ViewerTagRange> ranges);

    Loader m_loader;
    std::optional<std::filesystem::path> m_item;
    std::vector<ViewerTagRange> m_ranges;
    std::uint64_t m_generation = 0;
    std::vector<std::pair<std::uint64_t, std::stop_source>> m_running;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tovrin
