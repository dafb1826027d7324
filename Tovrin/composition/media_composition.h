#pragma once
// The in-memory plan of a merge or clip export: the files it draws on
// (sources), the ordered uses of them (occurrences: a range, a whole file or
// a still image) and the user's output choices.
//
//   MediaComposition c({MediaComposition::Input::timed({"/m/a.mov", {2, 5}}),
//                       MediaComposition::Input::still("/m/p.jpg")},
//                      CompositionOutput::composed, options, false, std::nullopt,
//                      MediaComposition::TranscriptPolicy::selectedSlices, MediaComposition::ChapterPolicy::none);
//   c.behavior;           // imagesOverSound: a still and a timed input
//   c.schedule();          // composition_schedule.h: the timed placements, or why it cannot be produced
//
// Plain values compared field by field; construction and the queries are
// pure, never fail, and may run on any thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/composition_destination.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/composition/merge_source_summary.h"
#include "Tovrin/files/media_kind.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

class FileNameCollator;

struct MediaComposition {
    using Output = CompositionOutput;

    enum class Behavior { inOrder = 1, imagesOverSound };
    enum class OutputMedia { automatic = 1, video, audio };
    enum class Canvas { automatic = 1, landscape, portrait, square };
    enum class SortKey { name = 1, fileType, modifiedDate, dateAdded, duration };
    enum class Container { mov = 1, mp4, m4v, m4a };
    enum class Role { sequence = 1, soundtrackImage };
    enum class TranscriptPolicy { none = 1, selectedSlices, completeParents };
    enum class ChapterPolicy { none = 1, wholeAudioFiles };
    enum class Strategy { separate = 1, sameSource, sequential, pictured };
    // Why a composition cannot be produced; message() is shown unchanged.
    enum class ValidationError {
        empty = 1,
        missingSource,
        invalidRange,
        unsupportedSource,
        invalidImages,
        soundtrackNeedsMedia,
        imagesNeedVideo,
    };
    static std::string message(ValidationError error);

    struct Source {
        Uuid id;
        std::string url;  // as first given, not standardised
        MediaKind kind = MediaKind::other;
        // Absent until the source is probed.
        std::optional<MergeSourceSummary> capabilities;

        // image when kind is image; else, once probed, video or audio by its
        // tracks; else kind.
        MediaKind effectiveKind() const;

        friend bool operator==(const Source&, const Source&) = default;
    };

    struct Content {
        enum class Kind { interval = 1, wholeFile, still };

        Kind kind = Kind::still;
        ClipRange range;  // interval and wholeFile; still content carries none

        static Content interval(ClipRange range) { return {Kind::interval, range}; }
        static Content wholeFile(ClipRange range) { return {Kind::wholeFile, range}; }
        static Content still() { return {Kind::still, {}}; }
        std::optional<ClipRange> timeRange() const;

        friend bool operator==(const Content& a, const Content& b) {
            return a.kind == b.kind && (a.kind == Kind::still || a.range == b.range);
        }
    };

    struct Occurrence {
        Uuid id;
        Uuid sourceID;
        std::int64_t openingOrdinal = 0;
        std::int64_t copyOrdinal = 0;
        Content content;
        Role role = Role::sequence;
        // How long a still is shown, in seconds; absent means automatic.
        std::optional<double> displayDuration;

        // Two occurrences of one source: the earlier start (0 for a still),
        // then the opening ordinal, then the copy ordinal; never reversed.
        static bool precedesInSource(const Occurrence& a, const Occurrence& b);

        friend bool operator==(const Occurrence&, const Occurrence&) = default;
    };

    struct Input {
        struct Timed {
            SupercutWindow window;
            bool wholeFile = false;
            friend bool operator==(const Timed&, const Timed&) = default;
        };
        struct Still {
            std::string url;
            friend bool operator==(const Still&, const Still&) = default;
        };

        std::variant<Timed, Still> value;

        static Input timed(SupercutWindow window, bool wholeFile = false) { return {Timed{std::move(window), wholeFile}}; }
        static Input still(std::string url) { return {Still{std::move(url)}}; }
        const std::string& url() const;

        friend bool operator==(const Input&, const Input&) = default;
    };

