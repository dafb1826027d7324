/*
 * Answers the gallery video's layout and key questions with plain functions, records or forwards
 * the pane's actions, and keeps two values that late answers could spoil. The playback time and
 * the tagged ranges share one scheme: a counter rises with each player or load, each answer
 * carries its number, and a mismatch drops the answer. Both store through a private set() that
 * calls onChanged only when the value differs.
 */
#include "Tovrin/browsercontent/gallery_video.h"
#include "Tovrin/appstate/browser/browser_viewing.h"

#include "TovrinIntelligenceCore/foundation/cancellation.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tovrin {

std::optional<std::filesystem::path> galleryVideoURL(const std::optional<FileItem>& item) {
    if (!item || item->mediaKind != MediaKind::video) return std::nullopt;
    return item->url;
}

bool showsGalleryTranscriptSidebar(double paneWidth, TranscriptSidebarVisibility visibility,
                                   const std::optional<FileItem>& item) {
    return paneWidth >= kGallerySidebarMinimumPaneWidth && visibility == TranscriptSidebarVisibility::shown && item &&
           item->mediaKind == MediaKind::video;
}

double galleryTranscriptSidebarWidth(double paneWidth) {
    // Written as a negation so that NaN, which fails every ordering test, also lands here and
    // never reaches std::clamp.
    if (!(paneWidth > 0)) return kGallerySidebarUnmeasuredWidth;
    // A width of 620 gives 279; 400 would give 180 and is raised to 200; 800 would give 360 and is
    // cut to 300.
    return std::clamp(paneWidth * kGallerySidebarWidthFraction, kGallerySidebarMinimumWidth,
                      kGallerySidebarMaximumWidth);
}

double galleryVideoAspectRatio(const std::optional<PixelSize>& size) {
    if (!size || size->width < 1 || size->height < 1) return kGalleryDefaultAspectRatio;
    return double(size->width) / double(size->height);
}

void AppStateGalleryVideoActions::activate() { m_state.browserViewing().activateSelectedItem(); }

namespace {

std::string secondsText(double seconds) {
    // Default stream formatting keeps six significant digits, so 1234.567 is recorded as 1234.57;
    // the inner actions still get the exact value.
    std::ostringstream out;
    out << seconds;
    return out.str();
}

// Puts a space before each range, so the text can follow a path directly: two ranges give " 1.5-3
// 4-6", none gives an empty text.
std::string rangesText(const std::vector<MomentInterval>& ranges) {
    std::string text;
    for (const MomentInterval& range : ranges)
        text += " " + secondsText(range.startSeconds()) + "-" + secondsText(range.endSeconds());
    return text;
}

}  // namespace

void RecordingGalleryVideoActions::closeTagSheet() {
    m_calls.push_back("closeTagSheet");
    if (m_inner) m_inner->closeTagSheet();
}

void RecordingGalleryVideoActions::showMomentsForTag(const Uuid& tagID, const std::filesystem::path& media) {
    m_calls.push_back("showMomentsForTag " + tagID.string() + " " + media.string());
    if (m_inner) m_inner->showMomentsForTag(tagID, media);
}

void RecordingGalleryVideoActions::seekMedia(const std::filesystem::path& media, double seconds) {
    m_calls.push_back("seekMedia " + media.string() + " " + secondsText(seconds));
    if (m_inner) m_inner->seekMedia(media, seconds);
}

void RecordingGalleryVideoActions::exportTagRanges(const std::filesystem::path& media,
                                                   const std::vector<MomentInterval>& ranges) {
    m_calls.push_back("exportTagRanges " + media.string() + rangesText(ranges));
    if (m_inner) m_inner->exportTagRanges(media, ranges);
}

void RecordingGalleryVideoActions::mergeTagRanges(const std::filesystem::path& media,
                                                  const std::vector<MomentInterval>& ranges) {
    m_calls.push_back("mergeTagRanges " + media.string() + rangesText(ranges));
    if (m_inner) m_inner->mergeTagRanges(media, ranges);
}

void RecordingGalleryVideoActions::presentTagSheet(std::vector<UserTagSelection> selections) {
    std::string line = "presentTagSheet";
    for (const UserTagSelection& selection : selections) line += " " + selection.extent.storageKey();
    m_calls.push_back(line);
    if (m_inner) m_inner->presentTagSheet(std::move(selections));
}

void RecordingGalleryVideoActions::exportTranscript(const std::filesystem::path& media, TranscriptExportFormat format,
                                                    const std::optional<std::string>& query) {
    m_calls.push_back("exportTranscript " + media.string() + " " + std::to_string(int(format)) +
                      (query ? " " + *query : ""));
    if (m_inner) m_inner->exportTranscript(media, format, query);
}

void RecordingGalleryVideoActions::transcribeItem(const FileItem& item) {
    // From here to activate() the recorded word differs from the method's name; code that matches
    // calls() must look for the recorded one.
    m_calls.push_back("transcribeItems " + item.url.string());
    if (m_inner) m_inner->transcribeItem(item);
}

void RecordingGalleryVideoActions::requestMerge(const ClipExportRequest& request) {
    m_calls.push_back("reviewMergedExport");
    if (m_inner) m_inner->requestMerge(request);
}

void RecordingGalleryVideoActions::hideTranscriptSidebar() {
    m_calls.push_back("storeTranscriptSidebarVisibility hidden");
    if (m_inner) m_inner->hideTranscriptSidebar();
}

void RecordingGalleryVideoActions::activate() {
    m_calls.push_back("activateSelectedItem");
    if (m_inner) m_inner->activate();
}

GalleryKeyOutcome galleryKeyOutcome(bool transcriptFocused, bool isTranscriptCommand, bool hasPlayer,
                                    const std::function<std::optional<double>()>& perform) {
    if (!transcriptFocused || !isTranscriptCommand) return {};
    // The command runs even without a player, and the key is still consumed; only the seek is
    // dropped. An answer of 12.5 seeks to 12.5 with a player and nowhere without.
    const std::optional<double> start = perform ? perform() : std::nullopt;
    if (!start || !hasPlayer || !std::isfinite(*start)) return {.consumed = true, .seekSeconds = std::nullopt};
    return {.consumed = true, .seekSeconds = *start};
}

std::uint64_t GalleryPlaybackTime::beginPlayer() {
    // The counter survives endPlayer(), so begin, end, begin gives 1 and then 2, and a report
    // carrying 1 is refused. It is made current before the time is reset, so an onChanged handler
    // already sees the new generation.
    m_current = ++m_lastGeneration;
    set(0);
    return *m_current;
}

void GalleryPlaybackTime::endPlayer() {
    m_current.reset();
    set(0);
}

bool GalleryPlaybackTime::report(std::uint64_t generation, double seconds) {
    // An empty m_current equals no number, so every report after endPlayer() fails here. A
    // repeated time still returns true, though onChanged stays quiet.
    if (m_current != generation || !std::isfinite(seconds) || seconds < 0) return false;
    set(seconds);
    return true;
}

void GalleryPlaybackTime::seek(double seconds) {
    if (!m_current || !std::isfinite(seconds)) return;
    set(std::max(seconds, 0.0));
}

void GalleryPlaybackTime::set(double seconds) {
    if (seconds == m_currentTime) return;
    m_currentTime = seconds;
    if (onChanged) onChanged();
}

GalleryTagRanges::Loader GalleryTagRanges::loaderOf(UserTagController& tags) {
    return [&tags](const std::filesystem::path& url, std::stop_token stop, UserTagController::TagRangesResult done) {
        // Nothing to read from: no ranges, and nothing reported.
        if (!tags.makeStore() && !tags.store()) return done({}, nullptr);
        tags.mediaTagRanges(url, std::move(stop), std::move(done));
    };
}

GalleryTagRanges::~GalleryTagRanges() { cancel(); }

void GalleryTagRanges::setItem(const std::optional<std::filesystem::path>& url) {
    // The generation test lets the first call through even when it passes no item, which equals
    // the initial m_item.
    if (url == m_item && m_generation > 0) return;
    cancel();
    m_item = url;
    start();
}

void GalleryTagRanges::reload() { start(); }

void GalleryTagRanges::cancel() {
    for (auto& [generation, source] : m_running) source.request_stop();
    m_running.clear();
}

void GalleryTagRanges::start() {
    const std::uint64_t generation = ++m_generation;
    if (!m_item || !m_loader) {
        set({});
        return;
    }
    std::stop_source source;
    // Entered before the loader is called, since the loader may answer within the call, as the one
    // from loaderOf() does without a store; the callback must find the entry to erase it.
    m_running.emplace_back(generation, source);
    const std::filesystem::path url = *m_item;
    std::weak_ptr<bool> alive = m_alive;
    m_loader(url, source.get_token(),
             [this, alive, generation, url, source](std::vector<ViewerTagRange> ranges, std::exception_ptr error) {
                 // Must come first: once the object is gone, m_alive has expired and the captured
                 // pointer dangles.
                 if (alive.expired()) return;
                 std::erase_if(m_running, [generation](const auto& entry) { return entry.first == generation; });
                 // cancel() does not raise the generation, so the stop state shared with the
                 // captured source is what drops these answers.
                 if (source.stop_requested() || isCancellationError(error)) return;
                 // After a reload, load 3 may still answer behind load 4; its number no longer
                 // matches and the newer ranges stay.
                 if (generation != m_generation || url != m_item) return;
                 set(error ? std::vector<ViewerTagRange>{} : std::move(ranges));
             });
}

void GalleryTagRanges::set(std::vector<ViewerTagRange> ranges) {
    if (ranges == m_ranges) return;
    m_ranges = std::move(ranges);
    if (onChanged) onChanged();
}

}  // namespace tovrin
