#pragma once
// The detail panels of the merge review without widgets: the range editor
// of one timed entry, the display duration editor of the selected images
// and the preview of one entry or join. Each holds what its panel shows
// (texts, whether Apply may go, what Apply hands over) and reports through
// its callbacks; none changes the composition or closes itself: the sheet
// applies the result and removes the panel.
//
//   MergeRangeEditorState range(window, MergeRangeEditorState::reader(merge), {apply, cancel});
//   range.appear();                  // the fields show the range; the file's duration is read
//   range.setEnd("1:30");
//   range.apply();                   // apply(range, duration) while the range is valid
//
//   MergeImageDurationEditorState images(3, 5.0, {[&](double v) { return take(v); }, cancel});
//   images.appear();                 // "5.0"
//   images.apply();                  // refused: rejected() until the text changes
//
//   MergePreviewSheetState preview(built, player);
//   preview.appear();                // the player prepares and plays
//   preview.timeText();              // "00:01 / 00:05"
//
// Main thread only.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/composition_preview.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/compositionpreview/composition_preview_player.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include <QFuture>
#include <QFutureWatcher>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tovrin {

class MergeModel;

// The seconds of a typed time ("90", "1:30", "0:01:30", "2.5"); none when
// the text is not a time code.
std::optional<double> readTypedSeconds(const std::string& text);
// Whether seconds counted as 48 kHz samples fit a signed 64-bit count:
// seconds × 48,000 below 2^63. The product in double is exact enough at
// the boundary for these magnitudes.
bool fitsIn48kHzSamples(double seconds);
// The text an editable field starts from: the shortest decimal that reads
// back as the same number, always with a fractional part ("30.0", "12.5").
std::string editableSecondsText(double seconds);

struct MergeRangeEditorProperty {
    enum Id : PropertyId { start = 1, end, duration, loading };
};

class MergeRangeEditorState final : public ObservableObject {
    Q_OBJECT
public:
    // The source's duration in seconds, none when it cannot be had; the
    // future finishes on the main thread.
    using DurationReader = std::function<QFuture<std::optional<double>>(const std::string& url, std::stop_token)>;
    struct Callbacks {
        // The validated range and the duration it was checked against.
        std::function<void(ClipRange, double)> apply;
        std::function<void()> cancel;
    };
    enum class Status { reading = 1, unavailable, ready };

    static constexpr const char* kTitle = "Edit Moment Range";
    static constexpr const char* kStart = "Start";
    static constexpr const char* kEnd = "End";
    static constexpr const char* kReading = "Reading source duration\u2026";
    static constexpr const char* kUnavailable =
        "The source duration is unavailable. Reconnect the source and try again.";
    static constexpr const char* kValidation = "Enter a start before the end, within the source duration.";
    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kApply = "Apply";

    MergeRangeEditorState(SupercutWindow entry, DurationReader read, Callbacks callbacks, QObject* parent = nullptr);
    ~MergeRangeEditorState() override;

    // The merge's own duration read.
    static DurationReader reader(MergeModel& merge);

    const SupercutWindow& entry() const { return m_entry; }
    // The last path component of the source.
    std::string fileName() const;

    const std::string& start() const { return m_start.get(); }
    const std::string& end() const { return m_end.get(); }
    void setStart(std::string text) { m_start.set(std::move(text)); }
    void setEnd(std::string text) { m_end.set(std::move(text)); }
    const std::optional<double>& duration() const { return m_duration.get(); }
    bool loading() const { return m_loading.get(); }

    // Both texts read, the start before the end and the end within the duration.
    std::optional<ClipRange> validatedRange() const;
    Status status() const;
    // The status line: the reading or unavailable text, or the help line
    // "Source: 0–<duration>. Enter seconds or minutes:seconds.".
    std::string statusText() const;
    // The validation line shows: a duration is known and the range is not valid.
    bool showsValidation() const;
    bool canApply() const;

    // First showing: the fields take the entry's range and the duration is
    // read. Later calls do nothing; a new presentation is a new state.
    void appear();
    // The read is dropped; its late answer changes nothing.
    void disappear();
    // Apply (button or Return): the callback when a range is valid; false otherwise.
    bool apply();
    // Cancel (button or Escape).
    void cancel();

private:
    SupercutWindow m_entry;
    DurationReader m_read;
    Callbacks m_callbacks;
    bool m_appeared = false;
    std::shared_ptr<std::stop_source> m_reading;
    std::unique_ptr<QFutureWatcher<std::optional<double>>> m_watcher;
    Property<std::string> m_start{*this, MergeRangeEditorProperty::start};
    Property<std::string> m_end{*this, MergeRangeEditorProperty::end};
    Property<std::optional<double>> m_duration{*this, MergeRangeEditorProperty::duration};
    Property<bool> m_loading{*this, MergeRangeEditorProperty::loading, true};
};

