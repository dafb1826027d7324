#pragma once
// The merge review without widgets: the review as presented, the editor the
// user changes it through, the results of the two background checks (every
// source probed, the output destination decided) and the view state of the
// sheet, with everything the sheet shows computed from them.
//
//   auto review = MergeReviewModel::forPendingReview(models);   // the merge's pending review
//   review->appear();                                  // both checks start
//   review->perform({MediaComposition::Command::SetForceAsk{true}});   // one undo step; the destination is checked again
//   review->sourceStatusMessage();                     // "Checking source media…" until the probes are in
//   review->confirmationFailure();                     // none once both checks belong to this plan
//   review->confirm();                                 // hands the edited composition on
//
// Every user change is one command through perform (or the editor read,
// changed by one command and written back with setEditor); only the two
// checks write into the composition directly, without an undo step, and
// what they write survives undo and redo. A check's result is applied only
// while its key (the sorted source ids; the ordered source URLs, forceAsk
// and the folder rules' revision) is still the current one. Changes are
// announced by ObservableObject::changed with a MergeReviewProperty. Main thread only.

#include "Tovrin/composition/composition_preview.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/media_composition_editor.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/composition/merge_review_edit_actions.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/keyed_task.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

class BrowserItems;
class ListingModel;
class MergeModel;
class OutputDestinationService;

// What a review of the merge's pending one reads: the review itself, the
// listed items and their formats, and the output destinations.
struct MergeReviewModels {
    MergeModel& merge;
    ListingModel& listing;
    BrowserItems& items;
    OutputDestinationService& outputs;
};

// The model's observed fields, as ObservableObject::changed names them.
struct MergeReviewProperty {
    enum Id : PropertyId {
        editor = 1,
        preparedDestinationKey,
        destinationError,
        preparedSourceIDs,
        sourcePreparationError,
        detail,
        reviewHasFocus,
        directoryRulesRevision,
        availableSize,
        confirming,
    };
};

class MergeReviewModel final : public ObservableObject {
    Q_OBJECT
public:
    // What the destination was decided from; equal when all three are.
    struct DestinationKey {
        std::vector<std::string> sources;  // the ordered source URLs
        bool asks = false;                 // forceAsk
        std::uint64_t revision = 0;        // the folder rules' revision

        // Over the URL count, each URL, asks and revision, in that order.
        std::size_t hash() const;
        friend bool operator==(const DestinationKey&, const DestinationKey&) = default;
    };

    // One timed entry: the occurrence's id, the source's URL and its range.
    struct Entry {
        Uuid id;
        SupercutWindow window;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // One still-image entry: the occurrence's id and the image's URL.
    struct ImageEntry {
        Uuid id;
        std::string url;
        friend bool operator==(const ImageEntry&, const ImageEntry&) = default;
    };

    // The editor shown over the sheet.
    struct Detail {
        struct Range {
            Entry entry;
            friend bool operator==(const Range&, const Range&) = default;
        };
        struct Preview {
            CompositionPreview preview;
            friend bool operator==(const Preview&, const Preview&) = default;
        };
        struct ImageDuration {
            Uuid token;          // new at every opening
            std::set<Uuid> ids;  // the still occurrences it edits
            friend bool operator==(const ImageDuration&, const ImageDuration&) = default;
        };

        std::variant<Range, Preview, ImageDuration> value;

        static Detail range(Entry entry) { return {Range{std::move(entry)}}; }
        static Detail preview(CompositionPreview preview) { return {Preview{std::move(preview)}}; }
        // A fresh token, so opening it again always counts as a change.
        static Detail imageDuration(std::set<Uuid> ids) { return {ImageDuration{Uuid::random(), std::move(ids)}}; }
        // The entry's id, the preview's id or the token.
        Uuid id() const;
        friend bool operator==(const Detail&, const Detail&) = default;
    };

    // A row thumbnail's identity; -0 and 0 are one start.
    struct ThumbnailIdentity {
        Uuid occurrenceID;
        double start = 0;

