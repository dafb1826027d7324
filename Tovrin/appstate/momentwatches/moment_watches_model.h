/*
 * Declares the abstract interface through which views read and change Moment Watch state without
 * depending on the class that holds it. Getters return const references to current values, setters
 * replace whole values, and the ids in MomentWatchesProperty let an observer subscribe to
 * particular ones. The focused Moment, the set of selected Moments and the selection anchor are
 * three separate pieces of state, which the selection methods keep in step. The live state is a
 * borrowed pointer that may be null, so it is best fetched again whenever it is needed. Work that
 * finishes later is returned as a QFuture.
 */
#pragma once
// The Moment Watches as the views and the areas above see them: the watch
// shown with its Moment selection and collapsed groups, the Moment playlist,
// the saved watches' builder, rename, deletion and backups, and playing,
// exporting and merging a watch's Moments. MomentWatchesState implements it;
// a view takes a MomentWatchesModel& and includes this header only.
//
//   watches.showMomentWatch(watchID);
//   binder.bind(this, watches, {MomentWatchesProperty::selectedMomentIDs}, [&] { refresh(); });

#include "Tovrin/momentwatch/controller/moment_watch_builder_presentation.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/observation/property.h"

#include <QFuture>

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovrin {

// Forward declarations are enough for functions that are only declared here. Code that calls one
// taking SelectionModifiers by value, or that reads a MomentWatchLiveState, needs the full
// definition.
class MomentPlaylist;
class Uuid;
struct ClipExportOptions;
struct MomentPlaylistEntry;
struct MomentWatchLiveState;
struct MomentWatchSourceGroup;
struct SelectionModifiers;
struct SourceClipRanges;

// The ids changed() carries (this area's from 4001; the areas' ids are distinct).
struct MomentWatchesProperty {
    // Values count up from the first, so selectedMomentIDs is 4002 and momentWatchBackupMessage is
    // 4012. Inserting an entry in the middle renumbers all those after it. The selection anchor,
    // the focus remembered per watch and the playlist entry awaiting its start have no id here.
    enum Id : PropertyId {
        selectedMomentID = 4001,
        selectedMomentIDs,
        momentPlaylist,
        collapsedMomentSourceIDsByWatch,
        momentSourceSearchText,
        pendingMomentWatchDeletionID,
        pendingUnsupportedMomentWatchDeletionID,
        isMomentWatchRenamePresented,
        renamingMomentWatchID,
        momentWatchRenameDraft,
        momentWatchBuilderPresentation,
        momentWatchBackupMessage,
    };
};

// Every operation is pure virtual, so an implementer must supply them all.
class MomentWatchesModel : public ObservableObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    // ---- The shown watch, its Moment selection and the collapsed groups
    virtual const std::optional<MomentMatchID>& selectedMomentID() const = 0;
    // Changes the focus alone. Use setSelectedMoment when the shown watch should remember the
    // choice at once; otherwise the focus is stored when the browser leaves the watch.
    virtual void setSelectedMomentID(std::optional<MomentMatchID> value) = 0;
    virtual const std::unordered_set<MomentMatchID>& selectedMomentIDs() const = 0;
    virtual void setSelectedMomentIDs(std::unordered_set<MomentMatchID> value) = 0;
    // The fixed end of a range selection. It may be empty, and clearing or replacing the selection
    // through setSelectedMomentIDs does not move it, so the two have to be updated together.
    virtual const std::optional<MomentMatchID>& momentSelectionAnchorID() const = 0;
    virtual void setMomentSelectionAnchorID(std::optional<MomentMatchID> id) = 0;
    virtual const std::map<Uuid, MomentMatchID>& selectedMomentByWatch() const = 0;
    // Maps each watch to the ids of its collapsed source groups. A watch without an entry and one
    // with an empty set both mean that every group is expanded.
    virtual const std::map<Uuid, std::set<std::string>>& collapsedMomentSourceIDsByWatch() const = 0;
    virtual void setCollapsedMomentSourceIDsByWatch(std::map<Uuid, std::set<std::string>> value) = 0;
    virtual const std::string& momentSourceSearchText() const = 0;
    virtual void setMomentSourceSearchText(std::string value) = 0;
    // Null at a folder or for a watch without a live state.
    virtual const MomentWatchLiveState* currentMomentWatchState() const = 0;
    // Returns a copy, which stays valid when the live state is replaced.
    virtual std::optional<MomentMatch> selectedMomentMatch() const = 0;
    // Does nothing for a watch without a live state. The folder is not lost:
    // showCurrentFolderDestination goes back to it.
    virtual void showMomentWatch(const Uuid& watchID) = 0;
    virtual void showCurrentFolderDestination() = 0;
    virtual void setSelectedMoment(std::optional<MomentMatchID> id) = 0;
    virtual void rememberShownMomentFocus() = 0;
    // Has an effect only while a watch is shown. Pass a copy if the match belongs to a live state,
    // since opening may replace that state.
    virtual void openMomentMatch(const MomentMatch& match) = 0;
    // False when the step is not the watch's to take.
    virtual bool stepMomentMatch(int offset) = 0;
    // ordered holds the rows now visible, in display order, because a Shift range follows that
    // order. Selected Moments that are not in it stay selected.
    virtual void updateMomentSelection(const MomentMatchID& clicked, const std::vector<MomentMatchID>& ordered,
                                       SelectionModifiers modifiers) = 0;
    virtual void selectMoments(const std::vector<MomentMatchID>& ids) = 0;
    // Call it with the new matches after a watch's results change, so that selection, anchor and
    // focus do not refer to Moments that have gone.
    virtual void reconcileMomentSelection(const std::vector<MomentMatch>& matches) = 0;
    virtual void toggleMomentGroupSelection(const std::vector<MomentMatch>& group) = 0;
    virtual bool isMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) const = 0;
    virtual void toggleMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) = 0;
    virtual void setMomentSourcesCollapsed(const Uuid& watchID, const std::set<std::string>& sourceIDs,
                                           bool collapsed) = 0;
    // keptSourceIDs names the sources to retain; any other collapsed id of this watch is
    // forgotten, so a source that returns later starts expanded.
    virtual void pruneCollapsedMomentSources(const Uuid& watchID, const std::set<std::string>& keptSourceIDs) = 0;

    // ---- The Moment playlist
    virtual const std::optional<MomentPlaylist>& momentPlaylist() const = 0;
    // An empty optional stands for having no playlist.
    virtual void setMomentPlaylist(std::optional<MomentPlaylist> value) = 0;
    virtual const std::optional<MomentPlaylistEntry>& momentPlaylistAwaitingEntryStart() const = 0;
    virtual void playMoments(const std::vector<SourceClipRanges>& sources) = 0;
    // loadedURL may be empty, for when no media is loaded; seconds is the playback position.
    virtual void updateMomentPlaylistProgress(const std::optional<URL>& loadedURL, double seconds) = 0;
    // False unless a viewer shows a playlist's entry.
    virtual bool stepMomentPlaylist(int offset) = 0;
    virtual void endMomentPlaylist(bool pause) = 0;

    // ---- Saved watches: builder, rename, deletion and backups
    virtual const std::optional<Uuid>& pendingMomentWatchDeletionID() const = 0;
    // Holds the watch a deletion is pending for, and an empty value means none. Unsupported
    // watches have a separate pending value because they are identified by a storage id string and
    // not by a Uuid.
    virtual void setPendingMomentWatchDeletionID(std::optional<Uuid> value) = 0;
    virtual const std::optional<std::string>& pendingUnsupportedMomentWatchDeletionID() const = 0;
    virtual void setPendingUnsupportedMomentWatchDeletionID(std::optional<std::string> value) = 0;
    virtual bool isMomentWatchRenamePresented() const = 0;
    virtual void setMomentWatchRenamePresented(bool value) = 0;
    virtual const std::optional<Uuid>& renamingMomentWatchID() const = 0;
    virtual void setRenamingMomentWatchID(std::optional<Uuid> value) = 0;
    virtual const std::string& momentWatchRenameDraft() const = 0;
    virtual void setMomentWatchRenameDraft(std::string value) = 0;
    virtual const std::optional<MomentWatchBuilderPresentation>& momentWatchBuilderPresentation() const = 0;
    virtual void setMomentWatchBuilderPresentation(std::optional<MomentWatchBuilderPresentation> value) = 0;
    virtual const std::optional<std::string>& momentWatchBackupMessage() const = 0;
    virtual void setMomentWatchBackupMessage(std::optional<std::string> value) = 0;
    // These three hand out the Property itself by non-const reference, so a bound control can
    // write the value as well as read it.
    virtual Property<bool>& bindableIsMomentWatchRenamePresented() = 0;
    virtual Property<std::string>& bindableMomentWatchRenameDraft() = 0;
    virtual Property<std::optional<MomentWatchBuilderPresentation>>& bindableMomentWatchBuilderPresentation() = 0;
    virtual void editMomentWatch(const Uuid& watchID) = 0;
    virtual void duplicateMomentWatch(const Uuid& watchID) = 0;
    virtual void presentMomentWatchBuilder(const Uuid& watchID, MomentWatchBuilderMode::Kind mode) = 0;
    virtual void inspectUnsupportedMomentWatch(const std::string& storageID) = 0;
    virtual void beginMomentWatchRename(const Uuid& watchID) = 0;
    // The future carries no value: it tells that the work has finished, not how it went.
    virtual QFuture<void> commitMomentWatchRename() = 0;
    virtual void requestMomentWatchDeletion(const Uuid& watchID) = 0;
    virtual QFuture<void> confirmMomentWatchDeletion() = 0;
    // Whether the watch went.
    virtual QFuture<bool> deleteMomentWatch(const Uuid& watchID) = 0;
    virtual void requestUnsupportedMomentWatchDeletion(const std::string& storageID) = 0;
    virtual QFuture<void> confirmUnsupportedMomentWatchDeletion() = 0;
    virtual void cancelUnsupportedMomentWatchDeletion() = 0;
    // Through the installed chooser; a cancel, or no chooser, changes nothing.
    virtual void exportMomentWatchBackup() = 0;
    // Takes no file, unlike the overload below, which is given the path directly.
    virtual void restoreMomentWatchBackup() = 0;
    virtual QFuture<void> saveMomentWatchBackup(const URL& file) = 0;
    virtual QFuture<void> restoreMomentWatchBackup(const URL& file) = 0;

    // ---- Playing, exporting and merging a watch's Moments
    virtual void exportWatchMoments(const ClipExportOptions& options, bool forceAsk) = 0;
    // Answers from what the live state has recorded about its sources, and is true when no watch
    // is live.
    virtual bool isMomentSourceReachable(const std::string& mediaPath) const = 0;
    // Merges every Moment of the group, whatever is selected, whereas mergeWatchMoments takes only
    // the selected ones.
    virtual void mergeMomentSource(const MomentWatchSourceGroup& group, const ClipExportOptions& options,
                                   bool forceAsk) = 0;
    // The order of the groups is passed on as the order of the sources, so give them as they are
    // shown.
    virtual void mergeWatchMoments(const std::vector<MomentWatchSourceGroup>& groups,
                                   const ClipExportOptions& options, bool forceAsk) = 0;
    // The exception_ptr lets an error caught in one place, such as an asynchronous step, be handed
    // over and reported in another.
    virtual void reportMomentWatchStoreFailure(const char* title, const char* message, const char* recovery,
                                               const std::exception_ptr& error) = 0;

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin
