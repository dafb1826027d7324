/*
 * Holds the state and the calculations behind the merge panels: a range editor, an image duration
 * editor and a preview sheet. The editors keep the typed text, parse it afresh whenever a value is
 * needed, and pass accepted values to callbacks. The range editor also needs the length of its
 * source, read asynchronously once it appears, and accepts no range until that is known. The
 * preview sheet loads a shared player when it appears and stops it when it goes. The free
 * functions work out the preview's size, time text, overlay and label.
 */
#include "Tovrin/mergereview/merge_detail_panels.h"

#include "Tovrin/appstate/merge/merge_model.h"
#include "Tovrin/library/filesystem_asset_observation.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/timecode/time_code.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tovrin {

std::optional<double> readTypedSeconds(const std::string& text) { return parseTimeCode(text); }

// The count of 48 kHz samples must fit a signed 64-bit integer; 2^63 itself does not, hence the
// strict comparison.
bool fitsIn48kHzSamples(double seconds) { return std::isfinite(seconds) && seconds * 48000.0 < 0x1p63; }

std::string editableSecondsText(double seconds) { return shortestDecimalText(seconds); }

// ---- Range editor

MergeRangeEditorState::MergeRangeEditorState(SupercutWindow entry, DurationReader read, Callbacks callbacks,
                                             QObject* parent)
    : ObservableObject(parent), m_entry(std::move(entry)), m_read(std::move(read)), m_callbacks(std::move(callbacks)) {}

MergeRangeEditorState::~MergeRangeEditorState() { disappear(); }

// The returned function keeps a reference to the model, so the model must outlive every use of it.
MergeRangeEditorState::DurationReader MergeRangeEditorState::reader(MergeModel& merge) {
    return [&merge](const std::string& url, std::stop_token stop) {
        return merge.mediaDuration(std::filesystem::path(url), std::move(stop));
    };
}

std::string MergeRangeEditorState::fileName() const { return std::filesystem::path(m_entry.mediaURL).filename().string(); }

// Needs a known source length and two readable times with start < end <= length. For a 10 s
// source, 2 to 10 is accepted, while 5 to 5 and 2 to 10.01 are not. The negated comparisons also
// turn away NaN.
std::optional<ClipRange> MergeRangeEditorState::validatedRange() const {
    const auto& known = duration();
    if (!known) return std::nullopt;
    const auto s = readTypedSeconds(start());
    const auto e = readTypedSeconds(end());
    if (!s || !e) return std::nullopt;
    if (!(*s < *e) || !(*e <= *known)) return std::nullopt;
    return ClipRange{*s, *e};
}

MergeRangeEditorState::Status MergeRangeEditorState::status() const {
    // Tested first, because the duration is missing both while reading and after a failed read.
    if (loading()) return Status::reading;
    return duration() ? Status::ready : Status::unavailable;
}

std::string MergeRangeEditorState::statusText() const {
    switch (status()) {
    case Status::reading: return kReading;
    case Status::unavailable: return kUnavailable;
    case Status::ready: break;
    }
    return "Source: 0\u2013" + preciseTimeCode(*duration()) + ". Enter seconds or minutes:seconds.";
}

// Stays quiet until the length is known; before that no range can validate, and the status text
// already says why.
bool MergeRangeEditorState::showsValidation() const { return status() == Status::ready && !validatedRange(); }

bool MergeRangeEditorState::canApply() const { return validatedRange().has_value(); }

void MergeRangeEditorState::appear() {
    // Runs once per state, so a repeated show neither overwrites typed text nor starts a second
    // read.
    if (m_appeared) return;
    m_appeared = true;
    setStart(editableSecondsText(m_entry.range.start));
    setEnd(editableSecondsText(m_entry.range.end));
    if (!m_read) {
        m_loading.set(false);
        return;
    }
    m_reading = std::make_shared<std::stop_source>();
    // A watcher of our own: it goes with the state, and its answer with it.
    m_watcher = std::make_unique<QFutureWatcher<std::optional<double>>>();
    QObject::connect(m_watcher.get(), &QFutureWatcherBase::finished, this, [this, reading = m_reading] {
        // disappear() resets m_reading, so an answer arriving for an ended read no longer matches
        // and is dropped.
        if (reading != m_reading || reading->stop_requested()) return;
        std::optional<double> seconds;
        // A cancelled or failed future can finish without a result, and calling result() on it
        // would not give a value.
        if (m_watcher->future().resultCount() > 0) seconds = m_watcher->future().result();
        if (seconds && !(std::isfinite(*seconds) && *seconds > 0)) seconds.reset();
        // Set before loading is cleared; in the other order, status() would briefly say
        // unavailable for a source that was read well.
        m_duration.set(seconds);
        m_loading.set(false);
    });
    // Attached after the connection is made, so that a future which is already finished still
    // delivers its signal.
    m_watcher->setFuture(m_read(m_entry.mediaURL, m_reading->get_token()));
}

// Can be called repeatedly, as the destructor does after a normal close. It asks the read to stop
// but does not wait for it.
void MergeRangeEditorState::disappear() {
    if (m_reading) m_reading->request_stop();
    m_reading.reset();
    if (m_watcher) m_watcher->disconnect(this);
}