        std::size_t hash() const;
        friend bool operator==(const ThumbnailIdentity&, const ThumbnailIdentity&) = default;
    };

    using EditActions = MergeReviewEditActions;

    // One row of the entries list: an occurrence with a source, drawn as a
    // timed or an image row by its content. position counts the
    // occurrences of its role (what moveOffsets counts).
    struct ListRow {
        enum class Kind { timed = 1, image };
        Uuid id;
        Kind kind = Kind::timed;
        std::string url;
        std::optional<ClipRange> range;  // timed rows
        int position = 0;
        friend bool operator==(const ListRow&, const ListRow&) = default;
    };
    // The list: one run of the sequence, or "Sound" and "Images" while
    // images play over sound in a review that began with images.
    struct ListSection {
        std::string heading;  // empty for the one run
        MediaComposition::Role role = MediaComposition::Role::sequence;
        std::vector<ListRow> rows;
        // "Without images, the merge saves audio only." after the rows.
        bool showsNoImagesNote = false;
        friend bool operator==(const ListSection&, const ListSection&) = default;
    };

    // The confirmation rule's conditions, in the order they are tested.
    enum class Condition {
        scheduleSucceeds = 1,
        destinationSet,
        destinationPrepared,
        noDestinationError,
        sourcesPrepared,
        noSourceError,
    };
    static constexpr Condition kConditions[] = {Condition::scheduleSucceeds,    Condition::destinationSet,
                                                Condition::destinationPrepared, Condition::noDestinationError,
                                                Condition::sourcesPrepared,     Condition::noSourceError};
    // "scheduleSucceeds", "destinationSet", …
    static const char* conditionName(Condition condition);

    struct SheetSize {
        double width = 0;
        double height = 0;
        friend bool operator==(const SheetSize&, const SheetSize&) = default;
    };

    // What the checks call. live() gives the real ones.
    struct Services {
        // Off the main thread; honours stop (CancellationError). The
        // composition with the capabilities of its referenced sources.
        std::function<MediaComposition(const MediaComposition&, std::stop_token)> prepareSources;
        // On the main thread; the completion runs there later.
        std::function<void(const MediaComposition&, OutputDestinationService::Completion<CompositionDestination>)>
            compositionDestination;
        // The folder rules' revision and its change signal; must outlive the model.
        OutputDestinationService* outputs = nullptr;
        // Where prepareSources runs; must outlive the model.
        TaskLauncher* launcher = nullptr;
        // Written "~" in the destination row.
        std::filesystem::path home;
        // A row's format label for its file; none: facts from the name alone.
        std::function<std::string(const std::string& url)> formatLabel;
        // The items of the folder being shown, for the date sort keys; none:
        // no folder.
        std::function<const std::vector<FileItem>*()> folderItems;

        // prepareCompositionSources with the shared summaries, the service's
        // compositionDestination, a launcher shared by every review and
        // QDir::homePath().
        static Services live(OutputDestinationService& outputs);
    };

    struct Callbacks {
        // With the edited composition, when the user confirms.
        std::function<void(MediaComposition)> confirm;
        std::function<void()> cancel;
    };

    static constexpr const char* kCheckingSources = "Checking source media\u2026";
    static constexpr const char* kCheckingDestination = "Checking output location\u2026";
    static constexpr const char* kAskBeforeMerge = "Choose a folder before the merge starts";
    static constexpr const char* kAskAfterMerge = "Choose a folder after Merge";
    static constexpr const char* kDestinationUnavailable =
        "Output destination settings are unavailable. Try again after reconnecting the library.";
    static constexpr const char* kChangeDestination = "Change\u2026";
    static constexpr const char* kUseDefaultDestination = "Use Default";
    static constexpr const char* kOutputSettingsHeading = "Output settings";
    static constexpr const char* kSoundHeading = "Sound";
    static constexpr const char* kImagesHeading = "Images";
    static constexpr const char* kNoImagesNote = "Without images, the merge saves audio only.";
    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kMerge = "Merge";