    // The resolved media decisions; resolve() is in composition_schedule.h.
    struct MediaPolicy {
        OutputMedia output = OutputMedia::video;  // video or audio once resolved
        bool pictured = false;
        bool requiresRenderedOutput = false;
        bool fixesOutputTracks = false;
        Canvas canvas = Canvas::automatic;

        // Kinds, behaviour, output media, canvas, and whether the output is
        // separate; raises the errors of the schedule's step 2.
        static std::variant<MediaPolicy, ValidationError> resolve(const std::set<MediaKind>& kinds, Behavior behavior,
                                                                  OutputMedia outputMedia, Canvas canvas, bool separate);

        enum class Treatment { pictureAndSound = 1, soundOnBlack, imageWithSilence, soundOnly, soundtrackImage };
        // How an occurrence whose source has effectiveKind is presented.
        static Treatment treatment(MediaKind effectiveKind, const MediaPolicy& policy);

        friend bool operator==(const MediaPolicy&, const MediaPolicy&) = default;
    };

    struct SortMetadata {
        std::optional<SystemTime> modifiedDate;
        std::optional<SystemTime> dateAdded;
        friend bool operator==(const SortMetadata&, const SortMetadata&) = default;
    };

    struct Placement;
    struct FramePlacement;
    struct Schedule;
    struct ScheduleFailure;
    // The editing commands and apply() are in composition_commands.h.
    struct Command;

    std::vector<Source> sources;
    std::vector<Occurrence> openingOccurrences;
    std::vector<Occurrence> occurrences;
    Output output = Output::composed;
    Behavior behavior = Behavior::inOrder;
    OutputMedia outputMedia = OutputMedia::automatic;
    Canvas canvas = Canvas::automatic;
    ClipExportOptions options;
    bool forceAsk = false;
    std::optional<std::string> query;
    TranscriptPolicy transcriptPolicy = TranscriptPolicy::none;
    ChapterPolicy chapterPolicy = ChapterPolicy::none;
    std::optional<std::string> outputBaseName;
    std::optional<CompositionDestination> destination;
    bool usesCustomOrder = false;
    std::optional<SortKey> sortKey;
    bool sortReversed = false;
    // Per opening ordinal, the last copy ordinal handed out.
    std::map<std::int64_t, std::int64_t> copyCounters;

    MediaComposition() = default;
    // Sources are shared by standardised path, keeping the first spelling;
    // stills with timed inputs give imagesOverSound. Never fails: a file of
    // an unsupported kind still becomes a source, which the schedule refuses.
    MediaComposition(const std::vector<Input>& inputs, Output output, ClipExportOptions options, bool forceAsk,
                     std::optional<std::string> query, TranscriptPolicy transcriptPolicy, ChapterPolicy chapterPolicy);

    // The first source with the occurrence's source id, or null.
    const Source* source(const Occurrence& occurrence) const;
    // Sources referenced by occurrences, once each, in order of first reference.
    std::vector<Source> referencedSources() const;
    std::vector<Occurrence> sequenceOccurrences() const;
    // Still content, whatever the role.
    std::vector<Occurrence> stillOccurrences() const;
    // Each still occurrence's source URL as stored.
    std::vector<std::string> stillImageURLs() const;
    // Each occurrence's (only the sequence ones under imagesOverSound) source
    // path, standardised; repeats kept.
    std::vector<std::string> orderedSourceURLs() const;
    // Timed sequence occurrences with a source, as windows of the source URL.
    std::vector<SupercutWindow> supercutWindows() const;
    // Whether the occurrences with these ids may be removed: false when none
    // matches, or when it would leave a video in the sequence of an
    // images-over-sound composition without any soundtrack image.
    bool canRemove(const std::set<Uuid>& occurrenceIDs) const;
    // Every index lies in 0 ..< list.size() (an empty set is valid).
    static bool hasValidOffsets(const std::vector<int>& indexSet, const std::vector<Occurrence>& occurrences);

    // The container of a single-source output: by extension (lowercased) for
    // original, by kind for webPlayback.
    static Container container(const std::string& sourceURL, ClipExportMode mode);

    // The timed placements of the composition, or the first reason it cannot
    // be produced (composition_schedule.h).
    std::variant<Schedule, ScheduleFailure> schedule() const;

