#pragma once
// The tag controller's headless core: the store it works on (held, or made
// once on demand), the availability check of every tagged file that the
// Manage Tags view runs, with its published progress, unavailable files and
// error message, the one path every tag change takes (busy flag, undo and
// redo history, the user's messages), the tag sheet's record of its changes,
// backups and relinking a missing file.
//
//   UserTagController tags(launcher, nullptr, [path] { return UserTagStore::open(path); });
//   connect(&tags, &ObservableObject::changed, view, [&](PropertyId id) { ... });
//   tags.refreshAvailability();   // returns at once; a second call cancels the first check
//   tags.performChange(UserTagController::makeDeleteTagChange(id));
//   tags.undo();                  // the deleted tag comes back
//   tags.presentSheet(selections, std::nullopt);   // ... changes in the sheet ...
//   tags.cancelSheet();           // every one of them taken back, the history as before
//
// Main thread only: the store is made and the check runs on the launcher's
// threads, and their results come back to the main thread, applied only
// while the controller is alive and the check is still the current one.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/tags/viewer_tag_range.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class UserTagEditor;

// Where the controller asks the user for a file. The application answers with
// dialogs; tests and the confined configurations answer without one.
class UserTagFileChoosing {
public:
    virtual ~UserTagFileChoosing() = default;
    // A location to write a JSON backup to, proposing the name; absent when cancelled.
    virtual std::optional<std::filesystem::path> chooseBackupDestination(const std::string& proposedName) = 0;
    // One JSON backup file to read; absent when cancelled.
    virtual std::optional<std::filesystem::path> chooseBackupFile() = 0;
    // One file (no folders) standing for a missing tagged file; absent when cancelled.
    virtual std::optional<std::filesystem::path> chooseOriginalFile(const std::string& message) = 0;
    // The same, offered first in the folder the file was recorded in.
    virtual std::optional<std::filesystem::path> chooseOriginalFile(const std::string& message,
                                                                    const std::filesystem::path& recordedFolder) {
        (void)recordedFolder;
        return chooseOriginalFile(message);
    }
};

// What the menu of a tagged range asks for: the tag's Moments, playing the
// range, exporting the ranges as clips, or merging them into one output.
struct TaggedRangeAction {
    enum class Kind { showMoments = 1, play, export_, merge };
    Kind kind = Kind::play;
    std::optional<Uuid> tagID;  // the tag whose Moments to show (showMoments)

    static TaggedRangeAction showMoments(Uuid tag) { return {Kind::showMoments, tag}; }
    friend bool operator==(const TaggedRangeAction&, const TaggedRangeAction&) = default;
};