    // Nothing starts until appear().
    MergeReviewModel(PendingMergeReview request, Services services, Callbacks callbacks, QObject* parent = nullptr);
    ~MergeReviewModel() override;

    // The merge's pending review with the presenter's calls: confirm stores
    // the composition into the pending review (while it is still set) and
    // confirms it; cancel clears it. Null when nothing is pending.
    static std::unique_ptr<MergeReviewModel> forPendingReview(const MergeReviewModels& models, QObject* parent = nullptr);

    // ---- Inputs
    const PendingMergeReview& request() const { return m_request; }
    // Set when built: the review's composition had a still image with a source.
    bool showsImages() const { return m_showsImages; }
    // The presenting window's content size.
    SheetSize available() const { return m_available.get(); }
    void setAvailable(SheetSize size) { m_available.set(size); }

    // The sheet's size for the window's content size: the width less 40
    // within 640…980, the height less 30 within 340…800; a size that is not
    // a number gives the largest. Also the size handed to the preview panel.
    static SheetSize sheetSize(double availableWidth, double availableHeight);
    SheetSize sheetSize() const { return sheetSize(available().width, available().height); }

    // ---- View state
    const MediaCompositionEditor& editor() const { return m_editor.get(); }
    // Writes the editor back (after one perform on a copy). The checks follow
    // their keys.
    void setEditor(MediaCompositionEditor editor);
    // Read, perform, write back: one undo step when it changes something.
    void perform(const MediaComposition::Command& command);
    // The list's selection (no undo step).
    void setSelection(std::set<Uuid> selection);
    void undo();
    void redo();

    const std::optional<DestinationKey>& preparedDestinationKey() const { return m_preparedDestinationKey.get(); }
    const std::optional<std::string>& destinationError() const { return m_destinationError.get(); }
    const std::optional<std::vector<Uuid>>& preparedSourceIDs() const { return m_preparedSourceIDs.get(); }
    const std::optional<std::string>& sourcePreparationError() const { return m_sourcePreparationError.get(); }
    const std::optional<Detail>& detail() const { return m_detail.get(); }
    // Closing a panel gives the keyboard back to the list, opening one takes
    // it; an unchanged id leaves the focus alone.
    void setDetail(std::optional<Detail> detail);
    // The detail panels' results, each one command through perform, then
    // the panel closes. Range: setRange with the range and the duration it
    // was checked against.
    void applyRange(const Uuid& entryID, ClipRange range, double sourceDuration);
    // The image duration panel opened for these still occurrences: their one
    // display duration in the schedule, none when they differ, have none or
    // the schedule fails.
    std::optional<double> commonImageDuration(const std::set<Uuid>& ids) const;
    // setImageDuration; true (and the panel closes) when every still of ids
    // now shows for exactly seconds, false (the panel stays) otherwise.
    bool applyImageDuration(const std::set<Uuid>& ids, double seconds);
    bool reviewHasFocus() const { return m_reviewHasFocus.get(); }
    void setReviewHasFocus(bool focused) { m_reviewHasFocus.set(focused); }

    // ---- Computed from the editor's composition on every read
    const std::variant<MediaComposition::Schedule, MediaComposition::ScheduleFailure>& schedule() const;
    std::vector<Entry> entries() const;
    std::vector<ImageEntry> imageEntries() const;
    // The referenced sources' ids, ordered by their upper-case text.
    std::vector<Uuid> sourceIDs() const;
    DestinationKey destinationKey() const;
    std::vector<ListSection> listSections() const;

    // The review's heading for the composition as edited.
    std::string title() const;
    // "Total " and the schedule's duration; none when the schedule fails.
    std::optional<std::string> totalDurationText() const;
    // "<occurrences> entries · <sources> source files", always plural.
    std::string summaryText() const;
    // "Original (lossless, for editing)" or "Web Playback" by the
    // schedule's mode; none when the schedule fails.
    std::optional<std::string> outputModeText() const;
    // The source check's error, the schedule's once the check is done, or
    // "Checking source media…"; none when all is well.
    std::optional<std::string> sourceStatusMessage() const;
    // The destination's error, its folder (or the ask text) once decided for
    // the current key, else "Checking output location…".
    std::string destinationText() const;
    // The destination row: "Choose a folder after Merge" while forceAsk,
    // else destinationText with the home folder written "~". Its help is
    // destinationText in full.
    std::string destinationRowText() const;
    std::string changeDestinationTitle() const;
    // The row's button: forceAsk switched through perform (undoable).
    void toggleForceAsk();

    // The first condition that fails, none when Merge may go.
    std::optional<Condition> confirmationFailure() const;
    bool holds(Condition condition) const;
    // The rule holds and Merge is not already checking the sources again.
    bool canConfirm() const { return !confirmationFailure() && !confirming(); }
    // When the rule holds, checks every source again (they may have gone
    // since the review opened) and then hands the edited composition, with
    // what the check found, to the confirm callback; true when the check
    // started. A source that fails the check is the source check's error
    // (a gone file by name) and nothing is handed on; an edit meanwhile
    // hands on nothing either (Merge asks again).
    bool confirm();
    // Merge was pressed and its check of the sources runs.
    bool confirming() const { return m_confirming.get(); }
    void cancel();

    // The Edit menu's actions: the field step first (true when a text field
    // being edited took the step), else the editor's undo or redo.
    EditActions editActions(std::function<bool(bool redo)> fieldStep);

    // ---- Output settings, rows, arrangement and selection commands.
    // Every value below is computed from the editor's composition; the
    // schedule, the per-occurrence lookups and the two selection previews
    // are made once per revision (any change of the editor) and reused.

    enum class PickerKind { behavior = 1, outputMedia, canvas };
    struct PickerOption {
        std::string title;
        bool enabled = true;
        friend bool operator==(const PickerOption&, const PickerOption&) = default;
    };
    struct Picker {
        PickerKind kind = PickerKind::outputMedia;
        std::string identifier;  // "merge.review.behavior" ...
        std::string title;       // "Behavior", "Output", "Canvas"
        std::vector<PickerOption> options;
        int current = 0;  // the composition's value among options
        friend bool operator==(const Picker&, const Picker&) = default;
    };
    // Behavior while the review shows images, Output always, Canvas while
    // the schedule succeeds with video output.
    std::vector<Picker> pickers() const;
    // Performs the option's command (nothing for the current value or a
    // disabled option).
    void choose(PickerKind kind, int option);
    // "Images replace the video picture. …": images over sound in a review
    // with images whose timed entries include a video.
    bool showsVideoAudioNote() const;
    static constexpr const char* kVideoAudioNote =
        "Images replace the video picture. The soundtrack uses the videos\u2019 audio.";

    // How the occurrence comes out: "Picture and sound" ... "Checking media…",
    // "Review output choice" when it or its source is gone or the schedule fails.
    std::string treatmentText(const Uuid& id) const;
    // The file name, with " · Copy n" for a copy.
    std::string entryTitle(const Uuid& id, const std::string& url) const;
    // "Entire File" or "Moment".
    std::string entryKindWord(const Uuid& id) const;
    // The 1-based place in the opening order; 1 when not found.
    std::int64_t openingNumber(const Uuid& id) const;
    // An image's display duration in the schedule; none when it has none.
    std::optional<double> imageDisplayDuration(const Uuid& id) const;

    // What one row shows; index is its 0-based place in its list.
    struct RowPresentation {
        Uuid id;
        ListRow::Kind kind = ListRow::Kind::timed;
        int index = 0;
        std::string identifier;           // merge.review.entry.N | merge.review.image.N
        std::string treatmentIdentifier;  // merge.review.treatment.N | merge.review.imageTreatment.N
        std::string durationIdentifier;   // merge.review.duration.N | merge.review.imageDuration.N
        std::string removeIdentifier;     // merge.review.remove.N | merge.review.removeImage.N
        int number = 1;
        std::string title;
        std::string kindLine;
        std::optional<std::string> rangeLine;  // timed rows
        std::optional<std::string> duration;   // an image without a placement has none
        std::string durationLabel;             // "Total duration …" | "Display duration …"
        std::string treatment;
        std::string removeHelp;   // "Remove from merge" | "Remove image from merge"
        std::string removeLabel;  // "Remove entry n" | "Remove image n"
        bool removeEnabled = true;
        // The tile: the file, its kind, the frame's time and its reload key.
        std::string url;
        MediaKind mediaKind = MediaKind::other;
        double seconds = 0;
        std::string thumbnailIdentity;
        friend bool operator==(const RowPresentation&, const RowPresentation&) = default;
    };
    RowPresentation rowPresentation(const ListRow& row, int index) const;