    // Ordering (composition_ordering.cpp). The occurrences sorted by a key:
    // the sequence ones, then the soundtrack images, each role grouped by
    // source in the key's order and, within a source, by precedesInSource.
    // Names, paths and extensions compare with one FileNameCollator (the
    // default locale's unless one is given). The composition is not changed.
    std::vector<Occurrence> sortedOccurrences(SortKey key, bool reversed,
                                              const std::map<Uuid, SortMetadata>& metadata) const;
    std::vector<Occurrence> sortedOccurrences(SortKey key, bool reversed, const std::map<Uuid, SortMetadata>& metadata,
                                              const FileNameCollator& collator) const;
    // Whether a goes before b. Newest and longest first are the unreversed
    // orders; a source without the date or duration goes last either way;
    // ties fall to the file name, then the full path.
    static bool sourcePrecedes(const Source& a, const Source& b, const std::map<Uuid, SortMetadata>& metadata,
                               SortKey key, const std::map<Uuid, double>& sourceDurations, bool reversed,
                               const FileNameCollator& collator);
    // Per source id, the seconds its placements (and, when pictured, its
    // image placements) take; empty when the composition cannot be scheduled.
    std::map<Uuid, double> sourceDurations() const;
    // The occurrences by opening ordinal, then copy ordinal, stably.
    std::vector<Occurrence> openingOrder() const;

    // Carries one editing command out; true exactly when the composition now
    // differs from its value before. Never fails: an unmet precondition, a
    // target out of range or a schedule that fails changes nothing.
    bool apply(const Command& command);

    friend bool operator==(const MediaComposition&, const MediaComposition&) = default;
};

// Raw texts: the case names, exact and case-sensitive.
inline constexpr json::EnumNames<MediaComposition::Canvas, 4> kCompositionCanvasNames{{
    {MediaComposition::Canvas::automatic, "automatic"},
    {MediaComposition::Canvas::landscape, "landscape"},
    {MediaComposition::Canvas::portrait, "portrait"},
    {MediaComposition::Canvas::square, "square"},
}};
inline constexpr json::EnumNames<MediaComposition::OutputMedia, 3> kCompositionOutputMediaNames{{
    {MediaComposition::OutputMedia::automatic, "automatic"},
    {MediaComposition::OutputMedia::video, "video"},
    {MediaComposition::OutputMedia::audio, "audio"},
}};
inline constexpr json::EnumNames<MediaComposition::Behavior, 2> kCompositionBehaviorNames{{
    {MediaComposition::Behavior::inOrder, "inOrder"},
    {MediaComposition::Behavior::imagesOverSound, "imagesOverSound"},
}};
inline constexpr json::EnumNames<MediaComposition::SortKey, 5> kCompositionSortKeyNames{{
    {MediaComposition::SortKey::name, "name"},
    {MediaComposition::SortKey::fileType, "fileType"},
    {MediaComposition::SortKey::modifiedDate, "modifiedDate"},
    {MediaComposition::SortKey::dateAdded, "dateAdded"},
    {MediaComposition::SortKey::duration, "duration"},
}};
inline constexpr json::EnumNames<MediaComposition::Container, 4> kCompositionContainerNames{{
    {MediaComposition::Container::mov, "mov"},
    {MediaComposition::Container::mp4, "mp4"},
    {MediaComposition::Container::m4v, "m4v"},
    {MediaComposition::Container::m4a, "m4a"},
}};
inline constexpr json::EnumNames<MediaComposition::Role, 2> kCompositionRoleNames{{
    {MediaComposition::Role::sequence, "sequence"},
    {MediaComposition::Role::soundtrackImage, "soundtrackImage"},
}};
// The origin record's treatment codes, in this order.
inline constexpr json::EnumNames<MediaComposition::MediaPolicy::Treatment, 5> kCompositionTreatmentNames{{
    {MediaComposition::MediaPolicy::Treatment::pictureAndSound, "pictureAndSound"},
    {MediaComposition::MediaPolicy::Treatment::soundOnBlack, "soundOnBlack"},
    {MediaComposition::MediaPolicy::Treatment::imageWithSilence, "imageWithSilence"},
    {MediaComposition::MediaPolicy::Treatment::soundOnly, "soundOnly"},
    {MediaComposition::MediaPolicy::Treatment::soundtrackImage, "soundtrackImage"},
}};

}  // namespace tovrin