// Validates again and does not rely on the button having been disabled; false means the callback
// was not called.
bool MergeRangeEditorState::apply() {
    const auto range = validatedRange();
    if (!range || !duration()) return false;
    if (m_callbacks.apply) m_callbacks.apply(*range, *duration());
    return true;
}

void MergeRangeEditorState::cancel() {
    if (m_callbacks.cancel) m_callbacks.cancel();
}

// ---- Image display duration editor

MergeImageDurationEditorState::MergeImageDurationEditorState(int count, std::optional<double> initialDuration,
                                                             Callbacks callbacks, QObject* parent)
    : ObservableObject(parent), m_count(count), m_initial(initialDuration), m_callbacks(std::move(callbacks)) {}

std::string MergeImageDurationEditorState::appliesToText() const {
    return "Applies to " + std::to_string(m_count) + " selected " + (m_count == 1 ? "image" : "images") +
           ". Sound entries are unchanged.";
}

void MergeImageDurationEditorState::setText(std::string text) {
    // A new text clears an earlier rejection, which was about the old value.
    if (m_text.set(std::move(text))) m_rejected.set(false);
}

// Covers parsing and the upper limit; the apply callback can still refuse the value.
std::optional<double> MergeImageDurationEditorState::usableDuration() const {
    const auto seconds = readTypedSeconds(text());
    if (!seconds || !fitsIn48kHzSamples(*seconds)) return std::nullopt;
    return seconds;
}

void MergeImageDurationEditorState::appear() {
    if (m_appeared) return;
    m_appeared = true;
    m_text.set(m_initial ? editableSecondsText(*m_initial) : std::string());
}

bool MergeImageDurationEditorState::apply() {
    const auto seconds = usableDuration();
    if (!seconds) return false;
    // Without a callback nothing can accept the value, so it counts as rejected. Text that is not
    // usable returns earlier and leaves the rejected flag as it was.
    const bool accepted = m_callbacks.apply ? m_callbacks.apply(*seconds) : false;
    m_rejected.set(!accepted);
    return accepted;
}

void MergeImageDurationEditorState::cancel() {
    if (m_callbacks.cancel) m_callbacks.cancel();
}

// ---- Preview

MergePreviewBox mergePreviewBoxSize(double availableWidth, double availableHeight) {
    // NaN is treated as unlimited space, since clamp and min would not handle it in a dependable
    // way.
    const double w = std::isnan(availableWidth) ? INFINITY : availableWidth;
    const double h = std::isnan(availableHeight) ? INFINITY : availableHeight;
    const double widthLimit = std::clamp(w - 40, 160.0, 560.0);
    // Keeps 16:9 within both limits. At 800 × 600 the width limit is 560 and the height would
    // allow 853, giving 560 × 315. At 400 × 200 the height floor of 90 gives 160 × 90, which is
    // also the smallest box.
    const double heightBoundWidth = std::max(h - 120, 90.0) * 16 / 9;
    const double width = std::min(heightBoundWidth, widthLimit);
    return {width, width * 9 / 16};
}

std::string mergePreviewTimeText(double seconds, double duration) {
    // The position is rounded down and the length up, so 3.7 of 9.2 seconds is shown as 3 of 10.
    return MomentCitation::timestamp(std::floor(seconds)) + " / " + MomentCitation::timestamp(std::ceil(duration));
}

MergePreviewOverlay mergePreviewOverlay(const CompositionPreview& preview, double t, bool hasPlayer) {
    // Nothing is laid over the player while it shows video itself; otherwise a still is shown if
    // there is one at t, and black if not.
    if (!hasPlayer || preview.outputMedia != MediaComposition::OutputMedia::video || preview.showsVideo(t)) return {};
    if (auto url = preview.imageURL(t)) return {MergePreviewOverlay::Kind::image, std::move(*url)};
    return {MergePreviewOverlay::Kind::black, {}};
}

std::optional<std::string> mergePreviewPictureLabel(const CompositionPreview& preview, double t) {
    if (preview.outputMedia != MediaComposition::OutputMedia::video) return std::nullopt;
    // The still is looked up before video is considered, the reverse of mergePreviewOverlay().
    if (const auto url = preview.imageURL(t)) return std::filesystem::path(*url).filename().string();
    return preview.showsVideo(t) ? "Video" : "Black";
}

MergePreviewSheetState::MergePreviewSheetState(CompositionPreview preview, CompositionPreviewPlayer& player,
                                               QObject* parent)
    : QObject(parent), m_preview(std::move(preview)), m_player(player) {}

MergePreviewSheetState::~MergePreviewSheetState() { disappear(); }

void MergePreviewSheetState::setPreview(CompositionPreview preview) {
    // Compared before the move replaces m_preview. A preview with the same id is stored without
    // reloading the player.
    const bool another = preview.id != m_preview.id;
    m_preview = std::move(preview);
    if (another && m_appeared) m_load = m_player.load(m_preview, true);
}

void MergePreviewSheetState::appear() {
    if (m_appeared) return;
    m_appeared = true;
    m_load = m_player.load(m_preview, true);
}

void MergePreviewSheetState::disappear() {
    // The player is shared by reference, so a sheet that never appeared must not stop it. Clearing
    // the flag lets the sheet appear and load again.
    if (!m_appeared) return;
    m_appeared = false;
    m_load.request_stop();
    m_player.stop();
}

}  // namespace tovrin