    // A row command's targets: the selection when it holds the row, else the row.
    std::set<Uuid> targetIDs(const Uuid& rowID) const;
    struct MenuItem {
        std::string title;
        bool enabled = true;
        bool divider = false;
        friend bool operator==(const MenuItem&, const MenuItem&) = default;
    };
    enum class RowMenuItem { moveUp = 0, moveDown, duplicate, remove };
    // "Move Up", "Move Down", "Duplicate Selection", a divider, "Remove".
    std::vector<MenuItem> entryMenu(const Uuid& rowID) const;
    void chooseMenuItem(const Uuid& rowID, RowMenuItem item);
    // The row's remove button: remove when allowed, the id leaves the selection.
    void removeEntry(const Uuid& id);
    // removeSelection with ids (the selection when none); the selection then
    // keeps only ids that still name occurrences.
    void removeEntries(std::optional<std::set<Uuid>> ids = std::nullopt);
    void duplicateSelection();
    // The hidden move commands: the whole selection one step.
    void moveSelection(std::int64_t by);
    // A drop in a list of role: rows (offsets among the list's rows) to the
    // row offset destination (the row count for the end). Refused (false)
    // when an offset is not a row of the list.
    bool moveRows(MediaComposition::Role role, const std::set<int>& rows, int destination);

    // ---- Arrangement
    static std::string sortKeyTitle(MediaComposition::SortKey key);
    // The submenu's two buttons: unreversed first.
    static std::pair<std::string, std::string> sortDirectionTitles(MediaComposition::SortKey key);
    // "Custom Order", the sort key's title, or "Original Order".
    std::string arrangementTitle() const;
    // name, fileType, the date keys a source in the folder shown has, duration.
    std::vector<MediaComposition::SortKey> availableSortKeys() const;
    std::map<Uuid, MediaComposition::SortMetadata> sortMetadata() const;
    void applySort(MediaComposition::SortKey key, bool reversed);
    void resetOrder();
    void evenlyDistributeImages();
    bool showsEvenlyDistribute() const;
    bool canEvenlyDistribute() const;
    // "3 selected"; none while nothing is selected.
    std::optional<std::string> selectionCountText() const;
    struct TailNotice {
        std::string identifier;  // merge.review.blackTail | merge.review.silentTail
        std::string text;
        friend bool operator==(const TailNotice&, const TailNotice&) = default;
    };
    // Images over sound whose last image ends before or after the last sound.
    std::optional<TailNotice> tailNotice() const;

    // ---- Selection commands
    std::set<Uuid> selectedStillIDs() const;
    // The one selected occurrence's preview (the entry, or the join after
    // it, 2 s either side); none otherwise. A new id every revision.
    const std::optional<CompositionPreview>& selectionPreview(bool join) const;
    struct CommandState {
        std::string identifier;
        std::string title;
        bool enabled = false;
        std::string help;
        friend bool operator==(const CommandState&, const CommandState&) = default;
    };
    // The edit button ("Edit Duration…" or "Edit Range…"/"Edit Timing…"),
    // "Duplicate", "Remove", "Preview", "Play Entry", "Preview Join".
    enum class SelectionCommand { edit = 0, duplicate, remove, preview, playEntry, previewJoin };
    std::vector<CommandState> selectionCommands() const;
    // The edit button's action: the duration panel for the selected
    // images, else the range panel for the first selected entry.
    void editSelection();
    void editImageDuration();
    void editRange();
    // A fresh preview of the selection when it can be built.
    void openPreview(bool join);

