#pragma once
// The browser at a Moment Watch: showing a watch and coming back to the
// folder, the focused Moment remembered per watch, the click selection of
// Moment rows and the collapsed source groups; the looping Moment playlist;
// what the user asks of saved watches (builder, rename, deletion, backups);
// and playing, exporting and merging a watch's Moments. The watches
// themselves are the controller's. Above the locations and the merge; the
// browser and the viewers take part through links.
//
//   MomentWatchesState watches(desktop, locations, merge, services, links);
//   watches.showMomentWatch(id);                       // the watch's remembered focus, nothing selected
//   watches.updateMomentSelection(row, shownRows, {.shift = true});
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(MomentWatchesProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/momentwatches/backup_file_chooser.h"
#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/appstate/momentwatches/moment_watches_values.h"
#include "Tovrin/appstate/values/selection_modifiers.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/momentwatch/controller/moment_watch_builder_presentation.h"
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_playlist.h"
#include "Tovrin/momentwatch/moment_watch_source_group.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovrin {

class ClipExportService;
class LocationsState;
class MergeState;
class MomentWatchController;
class UserTagController;
class DesktopState;

class MomentWatchesState final : public MomentWatchesModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    struct Services {
        // The watches (required).
        std::shared_ptr<MomentWatchController> momentWatches;
        // The tags a restored backup's rules may name (required, owned by the state).
        UserTagController* userTags = nullptr;
        // The Moment exports (required, owned by the state).
        ClipExportService* clipExports = nullptr;
    };
    // A file a viewer holds: its path and the position it is at.
    struct LoadedMedia {
        std::string path;
        double seconds = 0;
    };
    // What the browser and the viewers do when the watches ask.
    struct Links {
        // The browser goes to a watch: from a folder its viewport is saved
        // first; then the viewer returns (unless preserved), the search
        // navigation and the viewers are left.
        std::function<void(bool fromFolder)> leaveBrowserForWatch;
        // Back from a watch to the folder: no detached item, the folder's
        // selection and place restored, the browser shown.
        std::function<void(const URL& folder)> returnToFolder;
        // The browser shown (viewerMode browser), and the mode now.
        std::function<void()> showBrowser;
        std::function<ViewerMode()> viewerMode;
        // The transcript rows a match shows beside its file.
        std::function<void(const MomentMatch&)> showMatchTranscript;
        // The file opened directly at a time.
        std::function<void(const URL&, std::optional<double> seconds, bool autoplay, bool hasTranscript)>
            openDirectViewer;
        // What the video (MediaKind::video) or audio viewer holds; none for another kind.
        std::function<std::optional<LoadedMedia>(MediaKind)> loadedMedia;
        // The range previews of both viewers end; both viewers pause (the video's position written).
        std::function<void()> clearRangePreviews;
        std::function<void()> pauseViewers;
    };

    MomentWatchesState(DesktopState& desktop, LocationsState& locations, MergeState& merge, Services services,
                       Links links, QObject* parent = nullptr);
    ~MomentWatchesState() override;

    MomentWatchController& momentWatches() const { return *m_services.momentWatches; }

    // ---- The shown watch, its Moment selection and the collapsed groups

    const std::optional<MomentMatchID>& selectedMomentID() const override { return m_selectedMomentID.get(); }
    void setSelectedMomentID(std::optional<MomentMatchID> value) override { m_selectedMomentID.set(std::move(value)); }
    const std::unordered_set<MomentMatchID>& selectedMomentIDs() const override { return m_selectedMomentIDs.get(); }
    void setSelectedMomentIDs(std::unordered_set<MomentMatchID> value) override
        { m_selectedMomentIDs.set(std::move(value)); }
    const std::optional<MomentMatchID>& momentSelectionAnchorID() const override { return m_momentSelectionAnchorID; }
    // A drag over Moment rows sets its start as the anchor.
    void setMomentSelectionAnchorID(std::optional<MomentMatchID> id) override
        { m_momentSelectionAnchorID = std::move(id); }
    const std::map<Uuid, MomentMatchID>& selectedMomentByWatch() const override { return m_selectedMomentByWatch; }
    const std::map<Uuid, std::set<std::string>>& collapsedMomentSourceIDsByWatch() const override
        { return m_collapsedMomentSourceIDsByWatch.get(); }
    void setCollapsedMomentSourceIDsByWatch(std::map<Uuid, std::set<std::string>> value) override
        { m_collapsedMomentSourceIDsByWatch.set(std::move(value)); }
    // The shown watch's filter of its sources.
    const std::string& momentSourceSearchText() const override { return m_momentSourceSearchText.get(); }
    void setMomentSourceSearchText(std::string value) override { m_momentSourceSearchText.set(std::move(value)); }

    // The live state of the shown watch; null at a folder or without a state.
    const MomentWatchLiveState* currentMomentWatchState() const override;
    // The shown watch's first match whose identity is selectedMomentID.
    std::optional<MomentMatch> selectedMomentMatch() const override;
    // The browser shows the watch: the left watch's focus remembered (a
    // folder's viewport saved instead), the viewers left, the controller's
    // active watch set, the watch's remembered focus restored while it still
    // has that Moment (else its first), nothing selected. Nothing for a
    // watch without a state.
    void showMomentWatch(const Uuid& watchID) override;
    // Back from a watch to the current folder, its selection and place
    // restored; nothing at a folder.
    void showCurrentFolderDestination() override;
    // The focus, remembered for the shown watch.
    void setSelectedMoment(std::optional<MomentMatchID> id) override;
    // The shown watch's focus into selectedMomentByWatch (none removes it);
    // nothing at a folder.
    void rememberShownMomentFocus() override;
    // The match focused and its file opened at its start, playing; only
    // while a watch is shown.
    void openMomentMatch(const MomentMatch& match) override;
    // The viewer's Previous and Next over the shown watch's matches: false
    // in the browser, without a watch state or a focused match in it; else
    // true, also when nothing opens. Past the last loaded match with a next
    // page, that page is loaded and its first new match opened.
    bool stepMomentMatch(int offset) override;
    // A click on a Moment row (Ctrl toggles, with Shift too; Shift extends);
    // selections outside ordered (collapsed or filtered groups) stay.
    void updateMomentSelection(const MomentMatchID& clicked, const std::vector<MomentMatchID>& ordered,
                               SelectionModifiers modifiers) override;
    // Exactly these selected, the first as anchor and focus (the focus kept
    // for none; not remembered per watch).
    void selectMoments(const std::vector<MomentMatchID>& ids) override;
    // The displayed matches changed: the selection and anchor keep only
    // theirs, a focus no longer among them moves to the first.
    void reconcileMomentSelection(const std::vector<MomentMatch>& matches) override;
    // A source group's selection toggled as one; an anchor left unselected goes.
    void toggleMomentGroupSelection(const std::vector<MomentMatch>& group) override;
    // The collapsed source groups of a watch (source IDs are the results view's).
    bool isMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) const override;
    void toggleMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) override;
    void setMomentSourcesCollapsed(const Uuid& watchID, const std::set<std::string>& sourceIDs,
                                   bool collapsed) override;
    void pruneCollapsedMomentSources(const Uuid& watchID, const std::set<std::string>& keptSourceIDs) override;

    // ---- The Moment playlist

    const std::optional<MomentPlaylist>& momentPlaylist() const override { return m_momentPlaylist.get(); }
    void setMomentPlaylist(std::optional<MomentPlaylist> value) override { m_momentPlaylist.set(std::move(value)); }
    const std::optional<MomentPlaylistEntry>& momentPlaylistAwaitingEntryStart() const override
        { return m_momentPlaylistAwaitingEntryStart; }

    // The playlist's refusals (in lastErrorMessage only).
    static constexpr const char* kNoPlayableMomentMessage = "Select at least one playable Moment.";
    static constexpr const char* kMomentSourceUnavailableMessage =
        "A selected Moment source is unavailable. Reconnect it and try again.";
    static constexpr const char* kMomentSourceKindMessage =
        "Selected Moments can play only from supported video or audio sources.";
    // A report this close to an entry's end ends it; this close to its start starts it.
    static constexpr double kMomentPlaylistEndTolerance = 0.05;
    static constexpr double kMomentPlaylistStartTolerance = 0.1;
    // Every range of every source in order, looping: refused whole (one
    // message, the playlist before kept) for no range, an invalid range, a
    // missing file or a file neither video nor audio; else range previews
    // end and the first entry opens.
    void playMoments(const std::vector<SourceClipRanges>& sources) override;
    // The viewers' position reports: at or past the current entry's end
    // (minus the tolerance) the next entry opens, unless the entry still
    // waits for the viewer to reach its start.
    void updateMomentPlaylistProgress(const std::optional<URL>& loadedURL, double seconds) override;
    // The playlist's step: false unless a video or audio viewer shows a
    // playlist's entry; else the entry offset away (looping) opens.
    bool stepMomentPlaylist(int offset) override;
    // The playlist dropped; with pause both viewers pause (the video's position written).
    void endMomentPlaylist(bool pause) override;
    // The seek openDirectViewer hands a viewer for a time-based file; none otherwise.
    static std::optional<MomentPlaybackSeek> momentPlaybackSeek(const URL& url, std::optional<double> seconds,
                                                                bool autoplay);

    // ---- Saved watches: builder, rename, deletion and backups

    const std::optional<Uuid>& pendingMomentWatchDeletionID() const override
        { return m_pendingMomentWatchDeletionID.get(); }
    void setPendingMomentWatchDeletionID(std::optional<Uuid> value) override
        { m_pendingMomentWatchDeletionID.set(std::move(value)); }
    const std::optional<std::string>& pendingUnsupportedMomentWatchDeletionID() const override
        { return m_pendingUnsupportedMomentWatchDeletionID.get(); }
    void setPendingUnsupportedMomentWatchDeletionID(std::optional<std::string> value) override
        { m_pendingUnsupportedMomentWatchDeletionID.set(std::move(value)); }
    bool isMomentWatchRenamePresented() const override { return m_isMomentWatchRenamePresented.get(); }
    void setMomentWatchRenamePresented(bool value) override { m_isMomentWatchRenamePresented.set(value); }
    const std::optional<Uuid>& renamingMomentWatchID() const override { return m_renamingMomentWatchID.get(); }
    void setRenamingMomentWatchID(std::optional<Uuid> value) override { m_renamingMomentWatchID.set(std::move(value)); }
    const std::string& momentWatchRenameDraft() const override { return m_momentWatchRenameDraft.get(); }
    void setMomentWatchRenameDraft(std::string value) override { m_momentWatchRenameDraft.set(std::move(value)); }
    const std::optional<MomentWatchBuilderPresentation>& momentWatchBuilderPresentation() const override
        { return m_momentWatchBuilderPresentation.get(); }
    void setMomentWatchBuilderPresentation(std::optional<MomentWatchBuilderPresentation> value) override
        { m_momentWatchBuilderPresentation.set(std::move(value)); }
    const std::optional<std::string>& momentWatchBackupMessage() const override
        { return m_momentWatchBackupMessage.get(); }
    void setMomentWatchBackupMessage(std::optional<std::string> value) override
        { m_momentWatchBackupMessage.set(std::move(value)); }

    // Two-way bindings of the views, each through its setter.
    Property<bool>& bindableIsMomentWatchRenamePresented() override { return m_isMomentWatchRenamePresented; }
    Property<std::string>& bindableMomentWatchRenameDraft() override { return m_momentWatchRenameDraft; }
    Property<std::optional<MomentWatchBuilderPresentation>>& bindableMomentWatchBuilderPresentation() override
        { return m_momentWatchBuilderPresentation; }

    // Builder presentations (nothing for a watch without a state or a storage
    // ID without a record), each with a fresh id and no initial query.
    void editMomentWatch(const Uuid& watchID) override;
    void duplicateMomentWatch(const Uuid& watchID) override;
    void presentMomentWatchBuilder(const Uuid& watchID, MomentWatchBuilderMode::Kind mode) override;
    void inspectUnsupportedMomentWatch(const std::string& storageID) override;
    // Rename: the sheet opens with the current name; the commit clears the
    // sheet's state first, then stores the name (a refusal reported, TVR-WAT-0002).
    void beginMomentWatchRename(const Uuid& watchID) override;
    QFuture<void> commitMomentWatchRename() override;
    // Deletion after confirmation; deleteMomentWatch answers whether the
    // watch went (a failure reported, TVR-WAT-0002).
    void requestMomentWatchDeletion(const Uuid& watchID) override;
    QFuture<void> confirmMomentWatchDeletion() override;
    QFuture<bool> deleteMomentWatch(const Uuid& watchID) override;
    void requestUnsupportedMomentWatchDeletion(const std::string& storageID) override;
    QFuture<void> confirmUnsupportedMomentWatchDeletion() override;
    void cancelUnsupportedMomentWatchDeletion() override;
    // Backups through the installed chooser (JSON, "Tovrin Moment
    // Watches.json"); a cancel, or no chooser, changes nothing.
    static constexpr const char* kMomentWatchBackupFileName = "Tovrin Moment Watches.json";
    static constexpr const char* kMomentWatchBackupSaveFailedMessage = "The Moment Watches backup could not be saved.";
    void exportMomentWatchBackup() override;
    void restoreMomentWatchBackup() override;
    // What follows the chooser: the loaded watches written atomically to
    // file, or the file's watches restored; each ends with
    // momentWatchBackupMessage set.
    QFuture<void> saveMomentWatchBackup(const URL& file) override;
    QFuture<void> restoreMomentWatchBackup(const URL& file) override;
    void setBackupFileChooser(std::shared_ptr<BackupFileChooser> chooser) { m_backupFileChooser = std::move(chooser); }
    const std::shared_ptr<BackupFileChooser>& backupFileChooser() const { return m_backupFileChooser; }

    // ---- Playing, exporting and merging a watch's Moments

    // The refusals of merging a watch's Moments.
    static constexpr const char* kUnmergeableMomentsMessage =
        "Select videos, audio files, or images; documents and other files cannot be merged.";
    // No selected match, or every selected one a non-empty video or audio
    // Moment or an image.
    static bool isMomentSelectionActionable(const std::vector<MomentMatch>& matches,
                                            const std::unordered_set<MomentMatchID>& selected);
    // The groups' playable ranges in group order (each group's sorted by
    // start, end, then evidence); empty when the selection is not actionable.
    static std::vector<SourceClipRanges> playableSourceRanges(const std::vector<MomentWatchSourceGroup>& groups,
                                                              const std::unordered_set<MomentMatchID>& selected);
    // One video or audio group's Moments (the selected ones, or all) in
    // that order; none when none is left or one is empty.
    static std::optional<SourceClipRanges> sourceClipRanges(
        const MomentWatchSourceGroup& group, const std::optional<std::unordered_set<MomentMatchID>>& selected);
    // The selected non-empty video and audio Moments per file, in list order.
    static std::vector<SourceClipRanges> exportSourceRanges(const std::vector<MomentMatch>& matches,
                                                            const std::unordered_set<MomentMatchID>& selected);
    // The selected images' files, each once, in order of first appearance.
    static std::vector<URL> selectedImageURLs(const std::vector<MomentWatchSourceGroup>& groups,
                                              const std::unordered_set<MomentMatchID>& selected);
    // The shown watch's selected Moments as separate clips; nothing without
    // a watch state or a usable selection.
    void exportWatchMoments(const ClipExportOptions& options, bool forceAsk) override;
    // True unless the shown watch found the path unreachable.
    bool isMomentSourceReachable(const std::string& mediaPath) const override;
    // Every Moment of one source merged after review; an unreachable source
    // is reported (TVR-WAT-0004) and opens no review.
    void mergeMomentSource(const MomentWatchSourceGroup& group, const ClipExportOptions& options,
                           bool forceAsk) override;
    // The selected Moments merged after review: images as stills, whole-file
    // tags as whole files too; an unmergeable selection or an unreachable
    // input (TVR-WAT-0004) refused with its message.
    void mergeWatchMoments(const std::vector<MomentWatchSourceGroup>& groups, const ClipExportOptions& options,
                           bool forceAsk) override;

    // A failed watch store action: reported under "MomentWatch" and shown.
    void reportMomentWatchStoreFailure(const char* title, const char* message, const char* recovery,
                                       const std::exception_ptr& error) override;