class UserTagController : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        unavailableSourcesKey = 1,
        verificationProgressKey,
        errorMessageKey,
        storeKey,
        isBusyKey,
        stateKey,
        historyKey,
        isPresentedKey,
        sheetSelectionsKey,
        presentationHostKey,
    };

    // What the tag views hand to the application; each may be empty (the
    // view then does nothing). Main thread.
    using RangeActionHandler = std::function<void(const TaggedRangeAction& action, const std::filesystem::path& media,
                                                  const std::vector<MomentInterval>& ranges, std::optional<double> time)>;
    using OpenRangeHandler = std::function<void(const std::filesystem::path& media, const MomentInterval& range)>;
    using BrowseHandler = std::function<void(const std::optional<Uuid>& tagID)>;

    // An edit run off the main thread on the store; may throw.
    using Operation = std::function<UserTagChange(UserTagStore& store)>;
    // One recorded change, shared by the lists that hold it: copying the
    // history (the sheet does when it opens) copies no archive.
    using HistoryEntry = std::shared_ptr<const UserTagChange>;
    using History = std::deque<HistoryEntry>;
    // Called after every recorded change, undo and redo, and after a sheet
    // Cancel that completed or stopped. Main thread.
    using ChangeHandler = std::function<void()>;
    using FolderPathsResult = std::function<void(std::vector<std::string> paths, std::exception_ptr error)>;

    using FolderTagIndex = tovrin::FolderTagIndex;
    // The index, or the failure (CancellationError once stopped).
    using FolderTagIndexResult = std::function<void(std::optional<FolderTagIndex> index, std::exception_ptr error)>;
    // A recorded source's current form on the store's volumes (resolveTagSource).
    using TagSourceLookup =
        std::function<std::optional<UserTagSource>(const UserTagSource& recorded, const VolumeFactsProvider& volumes)>;

    using StoreFactory = std::function<std::shared_ptr<UserTagStore>()>;
    // The store, or the failure that kept the controller from having one.
    using StoreResult = std::function<void(std::shared_ptr<UserTagStore> store, std::exception_ptr error)>;

    static constexpr const char* kAvailabilityFailureMessage =
        "Some tagged locations could not be checked. Your tags are preserved; choose Refresh to retry.";
    static constexpr const char* kStoreUnavailableMessage =
        "Tags could not be opened. Check that local tag storage is readable.";
    static constexpr const char* kInvalidRangeMessage =
        "Choose a start before the end, within the media\u2019s playable duration.";
    static constexpr const char* kStaleChangeMessage =
        "The file or tags changed during editing. Reopen Tags to review the current selection.";
    static constexpr const char* kStorageUnreadableChangeMessage =
        "Tags could not be changed. Check that local tag storage is readable.";
    // A user's change refused because another change is still running.
    static constexpr const char* kBusyChangeMessage =
        "Another tag change is still being saved. Try again when it finishes.";
    // An undo or redo the store refused: the tags were changed outside the history.
    static constexpr const char* kHistoryStaleMessage =
        "Tags changed since this action. Close and reopen Tags to see the latest changes.";
    // On the sheet's editor: Cancel stopped at a change the store refused to take back.
    static constexpr const char* kSheetRevertStoppedMessage =
        "Tags changed elsewhere while this sheet was open, so not every change could be reverted.";
    static constexpr const char* kRenameTagActionName = "Rename Tag";
    static constexpr const char* kDeleteTagActionName = "Delete Tag";
    static constexpr const char* kRemoveFileTagsActionName = "Remove File Tags";
    static constexpr const char* kRemoveFileTagsAndMomentsActionName = "Remove File Tags and Moments";
    static constexpr const char* kNameInUseMessage = "A tag already uses that name. Choose another name.";
    static constexpr const char* kChangeFailedMessage = "Tags could not be changed. Check the tag name and try again.";
    static constexpr const char* kBackupSaveFailedMessage = "The tags backup could not be saved.";
    static constexpr const char* kBackupUnreadableMessage =
        "This tags backup couldn\u2019t be read. Nothing was changed.";
    static constexpr const char* kBackupFileName = "Tovrin Tags.json";
    static constexpr const char* kRestoreActionName = "Restore Tags Backup";
    // Changes kept for undo; the oldest goes first.
    static constexpr std::size_t kUndoLimit = 20;

    // launcher must outlive the controller. makeStore runs off the main
    // thread and may throw.
    explicit UserTagController(TaskLauncher& launcher, std::shared_ptr<UserTagStore> store = nullptr,
                               StoreFactory makeStore = {}, QObject* parent = nullptr);
    ~UserTagController() override;  // cancels a running check

    const std::vector<UserTagUnavailable>& unavailableSources() const { return m_unavailableSources.get(); }
    void setUnavailableSources(std::vector<UserTagUnavailable> sources) { m_unavailableSources.set(std::move(sources)); }
    // How many tagged files the running check has checked; nothing when none runs.
    std::optional<std::int64_t> verificationProgress() const { return m_verificationProgress.get(); }
    void setVerificationProgress(std::optional<std::int64_t> progress) { m_verificationProgress.set(progress); }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage.get(); }
    void setErrorMessage(std::optional<std::string> message) { m_errorMessage.set(std::move(message)); }
    // The running check's task (empty while its store is being made).
    const TaskHandle& verificationTask() const { return m_verificationTask; }

    const std::shared_ptr<UserTagStore>& store() const { return m_store.get(); }
    void setStore(std::shared_ptr<UserTagStore> store) { m_store.set(std::move(store)); }
    const StoreFactory& makeStore() const { return m_makeStore; }
    void setStoreFactory(StoreFactory makeStore) { m_makeStore = std::move(makeStore); }
    TaskLauncher& launcher() const { return m_launcher; }

    // True while a tag change runs.
    bool isBusy() const { return m_isBusy.get(); }
    // The tags as last loaded or changed.
    const UserTagArchive& state() const { return m_state.get(); }
    void setState(UserTagArchive state) { m_state.set(std::move(state)); }

    // The editors the inspector and the tag sheet show: each made on first
    // use, kept for the controller's life.
    UserTagEditor& inspector();
    UserTagEditor& sheet();

    // True while the tag sheet is shown. Setting false ends the sheet's
    // record and keeps its changes.
    bool isPresented() const { return m_isPresented.get(); }
    void setPresented(bool presented);

    // ---- The tag sheet and Moments at the playhead (user_tag_controller_moments.cpp)

    static constexpr const char* kTrimMomentActionName = "Trim Moment";
    static constexpr const char* kSplitMomentActionName = "Split Moment";
    static constexpr const char* kEndBeforeStartMessage =
        "Move the playhead past the Moment\u2019s start before setting its end.";
    static constexpr const char* kStartAfterEndMessage =
        "Move the playhead before the Moment\u2019s end before setting its start.";
    static constexpr const char* kSplitOutsideMessage = "Place the playhead strictly inside the Moment to split it.";
    // A playhead this close to a boundary it would move counts as on it.
    static constexpr double kPlayheadBoundaryToleranceSeconds = 0.0005;
    // A playhead less than this past a known duration is taken as the end.
    static constexpr double kDurationOvershootToleranceSeconds = 0.001;
    // The same two as the rules compare them, against microsecondsBetween.
    static constexpr double kPlayheadBoundaryToleranceMicroseconds = 500;
    static constexpr double kDurationOvershootToleranceMicroseconds = 1000;

    // Opens the tag sheet for the selections, recording the view that asked
    // (presentationHost): the sheet editor loads them, the record of the
    // sheet's changes starts empty and both history lists are copied.
    // Nothing while busy, without a store or a store factory, or for no
    // selections.
    void presentSheet(std::vector<UserTagSelection> selections, std::optional<Uuid> presentationHost);
    // Closes the sheet and keeps its changes, each its own undo entry.
    void finishSheet();
    // Takes the sheet's changes back, newest first, and closes it with the
    // history as it was when the sheet opened. Nothing while busy. The store
    // refusing one (the tags changed elsewhere) stops it: the sheet stays
    // open with the changes still to take back, the sheet editor says
    // kSheetRevertStoppedMessage, and the history keeps what it held.
    // changeFinished follows every revert that ran.
    void cancelSheet();
    // The changes made while the sheet is open, oldest first (undo and redo
    // steps included); none while it is closed.
    const std::optional<std::vector<HistoryEntry>>& sheetChanges() const { return m_sheetChanges; }
    // Both history lists as they were when the sheet opened.
    const std::pair<History, History>& historyBeforeSheet() const { return m_historyBeforeSheet; }
    // What the sheet shown last was opened for, and by which view.
    const std::vector<UserTagSelection>& sheetSelections() const { return m_sheetSelections.get(); }
    const std::optional<Uuid>& presentationHost() const { return m_presentationHost.get(); }
    // True while the sheet is shown for that host (none is a host too).
    bool isPresenting(const std::optional<Uuid>& host) const { return isPresented() && presentationHost() == host; }

    // The range rules of editing a Moment start ... end at a playhead
    // (seconds), pure and callable from any thread; every tolerance is
    // compared in whole microseconds (microsecondsBetween), so 1 ms past a
    // 60 s and a 3600 s file read alike. A menu that enables an item by a
    // rule meets no refusal from the edit that applies it.
    //
    // playhead ... end when the playhead is finite, not negative, before the
    // end and more than 500 µs from the start.
    static std::optional<MomentInterval> rangeStartingAtPlayhead(double start, double end, double playhead);
    // start ... playhead when the playhead is finite, after the start and
    // more than 500 µs from the end; with a known duration above 0 a
    // playhead less than 1000 µs past it ends there and one further past
    // gives none, as does an end so moved onto or before the start.
    static std::optional<MomentInterval> rangeEndingAtPlayhead(std::optional<double> duration, double start,
                                                               double end, double playhead);
    // start ... playhead and playhead ... end when start < playhead < end
    // (a zero-length Moment never splits); the halves have no minimum length.
    static std::optional<std::pair<MomentInterval, MomentInterval>> rangesSplitAtPlayhead(double start, double end,
                                                                                          double playhead);

    // The edits of one Moment (the tags' range on the file) at a playhead,
    // each one performChange over UserTagStore::replaceMoments after the
    // file's tag source is verified; done(changed) runs on the main thread
    // when the edit ended, changed true only when the store took it. No new
    // range, no tag, a file that no stored source matches or an unreadable
    // store sets errorMessage (the texts above, kStaleChangeMessage,
    // kStorageUnreadableChangeMessage) and answers false.
    using EditDone = std::function<void(bool changed)>;
    void trimMomentStart(const std::filesystem::path& url, std::set<Uuid> tagIDs, const MomentInterval& range,
                         double playhead, EditDone done);
    void trimMomentEnd(const std::filesystem::path& url, std::set<Uuid> tagIDs, const MomentInterval& range,
                       double playhead, std::optional<double> duration, EditDone done);
    void splitMomentAtPlayhead(const std::filesystem::path& url, std::set<Uuid> tagIDs, const MomentInterval& range,
                               double playhead, EditDone done);
    // The range editor's save: range replaced by newRange for the tags,
    // verified and reported as the trims are, under actionName.
    static constexpr const char* kEditMomentActionName = "Edit Moment";
    void replaceMomentRange(const std::filesystem::path& url, std::set<Uuid> tagIDs, const MomentInterval& range,
                            const MomentInterval& newRange, const std::string& actionName, EditDone done);
    // One Moment of a file: a tag on a range.
    struct TagMoment {
        Uuid tagID;
        MomentInterval range;
    };
    // Removes the Moments of the file in one change ("Remove Moment", or
    // "Remove Moments" for several) after verifying its tag source, as the
    // edits above; nothing (false) for none.
    void removeMoments(const std::filesystem::path& url, std::vector<TagMoment> moments, EditDone done);

    // The ids of the stored sources that are the files now: from the
    // resolved store, off the main thread, each file is observed and a
    // stored source counts when it has the identity of one of them
    // (storedSourcesOfFiles; no folder is listed, so the check costs what the
    // files' own identities cost, however full their folders); a file no
    // source is by identity still is the one whose stored path, links
    // resolved, is its own and whose stored size and date it has (a copy put
    // in its place).
    // A file that cannot be observed (moved away, gone, no regular file)
    // matches nothing. done on the main thread with the ids (empty: none of
    // the files is a stored source now) or the failure: the store's, the
    // read's, or CancellationError once stop is requested, never a partial
    // result.
    using SourceIDsResult = std::function<void(std::set<Uuid> sourceIDs, std::exception_ptr error)>;
    void verifySources(std::vector<std::filesystem::path> urls, SourceIDsResult done, std::stop_token stop = {});
    // The check of verifySources on the calling thread; throws what the
    // store's read throws.
    static std::set<Uuid> verifiedSourceIDs(const UserTagStore& store, const std::vector<std::filesystem::path>& urls,
                                            const std::stop_token& stop);

    // The tagged ranges of one file from the store: the file observed off
    // the main thread, its stored source found by identity, its range
    // assignments (redirected tags followed one step, missing tags skipped)
    // grouped by interval with names in tagNameLess order, the ranges in
    // startsBefore order. No matching source: none. done on the main thread
    // with the ranges or the failure (no store, a file that cannot be
    // observed, a read error; CancellationError once stop is requested).
    using TagRangesResult = std::function<void(std::vector<ViewerTagRange> ranges, std::exception_ptr error)>;
    void mediaTagRanges(const std::filesystem::path& url, std::stop_token stop, TagRangesResult done);
    // The same grouping over an archive read for the observed file.
    static std::vector<ViewerTagRange> tagRangesOfSource(const UserTagArchive& archive, const UserTagSource& observed);

    // Installed by the application state: a tagged range's menu action, a
    // range to open, browsing by a tag (none: all tags), and the news that
    // the tags changed (ChangeHandler).
    RangeActionHandler onRangeAction;
    OpenRangeHandler onOpenRange;
    BrowseHandler onBrowse;
    ChangeHandler onChange;

    // The dialogs backups and relinking ask through; none cancels every choice.
    void setFileChooser(std::shared_ptr<UserTagFileChoosing> chooser) { m_chooser = std::move(chooser); }
    const std::shared_ptr<UserTagFileChoosing>& fileChooser() const { return m_chooser; }
    // What the backup is dated with; the system clock by default.
    void setClock(std::function<SystemTime()> now) { m_now = std::move(now); }

    // The one path of tag changes. Refused while busy (false: nothing runs,
    // nothing is said and changeFinished does not follow); otherwise true:
    // isBusy set and errorMessage cleared, then the held (else the
    // resolved) store, the operation run on the launcher, state set to the
    // change's after. A change that changed something joins the sheet's
    // record while the sheet is open, is pushed for undo (at most
    // kUndoLimit), empties redo, and onChange runs. A failure leaves state
    // as it was and sets errorMessage to changeErrorMessage (a store that
    // cannot be made: kStoreUnavailableMessage, tried again next time).
    // changeFinished follows every run, after a kBusyChangeMessage is cleared.
    bool performChange(Operation operation);
    // What a user's request runs: performChange, with a refusal answered by
    // kBusyChangeMessage (false) rather than dropped without a word.
    bool requestChange(Operation operation);
    // The user's words for a failed change.
    static std::string changeErrorMessage(const std::exception_ptr& error);

    // The changes other views hand to the pipeline.
    static Operation makeRenameTagChange(Uuid tagID, std::string name);
    static Operation makeDeleteTagChange(Uuid tagID);
    static Operation makeReplaceMomentsChange(std::set<Uuid> tagIDs, Uuid sourceID,
                                              std::vector<MomentInterval> oldRanges,
                                              std::vector<MomentInterval> newRanges, std::string actionName);

    // The history, oldest first; the newest undo (redo) entry is the last.
    const History& undoStack() const { return m_undo; }
    const History& redoStack() const { return m_redo; }
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The action names of the newest entries (announced under historyKey).
    const std::optional<std::string>& undoActionName() const { return m_undoActionName; }
    const std::optional<std::string>& redoActionName() const { return m_redoActionName; }
    void updateActionNames();
    // One step back (redo false) or forward: the store puts the entry's
    // before back only while the stored tags are exactly its after, and the
    // inverse it returns moves to the other list (and joins the sheet's
    // record while the sheet is open). Nothing while busy, without a held
    // store or with nothing to step to. A refusal or failure says
    // kHistoryStaleMessage and leaves both lists as they were, so the entry
    // stays until a new change replaces the history's head. changeFinished
    // follows every step that ran.
    void applyHistoryStep(bool redo);
    void undo() { applyHistoryStep(false); }
    void redo() { applyHistoryStep(true); }

    // Asks for a location (JSON, proposed kBackupFileName); cancelling ends
    // it. Then the resolved store (opened when none is held yet; a failure
    // sets kBackupSaveFailedMessage): the whole archive is read and written
    // as a tags backup dated now (pretty-printed, sorted keys) atomically,
    // so an existing file is replaced whole or kept byte for byte, then
    // `then` runs. A failed read or write sets kBackupSaveFailedMessage and
    // skips it. Sets no busy flag, clears no message, records no history.
    // exportFinished follows every attempt that got a location.
    void exportTagsBackup(std::function<void()> then = {});
    // Asks for one JSON file; cancelling ends it. The file is read and
    // checked off the main thread (an envelope of the tags kind, or a bare
    // archive from before the envelope); a bad one sets the backup error's
    // message (kBackupUnreadableMessage for a file that cannot be read) and
    // changes nothing; a good one replaces every tag through requestChange
    // ("Restore Tags Backup"; one undo brings the previous tags back, a
    // backup equal to the stored tags records nothing), answered while busy
    // with kBusyChangeMessage.
    void importTagsBackup();
    // Asks for the file that stands for the source (one file, no folders,
    // locateMessage); cancelling ends it. The chosen file is observed with a
    // locator record off the main thread and the source relinked to it
    // through requestChange ("Locate Tagged File"), keeping its id and so
    // every tag; the store refuses a file whose size or date differs
    // (kStaleChangeMessage), one that is another source already or is no
    // regular file (kChangeFailedMessage).
    void locateSource(const UserTagSource& source);
    // "Choose the original file for “clip.mov”. Its saved size and modification date must match."
    static std::string locateMessage(const UserTagSource& source);

    // The folders of the files carrying the tag, sorted ascending (byte
    // order), from the resolved store off the main thread; done on the main
    // thread with the paths or the failure.
    void tagFolderPaths(const Uuid& tagID, FolderPathsResult done);

    // Calls done on the main thread with the held store at once; otherwise
    // runs makeStore once on the launcher and keeps what it returns as the
    // store: calls made while it runs wait for that one result, so the file
    // is opened and migrated once. UserTagError invalidSource without either.
    // Not called when the controller is gone by then.
    void resolvedStore(StoreResult done);

    // The tag index of one folder (its path with links resolved) over the
    // listed files: from the resolved store, the sources of that folder are
    // read again against the disk and the index built, both off the main
    // thread (buildFolderTagIndex, each source looked up by lookup on the
    // store's volumes). done runs on the main thread with the index, or the
    // store's or the read's failure, or CancellationError once stop is
    // requested (checked after the read and again before done).
    void folderTagIndex(std::string folderPath, std::vector<std::filesystem::path> files, TagSourceLookup lookup,
                        std::stop_token stop, FolderTagIndexResult done);

    // Removes the whole-file tags (with includingMoments every tag and
    // Moment) of the files: nothing for an empty list; the files' tag
    // sources are verified against the disk first (off the main thread) and
    // only verified ones change, in one requestChange named
    // kRemoveFileTagsActionName (kRemoveFileTagsAndMomentsActionName). A
    // store or verification failure sets kStorageUnreadableChangeMessage.
    // done runs on the main thread once the change has finished, or at once
    // when there is nothing to change or another change still runs (then
    // with kBusyChangeMessage).
    void removeFileTags(std::vector<std::filesystem::path> urls, bool includingMoments, std::function<void()> done = {});

    // Cancels a running check and starts a new one: every tagged file is
    // checked in pages, each result recorded in the database; progress and
    // the list of unavailable files are published after each page. A failure
    // ends it with kAvailabilityFailureMessage; cancellation ends it silently.
    void refreshAvailability();