struct MergeImageDurationEditorProperty {
    enum Id : PropertyId { text = 1, rejected };
};

class MergeImageDurationEditorState final : public ObservableObject {
    Q_OBJECT
public:
    struct Callbacks {
        // True when the composition took the seconds.
        std::function<bool(double)> apply;
        std::function<void()> cancel;
    };

    static constexpr const char* kTitle = "Image Display Duration";
    static constexpr const char* kPlaceholder = "Seconds or minutes:seconds";
    static constexpr const char* kNote =
        "Uncovered soundtrack time is black. Images past the soundtrack continue in silence. Zero skips an image.";
    static constexpr const char* kRejected =
        "The combined image duration exceeds the timeline limit. Enter a shorter duration.";
    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kApply = "Apply";

    MergeImageDurationEditorState(int count, std::optional<double> initialDuration, Callbacks callbacks,
                                  QObject* parent = nullptr);

    int count() const { return m_count; }
    const std::optional<double>& initialDuration() const { return m_initial; }
    // "Applies to 3 selected images. Sound entries are unchanged."
    std::string appliesToText() const;

    const std::string& text() const { return m_text.get(); }
    // A user's edit: a different text also clears the refusal.
    void setText(std::string text);
    bool rejected() const { return m_rejected.get(); }
    // The typed seconds when they read and fit in 48 kHz samples.
    std::optional<double> usableDuration() const;
    bool canApply() const { return usableDuration().has_value(); }

    // First showing: the field takes the initial duration's text (not an edit).
    void appear();
    // Apply (button or Return): the callback with a usable duration, whose
    // answer sets the refusal; false when nothing was handed over or it was refused.
    bool apply();
    void cancel();

private:
    int m_count;
    std::optional<double> m_initial;
    Callbacks m_callbacks;
    bool m_appeared = false;
    Property<std::string> m_text{*this, MergeImageDurationEditorProperty::text};
    Property<bool> m_rejected{*this, MergeImageDurationEditorProperty::rejected, false};
};

// The preview panel's player box for the space offered: 16:9, between
// 160 × 90 and 560 × 315; a size that is not a number gives the largest.
struct MergePreviewBox {
    double width = 0;
    double height = 0;
    friend bool operator==(const MergePreviewBox&, const MergePreviewBox&) = default;
};
MergePreviewBox mergePreviewBoxSize(double availableWidth, double availableHeight);

// "00:04 / 00:05": the whole seconds played against the preview's rounded-up length.
std::string mergePreviewTimeText(double seconds, double duration);

// What the picture overlay draws at t over the player.
struct MergePreviewOverlay {
    enum class Kind { none = 1, black, image };
    Kind kind = Kind::none;
    std::string imageURL;  // image
    friend bool operator==(const MergePreviewOverlay&, const MergePreviewOverlay&) = default;
};
// Nothing without a player, for output that is not video, or while a video
// picture shows; else black, with the still showing at t over it.
MergePreviewOverlay mergePreviewOverlay(const CompositionPreview& preview, double t, bool hasPlayer);
// The name of what is on screen at t (the still's file name, "Video" or
// "Black"); none when the output is not video (no label).
std::optional<std::string> mergePreviewPictureLabel(const CompositionPreview& preview, double t);

class MergePreviewSheetState final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Merge Preview";
    static constexpr const char* kPreparing = "Preparing preview\u2026";
    static constexpr const char* kDone = "Done";

    // The player must outlive the state.
    MergePreviewSheetState(CompositionPreview preview, CompositionPreviewPlayer& player, QObject* parent = nullptr);
    // Stops the player when still shown.
    ~MergePreviewSheetState() override;

    const CompositionPreview& preview() const { return m_preview; }
    CompositionPreviewPlayer& player() const { return m_player; }
    // Another preview (another id) is prepared afresh while shown.
    void setPreview(CompositionPreview preview);

    MergePreviewBox boxSize(double availableWidth, double availableHeight) const {
        return mergePreviewBoxSize(availableWidth, availableHeight);
    }
    std::string timeText() const { return mergePreviewTimeText(m_player.seconds(), m_preview.duration); }
    MergePreviewOverlay overlay() const {
        return mergePreviewOverlay(m_preview, m_player.seconds(), m_player.player() != nullptr);
    }
    std::optional<std::string> pictureLabel() const { return mergePreviewPictureLabel(m_preview, m_player.seconds()); }
    bool isAppeared() const { return m_appeared; }

    // Shown: the player prepares the preview and plays.
    void appear();
    // Gone: the player stops (paused, dropped, reset).
    void disappear();

private:
    CompositionPreview m_preview;
    CompositionPreviewPlayer& m_player;
    bool m_appeared = false;
    std::stop_source m_load;
};

}  // namespace tovrin