    // ---- The two checks
    // Shown: both start for the current keys. Hidden: both are cancelled.
    void appear();
    void disappear();
    bool isAppeared() const { return m_appeared; }
    // Whether a check has yet to finish for the current key (also while a
    // key prepared earlier is checked again).
    bool isCheckingSources() const;
    bool isCheckingDestination() const;

private:
    // The source check's key: the ids, with the composition it probes.
    struct SourceCheck {
        std::vector<Uuid> ids;
        std::shared_ptr<const MediaComposition> composition;
        // Only the ids are the key.
        bool operator==(const SourceCheck& other) const { return ids == other.ids; }
    };
    // Composition, selection and the depths and tops of both stacks: the
    // editor's operations only push and pop, so the rest cannot differ alone.
    struct EditorSame {
        bool operator()(const MediaCompositionEditor& a, const MediaCompositionEditor& b) const;
    };

    // Stores the editor and restarts whichever check's key has changed.
    void store(MediaCompositionEditor editor);
    void followKeys();
    void startDestinationCheck(DestinationKey key);
    void applySources(const std::vector<Uuid>& ids, const MediaComposition& prepared);
    void failSources(const std::vector<Uuid>& ids, const std::exception_ptr& failure);
    void applyDestination(std::uint64_t run, const DestinationKey& key,
                          OutputDestinationResult<CompositionDestination> result);
    void finishConfirmation(std::uint64_t run, const MediaComposition& checked,
                            const std::optional<MediaComposition>& prepared, const std::exception_ptr& failure);

    PendingMergeReview m_request;
    Services m_services;
    Callbacks m_callbacks;
    bool m_showsImages = false;
    bool m_appeared = false;

    Property<MediaCompositionEditor, EditorSame> m_editor;
    Property<std::optional<DestinationKey>> m_preparedDestinationKey{*this, MergeReviewProperty::preparedDestinationKey};
    Property<std::optional<std::string>> m_destinationError{*this, MergeReviewProperty::destinationError};
    Property<std::optional<std::vector<Uuid>>> m_preparedSourceIDs{*this, MergeReviewProperty::preparedSourceIDs};
    Property<std::optional<std::string>> m_sourcePreparationError{*this, MergeReviewProperty::sourcePreparationError};
    Property<std::optional<Detail>> m_detail{*this, MergeReviewProperty::detail};
    Property<bool> m_reviewHasFocus{*this, MergeReviewProperty::reviewHasFocus, false};
    Property<std::uint64_t> m_rulesRevision{*this, MergeReviewProperty::directoryRulesRevision, 0};
    Property<SheetSize> m_available{*this, MergeReviewProperty::availableSize, {}};
    Property<bool> m_confirming{*this, MergeReviewProperty::confirming, false};
    // The check Merge runs: a new run (or hiding) makes older ones stale.
    std::uint64_t m_confirmRun = 0;
    std::stop_source m_confirmStop;

    // Made on first read after a change of the editor, dropped by invalidate().
    struct Revision {
        std::optional<std::variant<MediaComposition::Schedule, MediaComposition::ScheduleFailure>> schedule;
        std::optional<std::map<Uuid, std::size_t>> occurrenceIndex;   // id -> place in occurrences
        std::optional<std::map<Uuid, double>> imageDurations;         // still id -> placement duration
        std::optional<std::optional<CompositionPreview>> previews[2];  // join false, true
    };
    void invalidate() { m_revision = {}; }
    const MediaComposition::Occurrence* occurrence(const Uuid& id) const;
    mutable Revision m_revision;

    KeyedTask<SourceCheck, MediaComposition> m_sourceCheck;
    // The destination check runs on the main thread: a new run (or hiding)
    // makes the completions of older ones stale.
    std::uint64_t m_destinationRun = 0;
    std::optional<DestinationKey> m_destinationRunKey;
    // A run started and its result (for the current key) not yet in.
    bool m_sourcesPending = false;
    bool m_destinationPending = false;
};

}  // namespace tovrin