signals:
    // A check finished or failed (not sent for a cancelled or replaced one).
    void availabilityCheckEnded();
    // A change that ran ended (applied, unchanged or failed).
    void changeFinished();
    // An undo (redo true: a redo) the store refused, kHistoryStaleMessage
    // in errorMessage: sent before its changeFinished, so the view the user
    // acted in can say so.
    void historyStepRefused(bool redo);
    // A backup export that had a location ended; saved tells whether it was written.
    void exportFinished(bool saved);
    // A chosen backup file was read: valid tells whether a restore was started.
    void restoreFileRead(bool valid);

private:
    void startCheck(std::shared_ptr<UserTagStore> store, std::uint64_t generation);
    void failCheck(std::uint64_t generation);
    void runOn(std::shared_ptr<UserTagStore> store, Operation operation);
    void recordChange(UserTagChange change);
    void finishHistoryStep(UserTagChange inverse, bool redo);
    void finishSheetRevert(std::optional<UserTagArchive> reverted, std::size_t revertedCount, std::exception_ptr failure);
    void endChange();
    void notifyChange() const;
    void replaceMomentAfterVerifying(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                     const MomentInterval& range, std::vector<MomentInterval> newRanges,
                                     std::string actionName, EditDone done);
    // Verifies the file's source, then runs the operation for it through
    // performChange; done(changed) as the edits report it. Refused while
    // another change runs: kBusyChangeMessage until that change ends.
    void changeVerifiedSource(const std::filesystem::path& url,
                              std::function<UserTagChange(UserTagStore& store, const Uuid& sourceID)> operation,
                              EditDone done);

    TaskLauncher& m_launcher;
    StoreFactory m_makeStore;
    Property<std::vector<UserTagUnavailable>> m_unavailableSources{*this, unavailableSourcesKey};
    Property<std::optional<std::int64_t>> m_verificationProgress{*this, verificationProgressKey};
    Property<std::optional<std::string>> m_errorMessage{*this, errorMessageKey};
    Property<std::shared_ptr<UserTagStore>> m_store{*this, storeKey};
    Property<bool> m_isBusy{*this, isBusyKey, false};
    Property<UserTagArchive> m_state{*this, stateKey};
    Property<bool> m_isPresented{*this, isPresentedKey, false};
    Property<std::vector<UserTagSelection>> m_sheetSelections{*this, sheetSelectionsKey};
    Property<std::optional<Uuid>> m_presentationHost{*this, presentationHostKey};
    std::unique_ptr<UserTagEditor> m_inspector;
    std::unique_ptr<UserTagEditor> m_sheet;
    History m_undo;  // newest last
    History m_redo;  // newest last
    std::optional<std::string> m_undoActionName;
    std::optional<std::string> m_redoActionName;
    std::optional<std::vector<HistoryEntry>> m_sheetChanges;  // recording while present
    std::pair<History, History> m_historyBeforeSheet;
    std::shared_ptr<UserTagFileChoosing> m_chooser;
    std::function<SystemTime()> m_now;
    TaskHandle m_verificationTask;
    std::uint64_t m_checkGeneration = 0;  // the current check; older results are dropped
    std::vector<StoreResult> m_storeWaiters;  // while makeStore runs: everyone asking for the store
};

}  // namespace tovrin