private:
    void refreshMomentPlaylistAwaitingStart(const MomentPlaylistEntry& entry);
    void openCurrentMomentPlaylistEntry();
    // The watch's query of the shown watch, or none.
    std::optional<std::string> shownMomentWatchQuery() const;
    void reportMomentWatchSourceUnavailable(const char* title, const char* message, const char* recovery);

    DesktopState& m_desktop;
    LocationsState& m_locations;
    MergeState& m_merge;
    Services m_services;
    Links m_links;

    Property<std::optional<MomentMatchID>> m_selectedMomentID{*this, MomentWatchesProperty::selectedMomentID};
    Property<std::unordered_set<MomentMatchID>> m_selectedMomentIDs{*this, MomentWatchesProperty::selectedMomentIDs};
    Property<std::optional<MomentPlaylist>> m_momentPlaylist{*this, MomentWatchesProperty::momentPlaylist};
    std::optional<MomentPlaylistEntry> m_momentPlaylistAwaitingEntryStart;
    std::optional<MomentMatchID> m_momentSelectionAnchorID;
    Property<std::map<Uuid, std::set<std::string>>> m_collapsedMomentSourceIDsByWatch{
        *this, MomentWatchesProperty::collapsedMomentSourceIDsByWatch};
    Property<std::string> m_momentSourceSearchText{*this, MomentWatchesProperty::momentSourceSearchText};
    Property<std::optional<Uuid>> m_pendingMomentWatchDeletionID{*this,
                                                                 MomentWatchesProperty::pendingMomentWatchDeletionID};
    Property<std::optional<std::string>> m_pendingUnsupportedMomentWatchDeletionID{
        *this, MomentWatchesProperty::pendingUnsupportedMomentWatchDeletionID};
    Property<bool> m_isMomentWatchRenamePresented{*this, MomentWatchesProperty::isMomentWatchRenamePresented, false};
    Property<std::optional<Uuid>> m_renamingMomentWatchID{*this, MomentWatchesProperty::renamingMomentWatchID};
    Property<std::string> m_momentWatchRenameDraft{*this, MomentWatchesProperty::momentWatchRenameDraft};
    Property<std::optional<MomentWatchBuilderPresentation>> m_momentWatchBuilderPresentation{
        *this, MomentWatchesProperty::momentWatchBuilderPresentation};
    Property<std::optional<std::string>> m_momentWatchBackupMessage{*this,
                                                                    MomentWatchesProperty::momentWatchBackupMessage};
    // The focus each watch had when it was last left.
    std::map<Uuid, MomentMatchID> m_selectedMomentByWatch;
    std::shared_ptr<BackupFileChooser> m_backupFileChooser;
    // Backup files are read and written here.
    TaskLauncher m_momentWatchWork{1};
};

}  // namespace tovrin
