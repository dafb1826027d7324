/*
 * Turns each call on the flat state object into one call on the area that owns the data or, for
 * the static helpers, on that area's class. The class has no data members besides constants: the
 * accessors it calls, such as window(), locations() and browser(), are inherited, so a value
 * written through a setter here goes to the same area its direct callers use. Arguments and
 * results pass through without checks, conversions or locking of its own, so ranges, ordering
 * rules and change announcements are those of the receiving area. Results returned by reference
 * refer to what the area handed back, while results returned by value are the caller's to keep. It
 * is built to be a base class, which is why its constructor and destructor are protected.
 */
#pragma once
// AppState's members from before its areas, each handed on to the area that
// now holds it, so callers written against the whole state keep building
// while they move to the area headers. New code calls the area itself:
//
//   state.window().setLastErrorMessage(text);      // not state.setLastErrorMessage(text)
//   state.locations().noteRecentLocation(folder);
//
// Their changes come from the area (WindowProperty::..., LocationsProperty::..., MergeProperty::...,
// MomentWatchesProperty::..., IntelligenceProperty::..., TagsProperty::...), never as AppStateProperty ids: a binding
// names the area it observes. The browser's alone the state still announces again under the same ids
// (AppStateProperty::folderSnapshot is BrowserProperty::folderSnapshot) until its callers name browser().

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include <QFuture>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <stop_token>
#include <utility>
#include <vector>

namespace tovrin {

// clang-format off
class AppStateAreaForwarders : public AppStateAreas {
public:
    using URL = std::filesystem::path;

    // Initialised from WindowState's constant and not from a repeated literal, so both names hold
    // the same pointer to the same text. Reading a static member in a constant expression needs
    // the complete area class, so the area headers are included above and forward declarations
    // would not do.
    static constexpr const char* kSemanticSearchEnabledKey = WindowState::kSemanticSearchEnabledKey;
    // The widths are copied at compile time. Change the number in WindowState and rebuild, and
    // this name follows. Typing a number here instead would let the two drift apart, with old
    // callers and the window's area working from different limits.
    static constexpr double kDefaultInspectorWidth = WindowState::kDefaultInspectorWidth;
    static constexpr double kMinimumInspectorWidth = WindowState::kMinimumInspectorWidth;
    static constexpr double kMaximumInspectorWidth = WindowState::kMaximumInspectorWidth;
    static constexpr double kWideCenterWidth = WindowState::kWideCenterWidth;
    static constexpr double kCompactCenterWidth = WindowState::kCompactCenterWidth;

    // ---- The window's area

    SidebarVisibility sidebarVisibility() const { return window().sidebarVisibility(); }
    // There is no comparison with the current value here. Whether setting the same value again is
    // stored, ignored or announced is up to the window's area, so do not add an early return here
    // that direct callers of the area would not get.
    void setSidebarVisibility(SidebarVisibility value) { window().setSidebarVisibility(value); }
    // Each library section is reached in three ways: this reader, the setter after it, and a
    // bindable property near the end of the window's block. The three lead to the same area, so a
    // section renamed or removed there has to be changed in all three places here.
    bool isFavoritesLibrarySectionExpanded() const { return window().isFavoritesLibrarySectionExpanded(); }
    void setFavoritesLibrarySectionExpanded(bool value) { window().setFavoritesLibrarySectionExpanded(value); }
    bool isMonitoredLibrarySectionExpanded() const { return window().isMonitoredLibrarySectionExpanded(); }
    void setMonitoredLibrarySectionExpanded(bool value) { window().setMonitoredLibrarySectionExpanded(value); }
    bool isMomentWatchesLibrarySectionExpanded() const { return window().isMomentWatchesLibrarySectionExpanded(); }
    void setMomentWatchesLibrarySectionExpanded(bool value) { window().setMomentWatchesLibrarySectionExpanded(value); }
    bool isLocationsLibrarySectionExpanded() const { return window().isLocationsLibrarySectionExpanded(); }
    void setLocationsLibrarySectionExpanded(bool value) { window().setLocationsLibrarySectionExpanded(value); }
    bool isCurrentLibrarySectionExpanded() const { return window().isCurrentLibrarySectionExpanded(); }
    void setCurrentLibrarySectionExpanded(bool value) { window().setCurrentLibrarySectionExpanded(value); }
    InspectorVisibility inspectorVisibility() const { return window().inspectorVisibility(); }
    void setInspectorVisibility(InspectorVisibility value) { window().setInspectorVisibility(value); }
    double inspectorPreferredWidth() const { return window().inspectorPreferredWidth(); }
    // The number goes on as given. A width below kMinimumInspectorWidth, above
    // kMaximumInspectorWidth, or not a number at all is not stopped on this level, so read
    // inspectorPreferredWidth() back if the effective value matters.
    void setInspectorPreferredWidth(double value) { window().setInspectorPreferredWidth(value); }
    // The inspector's sections follow the same pattern as the library's: reader and setter here,
    // bindable property further down under the matching name. They are separate booleans, and no
    // forwarder here opens or closes several at once.
    bool isInspectorInfoExpanded() const { return window().isInspectorInfoExpanded(); }
    void setInspectorInfoExpanded(bool value) { window().setInspectorInfoExpanded(value); }
    bool isInspectorIntelligenceExpanded() const { return window().isInspectorIntelligenceExpanded(); }
    void setInspectorIntelligenceExpanded(bool value) { window().setInspectorIntelligenceExpanded(value); }
    bool isInspectorOutlineExpanded() const { return window().isInspectorOutlineExpanded(); }
    void setInspectorOutlineExpanded(bool value) { window().setInspectorOutlineExpanded(value); }
    bool isInspectorViewerExpanded() const { return window().isInspectorViewerExpanded(); }
    void setInspectorViewerExpanded(bool value) { window().setInspectorViewerExpanded(value); }
    bool isInspectorProvenanceExpanded() const { return window().isInspectorProvenanceExpanded(); }
    void setInspectorProvenanceExpanded(bool value) { window().setInspectorProvenanceExpanded(value); }
    bool isInspectorOutputExpanded() const { return window().isInspectorOutputExpanded(); }
    void setInspectorOutputExpanded(bool value) { window().setInspectorOutputExpanded(value); }
    bool isInspectorPagesExpanded() const { return window().isInspectorPagesExpanded(); }
    void setInspectorPagesExpanded(bool value) { window().setInspectorPagesExpanded(value); }
    AppPaneLayoutTier paneLayoutTier() const { return window().paneLayoutTier(); }
    // Takes a tier that has already been chosen. updatePaneLayoutTier() takes the layout instead
    // and leaves the choice to the area, so code that has measurements should call that one and
    // not work out a tier itself.
    void setPaneLayoutTier(AppPaneLayoutTier value) { window().setPaneLayoutTier(value); }
    // The set comes back by reference and not as a copy. A caller that keeps the reference across
    // setEffectivePaneOverlays() or updatePaneLayoutTier() may find other contents in it
    // afterwards. Copy the set when the earlier overlays are needed for a comparison.
    const std::set<AppPane>& effectivePaneOverlays() const { return window().effectivePaneOverlays(); }
    // Taking the set by value and moving it on serves both kinds of caller: a temporary travels
    // without its nodes being copied, and a named set is copied once at the call, so the caller's
    // own one stays intact. The other setters for strings, containers and optionals are built the
    // same way, and dropping the std::move would add a copy.
    void setEffectivePaneOverlays(std::set<AppPane> value) { window().setEffectivePaneOverlays(std::move(value)); }
    AppPane mostRecentlyFocusedPane() const { return window().mostRecentlyFocusedPane(); }
    void setMostRecentlyFocusedPane(AppPane value) { window().setMostRecentlyFocusedPane(value); }
    TranscriptSidebarVisibility transcriptSidebarVisibility() const { return window().transcriptSidebarVisibility(); }
    void setTranscriptSidebarVisibility(TranscriptSidebarVisibility value) { window().setTranscriptSidebarVisibility(value); }
    // Static, so it is answered from the layout alone, without a state object, and cannot change
    // the current tier. updatePaneLayoutTier() is the instance call for that; keep the two apart
    // when only a prediction is wanted.
    static AppPaneLayoutTier centerWidthTier(const AppPaneLayout& layout) { return WindowState::centerWidthTier(layout); }
    void updatePaneLayoutTier(const AppPaneLayout& layout) { window().updatePaneLayoutTier(layout); }
    void toggleSidebar() { window().toggleSidebar(); }
    void toggleInspector() { window().toggleInspector(); }
    // An empty optional means there is no pane to act on. hidePane() takes a plain AppPane, so
    // test first: if (auto pane = state.dismissiblePaneOverlay()) state.hidePane(*pane).
    // Dereferencing without the test is undefined behaviour when the optional is empty.
    std::optional<AppPane> dismissiblePaneOverlay() const { return window().dismissiblePaneOverlay(); }
    void hidePane(AppPane pane) { window().hidePane(pane); }
    void toggleTranscriptSidebar() { window().toggleTranscriptSidebar(); }
    bool isSettingsPresented() const { return window().isSettingsPresented(); }
    void setSettingsPresented(bool value) { window().setSettingsPresented(value); }
    // A number can differ after each of two requests in a row, where a flag that is already true
    // would look unchanged to an observer. Compare it with the value seen last time; its size
    // alone says little.
    std::int64_t settingsPresentationRequest() const { return window().settingsPresentationRequest(); }
    void setSettingsPresentationRequest(std::int64_t value) { window().setSettingsPresentationRequest(value); }
    // Passed on as one operation instead of reading the number here and writing it back plus one.
    // The area then sees a single change, and the size of the step is known in one place.
    void incrementSettingsPresentationRequest() { window().incrementSettingsPresentationRequest(); }
    std::int64_t settingsDismissRequest() const { return window().settingsDismissRequest(); }
    void setSettingsDismissRequest(std::int64_t value) { window().setSettingsDismissRequest(value); }
    void incrementSettingsDismissRequest() { window().incrementSettingsDismissRequest(); }
    bool semanticSearchEnabled() const { return window().semanticSearchEnabled(); }
    void setSemanticSearchEnabled(bool value) { window().setSemanticSearchEnabled(value); }
    SettingsPanel selectedSettingsPanel() const { return window().selectedSettingsPanel(); }
    void setSelectedSettingsPanel(SettingsPanel value) { window().setSelectedSettingsPanel(value); }
    std::int64_t jobsPresentationRequest() const { return window().jobsPresentationRequest(); }
    void setJobsPresentationRequest(std::int64_t value) { window().setJobsPresentationRequest(value); }
    void requestSettingsPresentation(SettingsPanel panel) { window().requestSettingsPresentation(panel); }
    // A separate overload and not a default argument on the one above. With a default, this class
    // would have to name a panel; this way the area decides what is shown when the caller has no
    // preference.
    void requestSettingsPresentation() { window().requestSettingsPresentation(); }
    void requestSettingsDismissal() { window().requestSettingsDismissal(); }
    void requestJobsPresentation() { window().requestJobsPresentation(); }
    bool isLiveTextEnabled() const { return window().isLiveTextEnabled(); }
    void setLiveTextEnabled(bool value) { window().setLiveTextEnabled(value); }
    void refreshLiveTextAvailability() { window().refreshLiveTextAvailability(); }
    bool isDemoStudioPreparationComplete() const { return window().isDemoStudioPreparationComplete(); }
    void setDemoStudioPreparationComplete(bool value) { window().setDemoStudioPreparationComplete(value); }
    // Two message slots exist side by side, this one and lastErrorMessage(). Setting or clearing
    // one through this class makes no call for the other. An empty optional is no message, which
    // is not the same as an optional holding an empty string.
    const std::optional<std::string>& finderActionErrorMessage() const { return window().finderActionErrorMessage(); }
    void setFinderActionErrorMessage(std::optional<std::string> value) { window().setFinderActionErrorMessage(std::move(value)); }
    const std::optional<std::string>& lastErrorMessage() const { return window().lastErrorMessage(); }
    // One signature covers both uses: a std::string or a literal converts to a filled optional,
    // and std::nullopt passes an empty one. Passing an empty string to clear the message would
    // instead hand over a message with no text.
    void setLastErrorMessage(std::optional<std::string> value) { window().setLastErrorMessage(std::move(value)); }
    // Takes Qt's QUrl, although this class also has a type called URL, which is
    // std::filesystem::path. The two do not convert to each other, so a path has to be turned into
    // a file URL first, for example with QUrl::fromLocalFile.
    void revealInFinder(const std::vector<QUrl>& urls) { window().revealInFinder(urls); }
    void openFolderInFinder(const QUrl& url) { window().openFolderInFinder(url); }
    // std::exception_ptr carries a caught error without tying it to a type or a thread. Obtain it
    // with std::current_exception() inside the catch block, because outside any handler that call
    // gives a null pointer, which must not be rethrown.
    void reportLibraryObservationFailure(const std::exception_ptr& error) { window().reportLibraryObservationFailure(error); }
    // The result is handed back as it comes. Nothing on this level reports a false, so a caller
    // that ignores it leaves the user without feedback from here.
    bool openWebLink(WebPage page) { return window().openWebLink(page); }
    // Gives out the area's property object itself, so a binding on it observes the area's value
    // and not a copy. A write through the property does not pass through the setter of this class.
    // The reference is good only while the area exists, so a binding must not outlive the state.
    Property<bool>& bindableIsFavoritesLibrarySectionExpanded() { return window().bindableIsFavoritesLibrarySectionExpanded(); }
    Property<bool>& bindableIsMonitoredLibrarySectionExpanded() { return window().bindableIsMonitoredLibrarySectionExpanded(); }
    Property<bool>& bindableIsMomentWatchesLibrarySectionExpanded() { return window().bindableIsMomentWatchesLibrarySectionExpanded(); }
    Property<bool>& bindableIsLocationsLibrarySectionExpanded() { return window().bindableIsLocationsLibrarySectionExpanded(); }
    Property<bool>& bindableIsCurrentLibrarySectionExpanded() { return window().bindableIsCurrentLibrarySectionExpanded(); }
    Property<bool>& bindableIsInspectorInfoExpanded() { return window().bindableIsInspectorInfoExpanded(); }
    Property<bool>& bindableIsInspectorIntelligenceExpanded() { return window().bindableIsInspectorIntelligenceExpanded(); }
    Property<bool>& bindableIsInspectorOutlineExpanded() { return window().bindableIsInspectorOutlineExpanded(); }
    Property<bool>& bindableIsInspectorViewerExpanded() { return window().bindableIsInspectorViewerExpanded(); }
    Property<bool>& bindableIsInspectorProvenanceExpanded() { return window().bindableIsInspectorProvenanceExpanded(); }
    Property<bool>& bindableIsInspectorOutputExpanded() { return window().bindableIsInspectorOutputExpanded(); }
    Property<bool>& bindableIsInspectorPagesExpanded() { return window().bindableIsInspectorPagesExpanded(); }
    Property<bool>& bindableSemanticSearchEnabled() { return window().bindableSemanticSearchEnabled(); }
    // The property's type argument is part of the contract: a binding written for Property<bool>
    // does not fit here. If the area changes the type of this value, the reader, the setter and
    // this line have to change together, or the header stops compiling.
    Property<SettingsPanel>& bindableSelectedSettingsPanel() { return window().bindableSelectedSettingsPanel(); }

    // ---- The locations area

    const URL& currentFolder() const { return locations().currentFolder(); }
    // This forwarder asks for no listing. Reading a folder's contents goes through loadFolder() or
    // openFolder() in the browser's block, which is another area. The parameter is a
    // std::filesystem::path despite its type's name, so no scheme or percent-encoding belongs in
    // it.
    void setCurrentFolder(URL value) { locations().setCurrentFolder(std::move(value)); }
    const LibraryDestination& libraryDestination() const { return locations().libraryDestination(); }
    void setLibraryDestination(LibraryDestination value) { locations().setLibraryDestination(std::move(value)); }
    bool isMomentWatchDestination() const { return locations().isMomentWatchDestination(); }
    bool isDirectoryDestination() const { return locations().isDirectoryDestination(); }
    // The titles and the folder chain are returned by value, unlike currentFolder(), which gives a
    // reference. A caller may keep the string across a change of folder, but it will not follow
    // that change and has to be asked for again.
    std::string currentDestinationTitle() const { return locations().currentDestinationTitle(); }
    std::string windowTitle() const { return locations().windowTitle(); }
    std::optional<std::string> windowSubtitle() const { return locations().windowSubtitle(); }
    std::vector<FolderPathChain::Component> enclosingFolderChain() const { return locations().enclosingFolderChain(); }
    std::optional<std::string> currentFolderParentDisplayPath() const { return locations().currentFolderParentDisplayPath(); }
    const std::optional<URL>& unavailableRestorationURL() const { return locations().unavailableRestorationURL(); }
    // The URL has a setter here while its fallback has just a reader.
    // recordUnavailableRestoration() is the call that tells the area about a failed folder in one
    // step; writing the URL alone passes nothing about the fallback.
    void setUnavailableRestorationURL(std::optional<URL> value) { locations().setUnavailableRestorationURL(std::move(value)); }
    const std::optional<URL>& unavailableRestorationFallbackURL() const { return locations().unavailableRestorationFallbackURL(); }
    void recordUnavailableRestoration(const URL& url) { locations().recordUnavailableRestoration(url); }
    // Two lists are exposed, this one and commandRecentLocations(), each with its own setter, and
    // setting one here makes no call for the other. commandRecentsNeedSync() is the place to ask
    // whether the second still has to catch up.
    const std::vector<URL>& recentLocations() const { return locations().recentLocations(); }
    void setRecentLocations(std::vector<URL> value) { locations().setRecentLocations(std::move(value)); }
    const std::vector<URL>& commandRecentLocations() const { return locations().commandRecentLocations(); }
    void setCommandRecentLocations(std::vector<URL> value) { locations().setCommandRecentLocations(std::move(value)); }
    std::int64_t menuTrackingDepth() const { return locations().menuTrackingDepth(); }
    // The depth is a signed count and not a flag, so it can express nesting: two menus open at
    // once can be 2, and closing one leaves 1. Ordinary callers should use beginMenuTracking() and
    // endMenuTracking() and leave direct writes to code that has to force a known depth.
    void setMenuTrackingDepth(std::int64_t depth) { locations().setMenuTrackingDepth(depth); }
    bool commandRecentsNeedSync() const { return locations().commandRecentsNeedSync(); }
    void noteRecentLocation(const URL& url) { locations().noteRecentLocation(url); }
    void restoreRecentLocations() { locations().restoreRecentLocations(); }
    // The call may return before the work is done, so recentLocations() can still show the old
    // list right after it. Wait on the future or chain a continuation. Destroying a QFuture
    // neither cancels the work nor waits for it, so ignoring the result is allowed but gives no
    // sign of completion.
    QFuture<void> pruneRecentLocations() { return locations().pruneRecentLocations(); }
    // Static, with its whole input in the argument, so a task can run it without capturing the
    // state. It returns a new list and stores nothing; putting the result into the recents or
    // favorites is a separate call.
    static std::vector<std::string> existingPaths(const std::vector<std::string>& paths) { return LocationsState::existingPaths(paths); }
    void clearRecentLocations() { locations().clearRecentLocations(); }
    // Pairs with endMenuTracking(). No guard object here closes the pair, so code that begins
    // tracking has to reach the matching end on early returns and exceptions too, or the two calls
    // get out of step.
    void beginMenuTracking() { locations().beginMenuTracking(); }
    void endMenuTracking() { locations().endMenuTracking(); }
    const std::vector<FavoriteLocation>& favorites() const { return locations().favorites(); }
    void setFavorites(std::vector<FavoriteLocation> value) { locations().setFavorites(std::move(value)); }
    // These are strings, so a lookup compares characters: "/a/b" and "/a/b/" are two different
    // entries although they name the same folder. Use the spelling the area stores when checking a
    // path against this set.
    const std::set<std::string>& unavailableFavoritePaths() const { return locations().unavailableFavoritePaths(); }
    void setUnavailableFavoritePaths(std::set<std::string> value) { locations().setUnavailableFavoritePaths(std::move(value)); }
    bool isFavorite(const URL& url) const { return locations().isFavorite(url); }
    void addFavorite(const URL& url) { locations().addFavorite(url); }
    void removeFavorite(const URL& url) { locations().removeFavorite(url); }
    // Because the offsets are a std::set, they arrive in ascending order and without duplicates:
    // 3, 1, 3 goes on as 1, 3. They refer to positions in favorites() at the moment of the call,
    // so offsets taken before another change to the list may point at other entries.
    void moveFavorites(const std::set<std::size_t>& offsets, std::size_t destination) { locations().moveFavorites(offsets, destination); }
    void saveFavorites() { locations().saveFavorites(); }
    QFuture<void> refreshUnavailableFavorites() { return locations().refreshUnavailableFavorites(); }
    const std::vector<MountedLocation>& mountedLocations() const { return locations().mountedLocations(); }
    void setMountedLocations(std::vector<MountedLocation> value) { locations().setMountedLocations(std::move(value)); }
    const std::vector<MonitoredDirectoryLocation>& monitoredDirectories() const { return locations().monitoredDirectories(); }
    void setMonitoredDirectories(std::vector<MonitoredDirectoryLocation> value) { locations().setMonitoredDirectories(std::move(value)); }
    // Readable but not settable here. Take the number before an asynchronous wait and compare it
    // afterwards: if it has moved, another refresh has come in between and the data gathered
    // meanwhile may be out of date.
    std::uint64_t monitoredDirectoriesRefreshGeneration() const { return locations().monitoredDirectoriesRefreshGeneration(); }
    // What it needs comes in as arguments and the list goes back to the caller. Being static, it
    // cannot store the result in this state; refreshMountedLocations() is the instance call, and
    // setMountedLocations() takes a list made elsewhere.
    static std::vector<MountedLocation> listMountedLocations(const VolumeFactsProvider& volumes, const FileNameCollator& names) { return LocationsState::listMountedLocations(volumes, names); }
    QFuture<void> refreshMountedLocations() { return locations().refreshMountedLocations(); }
    QFuture<void> refreshMonitoredDirectories() { return locations().refreshMonitoredDirectories(); }
    // Expects a canonical path as text and not a path object. An unresolved spelling, such as one
    // through a symbolic link, compiles just as well but is a different string, so resolve the
    // folder before calling.
    void removeFolderPresentation(const std::string& canonicalPath) { locations().removeFolderPresentation(canonicalPath); }

    // ---- The merge's preparation and review

    static constexpr const char* kUnavailableMergeFilesMessage = MergeState::kUnavailableMergeFilesMessage;
    using MergeContinuation = MergeState::MergeContinuation;
    // The optional is empty when no review is waiting. Since it comes back by reference, do not
    // hold on to it or to its contents across presentMergeReview(), confirmMergeReview() or the
    // setter; copy what is needed first.
    const std::optional<PendingMergeReview>& pendingMergeReview() const { return merge().pendingMergeReview(); }
    void setPendingMergeReview(std::optional<PendingMergeReview> value) { merge().setPendingMergeReview(std::move(value)); }
    // Takes a review and not an optional, so it cannot be used to clear one;
    // setPendingMergeReview(std::nullopt) can. Both are separate entry points in the area, so do
    // not replace one with the other merely because a filled optional would fit.
    void presentMergeReview(PendingMergeReview review) { merge().presentMergeReview(std::move(review)); }
    void reviewMergedExport(const ClipExportRequest& request) { merge().reviewMergedExport(request); }
    // forceAsk has no default on purpose of the signature: each caller has to state its choice,
    // and the value reaches the area unchanged. The items are passed by reference, so the caller's
    // selection is left as it was.
    void mergeFileItems(const std::vector<FileItem>& items, bool forceAsk) { merge().mergeFileItems(items, forceAsk); }
    // Carries no review of its own, so the area can act just on the one it already holds.
    // Something has to have been presented or set as pending before this is called.
    void confirmMergeReview() { merge().confirmMergeReview(); }
    // There are two things to check: whether the future has finished, and whether the optional
    // inside holds a duration. A missing value is not a length of 0. The default stop token has no
    // source behind it and can never ask for a stop; pass one from a std::stop_source to be able
    // to give up.
    QFuture<std::optional<double>> mediaDuration(const URL& url, std::stop_token stop = {}) { return merge().mediaDuration(url, std::move(stop)); }
    // Ownership is shared. A test can keep its own std::shared_ptr to the object it installs and
    // inspect it later, while the pointer given here is moved on without raising the reference
    // count a second time.
    void setMergeExportCalls(std::shared_ptr<MergeExportCalls> calls) { merge().setMergeExportCalls(std::move(calls)); }
    const std::optional<std::string>& mergePreparationMessage() const { return merge().mergePreparationMessage(); }
    void setMergePreparationMessage(std::optional<std::string> value) { merge().setMergePreparationMessage(std::move(value)); }
    // Copy the ID before waiting if it is to be compared later. With const auto& id the comparison
    // would read the area's current value on both sides and succeed even after a new preparation;
    // with const auto id the old value is kept and the difference shows.
    const Uuid& mergePreparationID() const { return merge().mergePreparationID(); }
    // Returns nothing, so what happens next has to be in the continuation. Both arguments are
    // moved on. The continuation's type is the area's own alias, and what it captures has to stay
    // alive until it has run or been dropped.
    void prepareMergeItems(std::vector<FileItem> items, MergeContinuation continuation) { merge().prepareMergeItems(std::move(items), std::move(continuation)); }
    void cancelMergePreparation() { merge().cancelMergePreparation(); }
    bool isPreparingMerge() const { return merge().isPreparingMerge(); }
    // The message is built from the arguments alone, so its wording can be had for any count
    // without starting a preparation or owning a state. mergePreparationMessage() is the stored
    // text that is being shown.
    static std::string mergePreparationText(bool retrieves, std::size_t count) { return MergeState::mergePreparationText(retrieves, count); }
    static std::string cloudRetrievalFailureMessage(const std::vector<std::string>& names) { return MergeState::cloudRetrievalFailureMessage(names); }
    static std::string unmeasuredMergeFilesMessage(const std::vector<std::string>& names) { return MergeState::unmeasuredMergeFilesMessage(names); }
    // A template so that the callable reaches the area with its own type: no std::function is
    // built, and a lambda that holds a move-only object works. std::forward keeps a temporary a
    // temporary and a named callable an lvalue. The body has to stay in the header, as each use
    // instantiates it.
    template <typename Edit>
    void editPendingMergeReview(Edit&& edit) { merge().editPendingMergeReview(std::forward<Edit>(edit)); }

    // ---- The Moment Watches

    static constexpr const char* kNoPlayableMomentMessage = MomentWatchesState::kNoPlayableMomentMessage;
    // Comparing a std::string with this constant compares the text, but comparing two const char*
    // values compares addresses. A test that checks a shown message should therefore have a
    // std::string on one side.
    static constexpr const char* kMomentSourceUnavailableMessage = MomentWatchesState::kMomentSourceUnavailableMessage;
    static constexpr const char* kMomentSourceKindMessage = MomentWatchesState::kMomentSourceKindMessage;
    // The end and the start of a playlist entry have separate tolerances, so a change to one does
    // not carry over to the other. Use the named constant in comparisons of playback times, since
    // floating-point positions rarely meet a boundary exactly.
    static constexpr double kMomentPlaylistEndTolerance = MomentWatchesState::kMomentPlaylistEndTolerance;
    static constexpr double kMomentPlaylistStartTolerance = MomentWatchesState::kMomentPlaylistStartTolerance;
    static constexpr const char* kMomentWatchBackupFileName = MomentWatchesState::kMomentWatchBackupFileName;
    static constexpr const char* kMomentWatchBackupSaveFailedMessage = MomentWatchesState::kMomentWatchBackupSaveFailedMessage;
    static constexpr const char* kUnmergeableMomentsMessage = MomentWatchesState::kUnmergeableMomentsMessage;
    // The single selection and the set selectedMomentIDs() are exposed as two values with two
    // setters, and neither setter here calls the other. Writing both takes two steps, between
    // which an observer can see one changed and one not. Prefer the selection operations further
    // down, which go to the area as one call.
    const std::optional<MomentMatchID>& selectedMomentID() const { return watches().selectedMomentID(); }
    void setSelectedMomentID(std::optional<MomentMatchID> value) { watches().setSelectedMomentID(std::move(value)); }
    const std::unordered_set<MomentMatchID>& selectedMomentIDs() const { return watches().selectedMomentIDs(); }
    void setSelectedMomentIDs(std::unordered_set<MomentMatchID> value) { watches().setSelectedMomentIDs(std::move(value)); }
    const std::optional<MomentMatchID>& momentSelectionAnchorID() const { return watches().momentSelectionAnchorID(); }
    void setMomentSelectionAnchorID(std::optional<MomentMatchID> id) { watches().setMomentSelectionAnchorID(std::move(id)); }
    // A const map, so look up with find() and handle the missing key; operator[] is not available,
    // as it would insert. There is no setter on this level, so the remembered choices change
    // through the area's own operations.
    const std::map<Uuid, MomentMatchID>& selectedMomentByWatch() const { return watches().selectedMomentByWatch(); }
    const std::map<Uuid, std::set<std::string>>& collapsedMomentSourceIDsByWatch() const { return watches().collapsedMomentSourceIDsByWatch(); }
    // Replaces the whole map. A caller that builds a new one from a single watch loses the entries
    // of the others. For one source or one watch use the toggle, set or prune operations below,
    // which name the watch they apply to.
    void setCollapsedMomentSourceIDsByWatch(std::map<Uuid, std::set<std::string>> value) { watches().setCollapsedMomentSourceIDsByWatch(std::move(value)); }
    const std::string& momentSourceSearchText() const { return watches().momentSourceSearchText(); }
    void setMomentSourceSearchText(std::string value) { watches().setMomentSourceSearchText(std::move(value)); }
    // A pointer and not a reference, so callers have to allow for null. It owns nothing: do not
    // delete it, and do not keep it across a change of destination or of the watches.
    // selectedMomentMatch(), by contrast, returns a copy the caller may hold.
    const MomentWatchLiveState* currentMomentWatchState() const { return watches().currentMomentWatchState(); }
    std::optional<MomentMatch> selectedMomentMatch() const { return watches().selectedMomentMatch(); }
    void showMomentWatch(const Uuid& watchID) { watches().showMomentWatch(watchID); }
    void showCurrentFolderDestination() { watches().showCurrentFolderDestination(); }
    // Not the same call as setSelectedMomentID(), though both take an optional ID and the names
    // differ by two letters. They end in different methods of the area, so exchanging them
    // compiles without a warning and can change what happens along with the selection.
    void setSelectedMoment(std::optional<MomentMatchID> id) { watches().setSelectedMoment(std::move(id)); }
    void openMomentMatch(const MomentMatch& match) { watches().openMomentMatch(match); }
    // The offset is signed, so the same call can be asked to go either way, with -1 or 1. The bool
    // is the area's answer and is the way to learn that no step was taken, for instance at the end
    // of a list.
    bool stepMomentMatch(int offset) { return watches().stepMomentMatch(offset); }
    // The order has to come from the caller because the selection is an unordered set. With a, b,
    // c, d on screen, an anchor at b and a click on d, the range b to d can be worked out from the
    // ordered list but not from the set. Pass the order as displayed, after sorting and filtering.
    void updateMomentSelection(const MomentMatchID& clicked, const std::vector<MomentMatchID>& ordered, SelectionModifiers modifiers) { watches().updateMomentSelection(clicked, ordered, modifiers); }
    void selectMoments(const std::vector<MomentMatchID>& ids) { watches().selectMoments(ids); }
    void reconcileMomentSelection(const std::vector<MomentMatch>& matches) { watches().reconcileMomentSelection(matches); }
    void toggleMomentGroupSelection(const std::vector<MomentMatch>& group) { watches().toggleMomentGroupSelection(group); }
    bool isMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) const { return watches().isMomentSourceCollapsed(watchID, sourceID); }
    void toggleMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) { watches().toggleMomentSourceCollapsed(watchID, sourceID); }
    // States the wanted result, so repeating the call asks for the same thing. The toggle above
    // depends on the current state, and two toggles undo each other. Use this one when expanding
    // or collapsing several sources together.
    void setMomentSourcesCollapsed(const Uuid& watchID, const std::set<std::string>& sourceIDs, bool collapsed) { watches().setMomentSourcesCollapsed(watchID, sourceIDs, collapsed); }
    // The set names the sources to keep and not those to drop. An empty set therefore keeps none
    // of them, so do not call this with a list of sources that has not finished loading.
    void pruneCollapsedMomentSources(const Uuid& watchID, const std::set<std::string>& keptSourceIDs) { watches().pruneCollapsedMomentSources(watchID, keptSourceIDs); }
    const std::optional<MomentPlaylist>& momentPlaylist() const { return watches().momentPlaylist(); }
    void setMomentPlaylist(std::optional<MomentPlaylist> value) { watches().setMomentPlaylist(std::move(value)); }
    const std::optional<MomentPlaylistEntry>& momentPlaylistAwaitingEntryStart() const { return watches().momentPlaylistAwaitingEntryStart(); }
    void playMoments(const std::vector<SourceClipRanges>& sources) { watches().playMoments(sources); }
    // The file loaded in the player is passed along with the position because seconds alone mean
    // nothing to a playlist that spans several files. An empty optional says that nothing is
    // loaded, which differs from a file at position 0.
    void updateMomentPlaylistProgress(const std::optional<URL>& loadedURL, double seconds) { watches().updateMomentPlaylistProgress(loadedURL, seconds); }
    bool stepMomentPlaylist(int offset) { return watches().stepMomentPlaylist(offset); }
    void endMomentPlaylist(bool pause) { watches().endMomentPlaylist(pause); }
    // Works from its arguments and returns the seek without performing it. Missing seconds and 0.0
    // are different inputs: the first names no position, the second the start of the file. The
    // result is optional as well and has to be tested before use.
    static std::optional<MomentPlaybackSeek> momentPlaybackSeek(const URL& url, std::optional<double> seconds, bool autoplay) { return MomentWatchesState::momentPlaybackSeek(url, std::move(seconds), autoplay); }
    // Ordinary and unsupported watches have separate slots for a pending deletion, keyed by Uuid
    // and by storage string. The confirm calls are separate too, so ask for and confirm a deletion
    // on the same side, or the confirmation finds no matching request.
    const std::optional<Uuid>& pendingMomentWatchDeletionID() const { return watches().pendingMomentWatchDeletionID(); }
    void setPendingMomentWatchDeletionID(std::optional<Uuid> value) { watches().setPendingMomentWatchDeletionID(std::move(value)); }
    const std::optional<std::string>& pendingUnsupportedMomentWatchDeletionID() const { return watches().pendingUnsupportedMomentWatchDeletionID(); }
    void setPendingUnsupportedMomentWatchDeletionID(std::optional<std::string> value) { watches().setPendingUnsupportedMomentWatchDeletionID(std::move(value)); }
    bool isMomentWatchRenamePresented() const { return watches().isMomentWatchRenamePresented(); }
    void setMomentWatchRenamePresented(bool value) { watches().setMomentWatchRenamePresented(value); }
    const std::optional<Uuid>& renamingMomentWatchID() const { return watches().renamingMomentWatchID(); }
    void setRenamingMomentWatchID(std::optional<Uuid> value) { watches().setRenamingMomentWatchID(std::move(value)); }
    const std::string& momentWatchRenameDraft() const { return watches().momentWatchRenameDraft(); }
    // Presented flag, watch ID and draft are three values with three setters, so setting up a
    // rename by hand takes three calls. beginMomentWatchRename() goes to the area as one, which
    // spares observers a half-prepared state.
    void setMomentWatchRenameDraft(std::string value) { watches().setMomentWatchRenameDraft(std::move(value)); }
    const std::optional<MomentWatchBuilderPresentation>& momentWatchBuilderPresentation() const { return watches().momentWatchBuilderPresentation(); }
    void setMomentWatchBuilderPresentation(std::optional<MomentWatchBuilderPresentation> value) { watches().setMomentWatchBuilderPresentation(std::move(value)); }
    const std::optional<std::string>& momentWatchBackupMessage() const { return watches().momentWatchBackupMessage(); }
    void setMomentWatchBackupMessage(std::optional<std::string> value) { watches().setMomentWatchBackupMessage(std::move(value)); }
    Property<bool>& bindableIsMomentWatchRenamePresented() { return watches().bindableIsMomentWatchRenamePresented(); }
    Property<std::string>& bindableMomentWatchRenameDraft() { return watches().bindableMomentWatchRenameDraft(); }
    // The property holds an optional, so one value says both whether the builder is open and what
    // it shows. A view that closes the builder through its binding writes an empty optional; no
    // separate flag has to be kept in step.
    Property<std::optional<MomentWatchBuilderPresentation>>& bindableMomentWatchBuilderPresentation() { return watches().bindableMomentWatchBuilderPresentation(); }
    void editMomentWatch(const Uuid& watchID) { watches().editMomentWatch(watchID); }
    void duplicateMomentWatch(const Uuid& watchID) { watches().duplicateMomentWatch(watchID); }
    void presentMomentWatchBuilder(const Uuid& watchID, MomentWatchBuilderMode::Kind mode) { watches().presentMomentWatchBuilder(watchID, mode); }
    void inspectUnsupportedMomentWatch(const std::string& storageID) { watches().inspectUnsupportedMomentWatch(storageID); }
    void beginMomentWatchRename(const Uuid& watchID) { watches().beginMomentWatchRename(watchID); }
    // Takes no arguments, so the watch and the new name have to be in the area already, as
    // renamingMomentWatchID() and momentWatchRenameDraft(). Write the last edit of the draft
    // before calling. The change may still be under way when the call returns.
    QFuture<void> commitMomentWatchRename() { return watches().commitMomentWatchRename(); }
    void requestMomentWatchDeletion(const Uuid& watchID) { watches().requestMomentWatchDeletion(watchID); }
    QFuture<void> confirmMomentWatchDeletion() { return watches().confirmMomentWatchDeletion(); }
    // Names the watch directly and reports success as a bool inside the future. It does not depend
    // on the pending ID that confirmMomentWatchDeletion() works from, so a caller using this one
    // has to have asked the user already.
    QFuture<bool> deleteMomentWatch(const Uuid& watchID) { return watches().deleteMomentWatch(watchID); }
    void requestUnsupportedMomentWatchDeletion(const std::string& storageID) { watches().requestUnsupportedMomentWatchDeletion(storageID); }
    QFuture<void> confirmUnsupportedMomentWatchDeletion() { return watches().confirmUnsupportedMomentWatchDeletion(); }
    // Withdraws the request for an unsupported watch. The ordinary deletion has no such forwarder;
    // setPendingMomentWatchDeletionID(std::nullopt) is what this class offers for emptying that
    // slot.
    void cancelUnsupportedMomentWatchDeletion() { watches().cancelUnsupportedMomentWatchDeletion(); }
    void exportMomentWatchBackup() { watches().exportMomentWatchBackup(); }
    void restoreMomentWatchBackup() { watches().restoreMomentWatchBackup(); }
    QFuture<void> saveMomentWatchBackup(const URL& file) { return watches().saveMomentWatchBackup(file); }
    // An overload of the call above with a different return type: given a file it returns a
    // future, and without one it returns nothing to wait on. Taking the address of
    // restoreMomentWatchBackup, as in a signal connection, needs a cast or a lambda to say which
    // is meant.
    QFuture<void> restoreMomentWatchBackup(const URL& file) { return watches().restoreMomentWatchBackup(file); }
    void setBackupFileChooser(std::shared_ptr<BackupFileChooser> chooser) { watches().setBackupFileChooser(std::move(chooser)); }
    // The matches are passed in, so a view can ask about the list it is showing and not whatever
    // the state holds at that moment. Use the same list for the question and for the action that
    // follows, or a button may be enabled for moments the action does not find.
    static bool isMomentSelectionActionable(const std::vector<MomentMatch>& matches, const std::unordered_set<MomentMatchID>& selected) { return MomentWatchesState::isMomentSelectionActionable(matches, selected); }
    static std::vector<SourceClipRanges> playableSourceRanges(const std::vector<MomentWatchSourceGroup>& groups, const std::unordered_set<MomentMatchID>& selected) { return MomentWatchesState::playableSourceRanges(groups, selected); }
    // The optional around the set gives three cases: no set at all, an empty set, and a set with
    // IDs. No set and an empty set are different inputs, so do not collapse them. Passing a plain
    // set works but copies it into a temporary optional. The result can be empty and has to be
    // checked.
    static std::optional<SourceClipRanges> sourceClipRanges( const MomentWatchSourceGroup& group, const std::optional<std::unordered_set<MomentMatchID>>& selected) { return MomentWatchesState::sourceClipRanges(group, selected); }
    static std::vector<SourceClipRanges> exportSourceRanges(const std::vector<MomentMatch>& matches, const std::unordered_set<MomentMatchID>& selected) { return MomentWatchesState::exportSourceRanges(matches, selected); }
    static std::vector<URL> selectedImageURLs(const std::vector<MomentWatchSourceGroup>& groups, const std::unordered_set<MomentMatchID>& selected) { return MomentWatchesState::selectedImageURLs(groups, selected); }
    // No moments are passed, so the area has to take them from what it holds itself.
    // mergeWatchMoments() differs in that the caller supplies the groups. Make sure the selection
    // is settled before calling this one.
    void exportWatchMoments(const ClipExportOptions& options, bool forceAsk) { watches().exportWatchMoments(options, forceAsk); }
    bool isMomentSourceReachable(const std::string& mediaPath) const { return watches().isMomentSourceReachable(mediaPath); }
    void mergeMomentSource(const MomentWatchSourceGroup& group, const ClipExportOptions& options, bool forceAsk) { watches().mergeMomentSource(group, options, forceAsk); }
    void mergeWatchMoments(const std::vector<MomentWatchSourceGroup>& groups, const ClipExportOptions& options, bool forceAsk) { watches().mergeWatchMoments(groups, options, forceAsk); }

    // ---- The intelligence: lifecycle, transcription asked for, transcript exports, capabilities
    static constexpr const char* kNothingToTranscribeMessage = IntelligenceState::kNothingToTranscribeMessage;
    static constexpr const char* kNoMatchingSegmentsMessage = IntelligenceState::kNoMatchingSegmentsMessage;
    static constexpr const char* kNoAvailableExportNameMessage = IntelligenceState::kNoAvailableExportNameMessage;
    static constexpr const char* kAskOnExportLabel = IntelligenceState::kAskOnExportLabel;
    using WorkerAdjustment = IntelligenceState::WorkerAdjustment;
    using LifecycleStepObserver = IntelligenceState::LifecycleStepObserver;
    using QuiesceFault = IntelligenceState::QuiesceFault;
    using TranscribeOncePlan = IntelligenceState::TranscribeOncePlan;
    using TranscriptExportFailureRow = IntelligenceState::TranscriptExportFailureRow;
    using CapabilityStatesRead = IntelligenceState::CapabilityStatesRead;
    // Const, so that code holding a const state can still note a step. The detail defaults to an
    // empty string; the temporary made for it lives until the call has returned, so the area must
    // not keep a reference to it.
    void noteLifecycleStep(const std::string& step, const std::string& detail = {}) const { intelligence().noteLifecycleStep(step, detail); }
    // A const state still gives mutable access here, because the method returns a plain reference.
    // Const on the outside is no promise that the workers are left unchanged, so treat this call
    // as one that lets its user modify them.
    IntelligenceWorkerLifecycleCollection& intelligenceWorkers() const { return intelligence().intelligenceWorkers(); }
    bool isRestoringFolderIntelligence() const { return intelligence().isRestoringFolderIntelligence(); }
    void setRestoringFolderIntelligence(bool value) { intelligence().setRestoringFolderIntelligence(value); }
    const Uuid& primaryPlaybackSourceID() const { return intelligence().primaryPlaybackSourceID(); }
    const std::set<Uuid>& activePlaybackSourceIDs() const { return intelligence().activePlaybackSourceIDs(); }
    // Returning from the call is not the same as being quiet. Code that is about to tear down or
    // reopen something the workers use has to wait for the future to finish, or for
    // didQuiesceIntelligence() to say so.
    QFuture<void> quiesceIntelligence() { return intelligence().quiesceIntelligence(); }
    // The default is written here, and an explicit std::nullopt goes on when the caller names no
    // source. The area is thus told that no source was given and can pick one. With several
    // players running, pass the ID, so that one stopping is not taken for another.
    void updatePlaybackActivity(bool isPlaying, std::optional<Uuid> sourceID = std::nullopt) { intelligence().updatePlaybackActivity(isPlaying, std::move(sourceID)); }
    QFuture<void> reconcileMonitoredDirectoryNow(const URL& url) { return intelligence().reconcileMonitoredDirectoryNow(url); }
    void startDeviceEnvironmentMonitoring() { intelligence().startDeviceEnvironmentMonitoring(); }
    void startIntelligenceDispatch() { intelligence().startIntelligenceDispatch(); }
    IntelligenceLibraryObservation* assetReconciliationSupervisor() { return intelligence().assetReconciliationSupervisor(); }
    // Callable on a const state, unlike assetReconciliationSupervisor(), which returns the same
    // type of pointer but needs a mutable one. Both results are non-owning and may be tested for
    // null; do not delete them or store them beyond the state's lifetime.
    IntelligenceLibraryObservation* existingLibraryObservation() const { return intelligence().existingLibraryObservation(); }
    bool didQuiesceIntelligence() const { return intelligence().didQuiesceIntelligence(); }
    bool hasDeviceEnvironmentTask() const { return intelligence().hasDeviceEnvironmentTask(); }
    bool hasIntelligenceDispatchTask() const { return intelligence().hasIntelligenceDispatchTask(); }
    void adjustIntelligenceWorkers(const WorkerAdjustment& adjust) { intelligence().adjustIntelligenceWorkers(adjust); }
    // Takes a function that gives the answer and not the answer itself, so the area can ask again
    // whenever it needs to. Whatever the function captures has to live as long as it may be
    // called. Calling an empty std::function throws std::bad_function_call.
    void setThermalStateIsCritical(std::function<bool()> read) { intelligence().setThermalStateIsCritical(std::move(read)); }
    void setLifecycleStepObserver(LifecycleStepObserver observer) { intelligence().setLifecycleStepObserver(observer); }
    void injectQuiesceFaults(QuiesceFault fault) { intelligence().injectQuiesceFaults(fault); }
    const std::optional<URL>& pendingTranscriptionEnableDirectory() const { return intelligence().pendingTranscriptionEnableDirectory(); }
    void setPendingTranscriptionEnableDirectory(std::optional<URL> value) { intelligence().setPendingTranscriptionEnableDirectory(std::move(value)); }
    const std::optional<TranscriptionSelectionPreflight>& pendingExplicitTranscription() const { return intelligence().pendingExplicitTranscription(); }
    void setPendingExplicitTranscription(std::optional<TranscriptionSelectionPreflight> value) { intelligence().setPendingExplicitTranscription(std::move(value)); }
    static KnownMediaDurations knownMediaDurations(const std::vector<FileItem>& items) { return IntelligenceState::knownMediaDurations(items); }
    void transcribeItems(const std::vector<FileItem>& items) { intelligence().transcribeItems(items); }
    static std::string explicitTranscriptionTitle(const std::optional<TranscriptionSelectionPreflight>& preflight) { return IntelligenceState::explicitTranscriptionTitle(preflight); }
    static std::string explicitTranscriptionMessage(const std::optional<TranscriptionSelectionPreflight>& preflight) { return IntelligenceState::explicitTranscriptionMessage(preflight); }
    // Gives the text for the pending request, while the static version above takes the preflight
    // as an argument. Use the static one to word a plan that has not been made pending, and this
    // one for the dialog on screen.
    std::string pendingExplicitTranscriptionTitle() const { return intelligence().pendingExplicitTranscriptionTitle(); }
    std::string pendingExplicitTranscriptionMessage() const { return intelligence().pendingExplicitTranscriptionMessage(); }
    // Acts on the request the area holds, as no preflight is passed. runExplicitTranscription()
    // and startPlannedTranscription() take the plan from the caller and so do not depend on the
    // pending slot.
    QFuture<void> confirmPendingExplicitTranscription() { return intelligence().confirmPendingExplicitTranscription(); }
    QFuture<void> runExplicitTranscription(TranscriptionSelectionPreflight preflight) { return intelligence().runExplicitTranscription(preflight); }
    // The locale is an argument and not looked up inside, so the same names can be worded for a
    // fixed locale, which keeps the result repeatable in a test.
    static std::string transcriptionRetrievalFailureMessage(const std::vector<std::string>& names, const QLocale& locale) { return IntelligenceState::transcriptionRetrievalFailureMessage(names, locale); }
    bool isCurrentFolderTranscriptionEnabled() const { return intelligence().isCurrentFolderTranscriptionEnabled(); }
    // The outcome depends on the folder's state when the call takes effect, so two quick calls can
    // cancel each other. applyFolderTranscription() names the wanted state and can be repeated
    // without that risk; use it where the target is known.
    QFuture<void> toggleFolderTranscription(const URL& folder) { return intelligence().toggleFolderTranscription(folder); }
    static std::string transcriptionEnableMessage(const std::optional<URL>& folder) { return IntelligenceState::transcriptionEnableMessage(folder); }
    std::string pendingTranscriptionEnableMessage() const { return intelligence().pendingTranscriptionEnableMessage(); }
    QFuture<void> confirmPendingTranscriptionEnable() { return intelligence().confirmPendingTranscriptionEnable(); }
    QFuture<void> applyFolderTranscription(const URL& folder, bool enabled) { return intelligence().applyFolderTranscription(folder, enabled); }
    // The plan is returned at once and not through a future, and making it is separate from
    // starting it, so the caller can look at it or ask the user in between. The files are QUrls
    // here, while most of the intelligence calls take paths.
    TranscribeOncePlan planTranscribeOnce(const std::vector<QUrl>& urls, bool replaceExisting) { return intelligence().planTranscribeOnce(urls, replaceExisting); }
    QFuture<void> startPlannedTranscription(const TranscriptionSelectionPreflight& preflight) { return intelligence().startPlannedTranscription(preflight); }
    static TovrinFailure transcriptExportFailure(TranscriptExportFailureRow row, const std::exception_ptr& error) { return IntelligenceState::transcriptExportFailure(row, error); }
    // Two bools stand next to each other, and swapping them compiles without complaint. Name them
    // in a comment or in variables at the call, since a wrong order shows up as nothing more than
    // an odd file name.
    static std::string transcriptExportBaseName(const URL& media, bool partial, bool matches) { return IntelligenceState::transcriptExportBaseName(media, partial, matches); }
    // A finished future may still hold an empty optional, which means there is no path to show.
    // The query is optional too: no query and an empty query are different values, and both are
    // passed on as they are.
    QFuture<std::optional<std::filesystem::path>> exportTranscript(const URL& media, TranscriptExportFormat format, const std::optional<std::string>& query) { return intelligence().exportTranscript(media, format, query); }
    QFuture<std::optional<std::string>> momentDestinationLabel(const URL& source, bool merged) { return intelligence().momentDestinationLabel(source, merged); }
    // Use the returned path and do not put one together from folder, name and extension, because
    // the file that was written is the one the function reports. The hook gets the planned path
    // before the commit, which lets a test change the folder at that point. The content is a
    // std::string with its own length, so zero bytes do not end it.
    static std::filesystem::path commitTranscriptExport( const std::filesystem::path& folder, const std::string& baseName, const std::string& extension, const std::string& bytes, const std::function<void(const std::filesystem::path& planned)>& beforeCommit) { return IntelligenceState::commitTranscriptExport(folder, baseName, extension, bytes, beforeCommit); }
    void setSaveLocationChooser(std::shared_ptr<SaveLocationChoosing> chooser) { intelligence().setSaveLocationChooser(std::move(chooser)); }
    const std::vector<InspectorFolderIntelligenceCapability>& inspectorFolderIntelligenceCapabilities() const { return intelligence().inspectorFolderIntelligenceCapabilities(); }
    void setInspectorFolderIntelligenceCapabilities(std::vector<InspectorFolderIntelligenceCapability> value) { intelligence().setInspectorFolderIntelligenceCapabilities(std::move(value)); }
    // Compare this number before and after a wait to notice that another refresh has started. It
    // belongs with inspectorCapabilitiesDirectory(): rows that arrive late are of use only if they
    // still concern the folder on display.
    std::uint64_t inspectorCapabilitiesRefreshGeneration() const { return intelligence().inspectorCapabilitiesRefreshGeneration(); }
    const std::optional<URL>& inspectorCapabilitiesDirectory() const { return intelligence().inspectorCapabilitiesDirectory(); }
    // Moving a std::string_view copies a pointer and a length, so nothing is taken from the
    // caller. The characters have to stay alive during the call, while the returned std::string
    // owns its text and may be kept.
    static std::string capabilityTitle(std::string_view identifier) { return IntelligenceState::capabilityTitle(std::move(identifier)); }
    static std::vector<InspectorFolderIntelligenceCapability> inspectorCapabilityRows( const std::vector<LibraryDirectoryCapabilityState>& records, bool hasImageEmbeddings, const FileNameCollator& titles) { return IntelligenceState::inspectorCapabilityRows(records, hasImageEmbeddings, titles); }
    QFuture<void> refreshInspectorCapabilities(std::optional<URL> folder = std::nullopt) { return intelligence().refreshInspectorCapabilities(std::move(folder)); }
    // The row and the folder are passed separately, so nothing here checks that they belong
    // together. Take both from the same refresh; a row kept from an earlier folder would otherwise
    // be applied to the current one.
    void performInspectorCapabilityAction(const InspectorFolderIntelligenceCapability& row, const URL& folder) { intelligence().performInspectorCapabilityAction(row, folder); }
    // The folders are taken by value and moved on, so the work behind the future can own them
    // after the caller's vector has gone. Wait for the future before checking the result on
    // screen, as the call may return earlier.
    QFuture<void> seedUITestFolderIntelligence(std::vector<URL> folders, bool enablesTranscription) { return intelligence().seedUITestFolderIntelligence(std::move(folders), enablesTranscription); }
    QFuture<void> seedUITestFutureCapability(URL folder) { return intelligence().seedUITestFutureCapability(std::move(folder)); }
    QFuture<void> installUITestMonitoredFolders(std::vector<URL> folders, bool manyScopesMomentWatches) { return intelligence().installUITestMonitoredFolders(std::move(folders), manyScopesMomentWatches); }
    QFuture<void> installUITestFutureCapability(URL folder) { return intelligence().installUITestFutureCapability(std::move(folder)); }
    void setCapabilityStatesRead(CapabilityStatesRead read) { intelligence().setCapabilityStatesRead(read); }

    // The caller becomes the owner of the service. Keep the std::unique_ptr for as long as the
    // service is needed: ignoring the result destroys the object at the end of the statement, and
    // storing a raw pointer from it leaves that pointer dangling.
    std::unique_ptr<LibraryDataRetentionService> makeLibraryDataRetentionService() { return intelligence().makeLibraryDataRetentionService(); }
    // The directory is named by an ID string, not by a path. The bool inside the future is the
    // outcome, so a caller has to wait and look at it before telling the user that the data is
    // gone.
    QFuture<bool> forgetLibraryData(const std::string& directoryID) { return intelligence().forgetLibraryData(directoryID); }
    QFuture<void> resumePendingLibraryForgets() { return intelligence().resumePendingLibraryForgets(); }
    QFuture<std::map<std::string, std::int64_t>> retainedVisualVectorCounts() { return intelligence().retainedVisualVectorCounts(); }
    void setLibraryForgetCheckpointObserver(std::function<void(LibraryForgetStage)> observer) { intelligence().setLibraryForgetCheckpointObserver(std::move(observer)); }

    // ---- The browser area

    using SelectionModifiers = tovrin::SelectionModifiers;
    using QuietFolderLoadFailure = BrowserState::QuietFolderLoadFailure;
    using TypeInspection = BrowserState::TypeInspection;
    static constexpr std::int64_t kViewportCacheLimit = BrowserState::kViewportCacheLimit;
    // This is the compiled-in value. The one in force is read with
    // backgroundFolderSearchThreshold() and can be changed through its setter, so code that has to
    // behave like the running search should ask the method.
    static constexpr std::int64_t kBackgroundFolderSearchThreshold = BrowserState::kBackgroundFolderSearchThreshold;
    static constexpr std::size_t kSmallListingLimit = BrowserState::kSmallListingLimit;
    // The unit is part of the type. Milliseconds convert to nanoseconds implicitly, so this can be
    // compared with the live update times directly, while the other direction needs
    // std::chrono::duration_cast because it may lose precision.
    static constexpr std::chrono::milliseconds kLargeListingDelay = BrowserState::kLargeListingDelay;
    static constexpr std::size_t kEnrichmentsInFlight = BrowserState::kEnrichmentsInFlight;
    static constexpr std::size_t kSmallListingBatch = BrowserState::kSmallListingBatch;
    static constexpr std::chrono::milliseconds kSmallListingFlushInterval = BrowserState::kSmallListingFlushInterval;
    // The listing limits, batch sizes and divisor are inputs to a decision made in the browser
    // area. Ask enrichmentBatchSize() for the batch of a given count and do not repeat the
    // arithmetic from these constants, or the two can disagree after a change.
    static constexpr std::size_t kLargeListingMinimumBatch = BrowserState::kLargeListingMinimumBatch;
    static constexpr std::size_t kLargeListingBatchDivisor = BrowserState::kLargeListingBatchDivisor;
    const FolderSnapshot& folderSnapshot() const { return browser().folderSnapshot(); }
    // Replaces the whole snapshot. References, pointers and iterators into the old items,
    // including those taken through folderSnapshot(), must not be used after it. Copy the folder
    // or the items that are still needed beforehand.
    void setFolderSnapshot(FolderSnapshot value) { browser().setFolderSnapshot(std::move(value)); }
    template <typename Edit> void editFolderSnapshot(Edit&& edit) { browser().editFolderSnapshot(std::forward<Edit>(edit)); }
    // A different operation of the area from editFolderSnapshot(), though both accept the same
    // callable. Do not switch a call from one to the other for speed alone; check in the browser
    // area how each of them treats caches and announcements.
    template <typename Edit> void editFolderSnapshotInPlace(Edit&& edit) { browser().editFolderSnapshotInPlace(std::forward<Edit>(edit)); }
    BrowserMode browserMode() const { return browser().browserMode(); }
    void setBrowserMode(BrowserMode value) { browser().setBrowserMode(value); }
    std::uint64_t browserItemsRevision() const { return browser().browserItemsRevision(); }
    // Sets a particular number, while bumpBrowserItemsRevision() leaves the next value to the
    // area. A reader that caches by revision notices a difference and nothing else, so writing
    // back a number already used can make changed items look unchanged.
    void setBrowserItemsRevision(std::uint64_t value) { browser().setBrowserItemsRevision(value); }
    BrowserSort browserSort() const { return browser().browserSort(); }
    void setBrowserSort(BrowserSort value) { browser().setBrowserSort(value); }
    bool sortReversed() const { return browser().sortReversed(); }
    void setSortReversed(bool value) { browser().setSortReversed(value); }
    VisualSearchResultSort visualSearchResultSort() const { return browser().visualSearchResultSort(); }
    void setVisualSearchResultSort(VisualSearchResultSort value) { browser().setVisualSearchResultSort(value); }
    bool visualSearchSortReversed() const { return browser().visualSearchSortReversed(); }
    void setVisualSearchSortReversed(bool value) { browser().setVisualSearchSortReversed(value); }
    const std::set<MediaFilter>& mediaFilters() const { return browser().mediaFilters(); }
    void setMediaFilters(std::set<MediaFilter> value) { browser().setMediaFilters(std::move(value)); }
    ViewerMode viewerMode() const { return browser().viewerMode(); }
    // The viewer mode belongs to the browser area, although its name suggests the viewers'.
    // viewerModeForKind() does go to the viewers' area, so setting the mode for a file, as in
    // setViewerMode(viewerModeForKind(kind)), touches both.
    void setViewerMode(ViewerMode value) { browser().setViewerMode(value); }
    std::int64_t browserReturnToken() const { return browser().browserReturnToken(); }
    void setBrowserReturnToken(std::int64_t value) { browser().setBrowserReturnToken(value); }
    void incrementBrowserReturnToken() { browser().incrementBrowserReturnToken(); }
    Property<BrowserMode>& bindableBrowserMode() { return browser().bindableBrowserMode(); }
    Property<BrowserSort>& bindableBrowserSort() { return browser().bindableBrowserSort(); }
    Property<bool>& bindableSortReversed() { return browser().bindableSortReversed(); }
    Property<VisualSearchResultSort>& bindableVisualSearchResultSort() { return browser().bindableVisualSearchResultSort(); }
    Property<bool>& bindableVisualSearchSortReversed() { return browser().bindableVisualSearchSortReversed(); }
    const std::optional<URL>& selectedItemID() const { return browser().selectedItemID(); }
    // The focused item and the set of selected items are two values. Setting this one makes no
    // call here for the set, so the focus could end up outside the selection.
    // applyBrowserSelection() passes both to the area together.
    void setSelectedItemID(std::optional<URL> value) { browser().setSelectedItemID(std::move(value)); }
    const std::set<URL>& selectedItemIDs() const { return browser().selectedItemIDs(); }
    // The IDs are paths and are compared by their text, without looking at the disk. /a/b and
    // /a/./b are two entries even though they lead to one file, so build the set from the IDs of
    // listed items and not from paths typed or joined elsewhere.
    void setSelectedItemIDs(std::set<URL> value) { browser().setSelectedItemIDs(std::move(value)); }
    template <typename Edit> void editSelectedItemIDs(Edit&& edit) { browser().editSelectedItemIDs(std::forward<Edit>(edit)); }
    const std::optional<URL>& browserSelectionAnchorID() const { return browser().browserSelectionAnchorID(); }
    void dropSelectionAnchor(const std::set<URL>& ids) { browser().dropSelectionAnchor(ids); }
    bool isApplyingBrowserSelectionState() const { return browser().isApplyingBrowserSelectionState(); }
    // Not const, unlike selectedItem(), so it cannot be called through a const state. The vector
    // is a copy and stays usable after the selection or the listing has changed, which makes it
    // fit for handing to a longer operation.
    std::vector<FileItem> selectedItems() { return browser().selectedItems(); }
    std::optional<FileItem> selectedItem() const { return browser().selectedItem(); }
    std::vector<FileItem> selectedFileItems() { return browser().selectedFileItems(); }
    std::int64_t selectedFolderCount() { return browser().selectedFolderCount(); }
    // An empty optional and a total of 0 are different answers: the first gives no size, the
    // second is the size of, say, one empty file. Show the two differently and do not fall back to
    // 0 with value_or().
    std::optional<std::int64_t> selectedItemsTotalSize() { return browser().selectedItemsTotalSize(); }
    bool hasMultipleSelection() const { return browser().hasMultipleSelection(); }
    void selectSingleItem(const std::optional<FileItem>& item) { browser().selectSingleItem(item); }
    // Takes just an ID, where selectSingleItem() takes the whole item. Both accept an empty
    // optional. Use this one when the item itself is not at hand, as after a reload in which old
    // FileItem copies are out of date.
    void selectOnly(const std::optional<URL>& id) { browser().selectOnly(id); }
    void applyBrowserSelection(std::set<URL> ids, std::optional<URL> focus) { browser().applyBrowserSelection(std::move(ids), std::move(focus)); }
    void keepSelectionWithin(const std::vector<FileItem>& items) { browser().keepSelectionWithin(items); }
    // As with the Moments, the displayed order has to be passed for a range to be found. The
    // clicked entry is a whole item here while the order is a list of IDs, so make sure the item's
    // ID is the one used in that list.
    void updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered, SelectionModifiers modifiers) { browser().updateBrowserSelection(clicked, ordered, modifiers); }
    void applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused) { browser().applyHostSelection(ids, focused); }
    void focusBrowserItem(const FileItem& item) { browser().focusBrowserItem(item); }
    void selectAllFilteredItems() { browser().selectAllFilteredItems(); }
    std::vector<FileItem> selectedOrFocusedItems() { return browser().selectedOrFocusedItems(); }
    std::vector<FileItem> selectedTranscribableItems() { return browser().selectedTranscribableItems(); }
    // The position has to be worked out while the item is still listed, since afterwards its place
    // can no longer be looked up. For a, b, c with b removed, index 1 then refers to c. It is
    // unsigned, so a failed lookup must not be cast from -1.
    void selectItemAfterRemoval(std::size_t index, bool notShown) { browser().selectItemAfterRemoval(index, notShown); }
    // Returns a reference and is not const, so the area is free to do the sorting inside this
    // call. Do not keep the reference across an edit, an invalidation or a change of sort order;
    // call again, or copy the vector.
    const std::vector<FileItem>& sortedItems() { return browser().sortedItems(); }
    // Usable as a sort comparison only if it is false for equal items. A reversed order is
    // therefore asked for through the parameter and not by negating the result: negated, two equal
    // items would each precede the other, which std::sort does not allow. sortKeyPrecedes() has no
    // direction parameter.
    bool itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const { return browser().itemPrecedes(lhs, rhs, sort, reversed); }
    bool sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const { return browser().sortKeyPrecedes(a, b, sort); }
    std::optional<std::string> sortPreparationStatus() const { return browser().sortPreparationStatus(); }
    const std::vector<FileItem>& filteredItems() { return browser().filteredItems(); }
    static bool carriesAnyTag(const FolderItemTags& tags, const std::vector<Uuid>& filter) { return BrowserState::carriesAnyTag(tags, filter); }
    bool matchesMediaFilters(MediaKind kind) const { return browser().matchesMediaFilters(kind); }
    bool pathMatchesMediaFilters(const std::string& path) const { return browser().pathMatchesMediaFilters(path); }
    std::string activeMediaFilterList() const { return browser().activeMediaFilterList(); }
    std::string mediaFilterTitle() const { return browser().mediaFilterTitle(); }
    bool hasMatchesHiddenByMediaFilters() { return browser().hasMatchesHiddenByMediaFilters(); }
    // The sorted list is passed in, so the documents are for that list and should be read together
    // with it. Hand over the current sorted items and use the result before anything invalidates
    // them, because it is returned by reference.
    const std::vector<CanonicalSearchPreparedFields>& sortedSearchDocuments(const std::vector<FileItem>& sorted, bool includesPaths) { return browser().sortedSearchDocuments(sorted, includesPaths); }
    void invalidateFilteredItems() { browser().invalidateFilteredItems(); }
    // There are two levels of invalidation, this one and invalidateFilteredItems(). After either,
    // fetch the lists again instead of using references or positions obtained before, as those may
    // describe the earlier order.
    void invalidateBrowserItems() { browser().invalidateBrowserItems(); }
    // Needs the folder as it was before the change. currentFolder() and folderSnapshot() return
    // references that show the new value once it is set, so copy the old path first and pass the
    // copy.
    void folderSnapshotDidChange(const URL& previousFolder) { browser().folderSnapshotDidChange(previousFolder); }
    void patchFolderIntelligenceFlags() { browser().patchFolderIntelligenceFlags(); }
    // The path has to be resolved already, as the parameter's name says, and it is compared as
    // text. Passing an item's path as displayed can miss the entry when the folder was reached
    // through a symbolic link.
    void patchTranscriptStatus(const std::string& resolvedItemPath, const TranscriptStatus& status) { browser().patchTranscriptStatus(resolvedItemPath, status); }
    // Two callables work together: the first changes a snapshot, the second gives the copy to use
    // for an item. The second returns a raw pointer, so null is its way to say there is none, and
    // what it points to has to stay alive until this call is over.
    void patchListing(const std::function<void(FolderSnapshot&)>& edit, const std::function<const FileItem*(const FileItem&)>& copyOf) { browser().patchListing(edit, copyOf); }
    void bumpBrowserItemsRevision() { browser().bumpBrowserItemsRevision(); }
    // Test the optional and not the number in it. The first item is at position 0, so if
    // (position) is right, while if (*position) would treat the first item as not found.
    std::optional<std::size_t> listedPositionOf(const URL& url) const { return browser().listedPositionOf(url); }
    // Expects a position that is valid now, normally fresh from listedPositionOf(). Any reload,
    // sort or removal in between may shift the items, and the edit would then reach a different
    // file. No range check is made on this level.
    void patchListedItem(std::size_t position, const std::function<void(FileItem&)>& edit) { browser().patchListedItem(position, edit); }
    void updateItemAvailability(const FileAvailabilityState& state, const URL& url) { browser().updateItemAvailability(state, url); }
    void reconcileBrowserSelection() { browser().reconcileBrowserSelection(); }
    void rebuildItemIndexes() { browser().rebuildItemIndexes(); }
    void pruneSelectionToListing() { browser().pruneSelectionToListing(); }
    void setBackgroundFolderSearchThreshold(std::int64_t threshold) { browser().setBackgroundFolderSearchThreshold(threshold); }
    std::int64_t backgroundFolderSearchThreshold() const { return browser().backgroundFolderSearchThreshold(); }
    // Const, and a pointer, so null has to be expected. It looks at what is cached where
    // sortedItems() is not const and returns a reference. Suited to tests and diagnostics that
    // must not cause a list to be built by asking for it.
    const std::vector<FileItem>* cachedSortedItems() const { return browser().cachedSortedItems(); }
    const std::vector<FileItem>* cachedFilteredItems() const { return browser().cachedFilteredItems(); }
    const FolderSearchMeasurement& folderSearchMeasurement() const { return browser().folderSearchMeasurement(); }
    const FolderSearchIndex& folderSearchIndex() const { return browser().folderSearchIndex(); }
    BackgroundFolderSearch& backgroundFolderSearch() const { return browser().backgroundFolderSearch(); }
    std::uint64_t sortedItemsGeneration() const { return browser().sortedItemsGeneration(); }
    const std::optional<SortedSearchDocuments>& cachedSortedSearchDocuments() const { return browser().cachedSortedSearchDocuments(); }
    // Maps an ID to a position, while the map below uses the canonical path as text. Use the map
    // that fits the key at hand. The positions are signed 64-bit numbers and describe the listing
    // the maps were built from; rebuildItemIndexes() is the call that renews them.
    const std::unordered_map<URL, std::int64_t>& itemIndexByID() const { return browser().itemIndexByID(); }
    const std::unordered_map<std::string, std::int64_t>& itemIndexByCanonicalPath() const { return browser().itemIndexByCanonicalPath(); }
    bool isPatchingSnapshot() const { return browser().isPatchingSnapshot(); }
    Signposter& browserSignposter() { return browser().browserSignposter(); }
    const std::map<URL, BrowserViewportState>& viewportByFolder() const { return browser().viewportByFolder(); }
    const std::vector<URL>& viewportLRU() const { return browser().viewportLRU(); }
    // Asks the area for the limit in force; kViewportCacheLimit is the compiled-in constant. The
    // viewport map and the order list above are read-only here, so entries come and go through the
    // store, save and forget calls.
    std::int64_t viewportCacheLimit() const { return browser().viewportCacheLimit(); }
    const std::optional<BrowserViewportState>& pendingBrowserRestore() const { return browser().pendingBrowserRestore(); }
    void setPendingBrowserRestore(std::optional<BrowserViewportState> state) { browser().setPendingBrowserRestore(std::move(state)); }
    void storeBrowserViewport(BrowserViewportState state) { browser().storeBrowserViewport(std::move(state)); }
    void saveBrowserViewport() { browser().saveBrowserViewport(); }
    // Either part may be missing. An unknown offset is not an offset of 0.0, which would mean the
    // very top, so pass std::nullopt when the view cannot tell instead of filling in a number.
    void recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset) { browser().recordBrowserViewport(std::move(leadingItemID), std::move(contentOffset)); }
    void refreshSavedBrowserViewport() { browser().refreshSavedBrowserViewport(); }
    std::optional<BrowserViewportState> savedBrowserViewport(const URL& folder, BrowserMode mode) const { return browser().savedBrowserViewport(folder, mode); }
    void preparePendingBrowserRestore(const URL& folder) { browser().preparePendingBrowserRestore(folder); }
    // Not const and returned by value, unlike pendingBrowserRestore(), which just looks. Call it
    // once, at the moment the view is ready to scroll, and keep the result, since a second call
    // may have nothing left to give. Folder and mode are passed so a state meant for another view
    // can be told apart.
    std::optional<BrowserViewportState> takePendingBrowserRestore(const URL& folder, BrowserMode mode) { return browser().takePendingBrowserRestore(folder, mode); }
    // The snapshot is an argument, so a selection can be checked against a listing that has not
    // been made current yet. Pass the same folder and snapshot that are about to be installed.
    std::optional<URL> restorableSelection(const URL& folder, const FolderSnapshot& snapshot) { return browser().restorableSelection(folder, snapshot); }
    void forgetSavedSelection(const URL& folder) { browser().forgetSavedSelection(folder); }
    void forgetFolderViewports(const std::string& canonicalPath) { browser().forgetFolderViewports(canonicalPath); }
    bool isLoadingFolder() const { return browser().isLoadingFolder(); }
    void setLoadingFolder(bool value) { browser().setLoadingFolder(value); }
    const std::optional<URL>& pendingFolderURL() const { return browser().pendingFolderURL(); }
    void setPendingFolderURL(std::optional<URL> value) { browser().setPendingFolderURL(std::move(value)); }
    const std::optional<FolderLoadFailure>& folderLoadFailure() const { return browser().folderLoadFailure(); }
    void setFolderLoadFailure(std::optional<FolderLoadFailure> value) { browser().setFolderLoadFailure(std::move(value)); }
    // This number ties late results to the load they belong to. Read it when work starts and pass
    // it back with the results: items gathered under 7 that arrive when the value is 8 belong to
    // an earlier load, and the area can recognise them by it. Passing the current number instead
    // would hide that.
    std::int64_t loadGeneration() const { return browser().loadGeneration(); }
    const std::optional<QuietFolderLoadFailure>& quietFolderLoadFailure() const { return browser().quietFolderLoadFailure(); }
    // The options and the external items may be left out; empty ones are then passed. The vector
    // is moved on, so it can be handed over without a copy. The outcome is inside the future, and
    // folderSnapshot() may still show the previous folder when the call returns.
    QFuture<FolderLoadOutcome> loadFolder(const URL& folder, FolderLoadOptions options = {}, std::vector<URL> externalItems = {}) { return browser().loadFolder(folder, options, std::move(externalItems)); }
    QFuture<void> openFolder(const URL& url) { return browser().openFolder(url); }
    QFuture<LocationKind> classifyLocation(const URL& url) { return browser().classifyLocation(url); }
    void cancelFolderLoad() { browser().cancelFolderLoad(); }
    // Unlike cancelFolderLoad(), this returns a number. Use that value as the generation for the
    // work that follows and do not read loadGeneration() later, when yet another load may have
    // raised it.
    std::int64_t supersedeFolderLoad() { return browser().supersedeFolderLoad(); }
    void reconcileFolderStatuses(const URL& folder, const std::vector<FileItem>& items) { browser().reconcileFolderStatuses(folder, items); }
    void rejectFilePackageFolder(const URL& url) { browser().rejectFilePackageFolder(url); }
    QFuture<void> restoreFolderAccess() { return browser().restoreFolderAccess(); }
    void reportItemUnavailable() { browser().reportItemUnavailable(); }
    // Static, so it cannot write the state's folderLoadFailure(); that takes
    // setFolderLoadFailure(). The returned string is the caller's to show or store.
    static std::string reportFolderLoadFailure(const FolderLoadFailure& failure, const TovrinDiagnosticContext& context) { return BrowserState::reportFolderLoadFailure(failure, context); }
    // Pass the generation that was current when the items were requested. The enrichment and
    // first-observation calls here all carry it for the same reason: the folder may have changed
    // while they ran.
    void applyEnrichedItems(const std::vector<FileItem>& items, std::int64_t generation) { browser().applyEnrichedItems(items, generation); }
    void startFirstObservationLookup(const std::vector<FileItem>& items, std::int64_t generation) { browser().startFirstObservationLookup(items, generation); }
    void applyFirstObservedDates(const std::map<std::string, SystemTime>& dates, std::int64_t generation) { browser().applyFirstObservedDates(dates, generation); }
    bool isEnrichingMetadata() const { return browser().isEnrichingMetadata(); }
    void setEnrichingMetadata(bool value) { browser().setEnrichingMetadata(value); }
    const std::set<URL>& prioritizedEnrichmentIDs() const { return browser().prioritizedEnrichmentIDs(); }
    static std::size_t enrichmentBatchSize(std::size_t count) { return BrowserState::enrichmentBatchSize(count); }
    // Both the runtime mode and the variable's text come in as arguments, so a test can try any
    // combination without touching the process environment. An empty optional stands for a
    // variable that is not set, which differs from one set to an empty text.
    static std::optional<double> uiTestSlowFolderMetadataSeconds(AppRuntimeMode mode, const std::optional<std::string>& environmentValue) { return BrowserState::uiTestSlowFolderMetadataSeconds(mode, environmentValue); }
    void startMetadataEnrichment(const std::vector<FileItem>& items, std::int64_t generation) { browser().startMetadataEnrichment(items, generation); }
    void prioritizeSelectedEnrichment(std::size_t limit) { browser().prioritizeSelectedEnrichment(limit); }
    // The optional can be empty, so test it before using the snapshot. Ask
    // lastEnrichmentFinishResorted() after this call and not before it, since it speaks of the
    // most recent finish.
    std::optional<FolderSnapshot> finishMetadataEnrichment(std::int64_t generation) { return browser().finishMetadataEnrichment(generation); }
    bool lastEnrichmentFinishResorted() const { return browser().lastEnrichmentFinishResorted(); }
    std::size_t enrichmentWorkOutstanding() const { return browser().enrichmentWorkOutstanding(); }
    void startLiveEnrichment(std::vector<FileItem> items, std::int64_t generation) { browser().startLiveEnrichment(std::move(items), generation); }
    const std::shared_ptr<AssetChangeSource>& browsedFolderChangeSource() const { return browser().browsedFolderChangeSource(); }
    const std::optional<BrowsedFolderWatch>& browsedFolderWatch() const { return browser().browsedFolderWatch(); }
    const LiveUpdateTiming& liveUpdateTiming() const { return browser().liveUpdateTiming(); }
    // An empty optional says that there is no such time, which a value of zero nanoseconds would
    // not. The burst start and the last pass below follow the same rule, and liveUpdateDeadline()
    // accepts those two as optionals for that reason.
    const std::optional<std::chrono::nanoseconds>& liveUpdateRequestedAt() const { return browser().liveUpdateRequestedAt(); }
    const std::optional<std::chrono::nanoseconds>& liveUpdateBurstStartedAt() const { return browser().liveUpdateBurstStartedAt(); }
    const std::optional<std::chrono::nanoseconds>& lastLiveUpdateAt() const { return browser().lastLiveUpdateAt(); }
    bool hasDeferredLiveUpdate() const { return browser().hasDeferredLiveUpdate(); }
    // Not const, whereas hasDeferredLiveUpdate() is. Use that one to look, and this one when the
    // deferred update is really going to be carried out, because taking it may use it up.
    bool takeDeferredLiveUpdate() { return browser().takeDeferredLiveUpdate(); }
    // The times are plain durations and carry no clock in their type, so the compiler cannot
    // notice a mix of a steady clock and the wall clock. Take all of them from one source. As now
    // is an argument too, a test can check a deadline without waiting.
    static std::chrono::nanoseconds liveUpdateDeadline(const LiveUpdateTiming& timing, std::chrono::nanoseconds requested, std::optional<std::chrono::nanoseconds> burstStartedAt, std::optional<std::chrono::nanoseconds> lastPassAt, std::chrono::nanoseconds now) { return BrowserState::liveUpdateDeadline(timing, requested, burstStartedAt, lastPassAt, now); }
    static URL liveUpdatedItemID(const URL& id, const LiveFolderMerge::Result& result) { return BrowserState::liveUpdatedItemID(id, result); }
    // Asks for an update and returns nothing, while performLiveUpdate() gives a future for the
    // pass itself. Code that reacts to file events should use the request, so that several events
    // close together can share one pass.
    void requestLiveUpdate() { browser().requestLiveUpdate(); }
    QFuture<void> performLiveUpdate() { return browser().performLiveUpdate(); }
    void applyLiveFolderMerge(const LiveFolderMerge::Result& result) { browser().applyLiveFolderMerge(result); }
    QFuture<void> handleLiveListingFailure(const URL& folder) { return browser().handleLiveListingFailure(folder); }
    bool isRunningLivePass() const { return browser().isRunningLivePass(); }
    void syncBrowsedFolderWatch() { browser().syncBrowsedFolderWatch(); }
    void stopWatchingBrowsedFolder() { browser().stopWatchingBrowsedFolder(); }
    const std::map<std::string, FileTypeFacts>& inspectedTypeFactsByPath() const { return browser().inspectedTypeFactsByPath(); }
    // Replaces the facts for all paths at once. For one file use recordInspectedTypeFacts(), which
    // leaves the caller no chance to lose entries added since it last read the map.
    void setInspectedTypeFactsByPath(std::map<std::string, FileTypeFacts> value) { browser().setInspectedTypeFactsByPath(std::move(value)); }
    FileTypeFacts fileTypeFacts(const URL& url) const { return browser().fileTypeFacts(url); }
    void inspectSelectedItemType(const std::optional<FileItem>& item) { browser().inspectSelectedItemType(item); }
    void recordInspectedTypeFacts(const FileTypeFacts& facts, const URL& url) { browser().recordInspectedTypeFacts(facts, url); }
    // Installs the inspection that is used, where inspectSelectedItemType() asks for one to be
    // made. Set it before an item is selected, otherwise the first item may still be looked at
    // with the previous one.
    void setTypeInspection(TypeInspection inspection) { browser().setTypeInspection(std::move(inspection)); }
    // The timeout is in nanoseconds, but any coarser std::chrono duration converts by itself:
    // std::chrono::seconds(5) can be passed as it is. A bare number does not compile, which
    // prevents a wrong unit.
    QFuture<void> warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout) { return browser().warmDemoStudioThumbnails(limit, timeout); }

    // ---- The viewers' area

    using ViewerReturnEntry = ViewersState::ViewerReturnEntry;
    using TextClipboard = ViewersState::TextClipboard;
    using MediaChapterLoad = ViewersState::MediaChapterLoad;
    // Playback rates are float and text sizes double, matching the area's own signatures. Keep the
    // types when comparing: a decimal such as 0.1 is not the same value as a float and as a
    // double, so an equality test across them fails.
    static constexpr float kSlowestPlaybackRate = ViewersState::kSlowestPlaybackRate;
    static constexpr float kFastestPlaybackRate = ViewersState::kFastestPlaybackRate;
    static constexpr double kMinimumDocumentTextSize = ViewersState::kMinimumDocumentTextSize;
    static constexpr double kMaximumDocumentTextSize = ViewersState::kMaximumDocumentTextSize;

    // Const on the state does not make the memory read-only, as a plain reference is returned. The
    // progress store below is handed out the same way. Neither reference may be kept beyond the
    // state.
    VisualViewerPresentationMemory& visualViewerPresentationMemory() const { return viewers().visualViewerPresentationMemory(); }
    VideoPlaybackProgressStore& videoPlaybackProgressStore() const { return viewers().videoPlaybackProgressStore(); }
    // Returns a reference to the pointer, so the reference itself keeps no viewer alive and shows
    // a new viewer after the setter has run. Copy the std::shared_ptr to hold on to a viewer
    // during longer work, and check it for null first. The video and audio viewers work alike.
    const std::shared_ptr<ImageViewerState>& imageViewerState() const { return viewers().imageViewerState(); }
    void setImageViewerState(std::shared_ptr<ImageViewerState> value) { viewers().setImageViewerState(std::move(value)); }
    const std::shared_ptr<VideoViewerState>& videoViewerState() const { return viewers().videoViewerState(); }
    void setVideoViewerState(std::shared_ptr<VideoViewerState> value) { viewers().setVideoViewerState(std::move(value)); }
    const std::shared_ptr<AudioViewerState>& audioViewerState() const { return viewers().audioViewerState(); }
    void setAudioViewerState(std::shared_ptr<AudioViewerState> value) { viewers().setAudioViewerState(std::move(value)); }
    const std::optional<ViewerRetrievalState>& viewerRetrievalState() const { return viewers().viewerRetrievalState(); }
    void setViewerRetrievalState(std::optional<ViewerRetrievalState> value) { viewers().setViewerRetrievalState(std::move(value)); }
    const std::optional<FileItem>& detachedViewerItem() const { return viewers().detachedViewerItem(); }
    void setDetachedViewerItem(std::optional<FileItem> value) { viewers().setDetachedViewerItem(std::move(value)); }
    static ViewerMode viewerModeForKind(MediaKind kind) { return ViewersState::viewerModeForKind(kind); }
    void setViewerStateCalls(std::shared_ptr<ViewerStateCalls> calls) { viewers().setViewerStateCalls(std::move(calls)); }
    // Ask with the file whose position is wanted. An empty optional gives no position for it,
    // while 0.0 is a real position at the start, so test the optional itself and not the number.
    std::optional<double> currentPlaybackSeconds(const URL& url) const { return viewers().currentPlaybackSeconds(url); }
    const std::vector<ViewerReturnEntry>& viewerReturnStack() const { return viewers().viewerReturnStack(); }
    void setViewerReturnStack(std::vector<ViewerReturnEntry> value) { viewers().setViewerReturnStack(std::move(value)); }
    // Returns the entry by value in an optional, so an empty stack can be answered without an
    // error. Use this instead of removing an entry by reading the stack and writing it back, which
    // would overwrite a change made in between.
    std::optional<ViewerReturnEntry> popViewerReturn() { return viewers().popViewerReturn(); }
    bool preservesViewerReturns() const { return viewers().preservesViewerReturns(); }
    // The flag stays as set until it is set again, and no guard object here restores it. Code that
    // turns it on for one operation has to put the previous value back on every way out, including
    // an exception.
    void setPreservesViewerReturns(bool preserves) { viewers().setPreservesViewerReturns(preserves); }
    static float clampedPlaybackRate(float rate) { return ViewersState::clampedPlaybackRate(rate); }
    void toggleImageImmersive() { viewers().toggleImageImmersive(); }
    void toggleVideoImmersive() { viewers().toggleVideoImmersive(); }
    void exitImageImmersive() { viewers().exitImageImmersive(); }
    void exitVideoImmersive() { viewers().exitVideoImmersive(); }
    void togglePlayback() { viewers().togglePlayback(); }
    void skipBackward() { viewers().skipBackward(); }
    void skipForward() { viewers().skipForward(); }
    // Takes a change and not a rate, in contrast to setPlaybackRate(): 0.5 means a step of one
    // half here and half speed there. clampedPlaybackRate() can be asked beforehand what a given
    // rate comes to within the limits.
    void adjustPlaybackRate(float step) { viewers().adjustPlaybackRate(step); }
    void setPlaybackRate(float rate) { viewers().setPlaybackRate(rate); }
    void copyCurrentPlaybackTime() { viewers().copyCurrentPlaybackTime(); }
    // Gives a future, while copyCurrentPlaybackTime() returns nothing to wait on. Do not read the
    // clipboard or announce success until it has finished, and do not assume that the player is
    // still at the same frame by then.
    QFuture<void> copyCurrentVideoFrame() { return viewers().copyCurrentVideoFrame(); }
    void zoomIn() { viewers().zoomIn(); }
    void zoomOut() { viewers().zoomOut(); }
    void zoomToFit() { viewers().zoomToFit(); }
    void zoomToActualSize() { viewers().zoomToActualSize(); }
    void stopPlaybackForClosedWindow() { viewers().stopPlaybackForClosedWindow(); }
    void setTextClipboard(TextClipboard clipboard) { viewers().setTextClipboard(std::move(clipboard)); }
    const std::optional<DocumentAnchorRequest>& documentAnchorRequest() const { return viewers().documentAnchorRequest(); }
    void setDocumentAnchorRequest(std::optional<DocumentAnchorRequest> value) { viewers().setDocumentAnchorRequest(std::move(value)); }
    std::int64_t documentAnchorRequestSequence() const { return viewers().documentAnchorRequestSequence(); }
    void setDocumentAnchorRequestSequence(std::int64_t value) { viewers().setDocumentAnchorRequestSequence(value); }
    // The sequence lets the same place be asked for twice. Two requests for one anchor would
    // otherwise be equal, and an observer that reacts to differences would miss the second. The
    // web jump below has a sequence of its own.
    void incrementDocumentAnchorRequestSequence() { viewers().incrementDocumentAnchorRequestSequence(); }
    const std::optional<DocumentOutline>& documentOutline() const { return viewers().documentOutline(); }
    void setDocumentOutline(std::optional<DocumentOutline> value) { viewers().setDocumentOutline(std::move(value)); }
    const std::optional<DocumentOutline::Target>& documentOutlineCurrent() const { return viewers().documentOutlineCurrent(); }
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> value) { viewers().setDocumentOutlineCurrent(std::move(value)); }
    const std::optional<DocumentReadingStats>& documentReadingStats() const { return viewers().documentReadingStats(); }
    void setDocumentReadingStats(std::optional<DocumentReadingStats> value) { viewers().setDocumentReadingStats(std::move(value)); }
    const std::optional<DocumentOutline::Target>& pendingOutlineTarget() const { return viewers().pendingOutlineTarget(); }
    void setPendingOutlineTarget(std::optional<DocumentOutline::Target> value) { viewers().setPendingOutlineTarget(std::move(value)); }
    const std::optional<DocumentWebJump>& documentWebJump() const { return viewers().documentWebJump(); }
    void setDocumentWebJump(std::optional<DocumentWebJump> value) { viewers().setDocumentWebJump(std::move(value)); }
    std::int64_t documentWebJumpSequence() const { return viewers().documentWebJumpSequence(); }
    void setDocumentWebJumpSequence(std::int64_t value) { viewers().setDocumentWebJumpSequence(value); }
    void incrementDocumentWebJumpSequence() { viewers().incrementDocumentWebJumpSequence(); }
    // Chapters of a recording use the same type as the headings of a document, so one outline view
    // can show either. They are stored apart, though, and setting one here does not clear the
    // other when the viewer moves to another file.
    const std::optional<DocumentOutline>& mediaChapters() const { return viewers().mediaChapters(); }
    void setMediaChapters(std::optional<DocumentOutline> value) { viewers().setMediaChapters(std::move(value)); }
    double documentTextSize() const { return viewers().documentTextSize(); }
    void setDocumentTextSize(double value) { viewers().setDocumentTextSize(value); }
    // Holds renderers as strings, whereas showsRawDocument() and its setter take the
    // DocumentRenderer value. Go through those two, so that the translation between value and
    // string is made in one place.
    const std::set<std::string>& rawDocumentRenderers() const { return viewers().rawDocumentRenderers(); }
    void setRawDocumentRenderers(std::set<std::string> value) { viewers().setRawDocumentRenderers(std::move(value)); }
    // Mind the order: anchor first, document second. On macOS a std::string and a
    // std::filesystem::path convert to each other implicitly, so swapped arguments still compile
    // and would ask for the wrong document.
    void requestDocumentAnchor(const std::string& anchor, const URL& document) { viewers().requestDocumentAnchor(anchor, document); }
    void jumpToDocumentLocation(const DocumentOutline::Target& target) { viewers().jumpToDocumentLocation(target); }
    void jumpToOutlineEntry(const DocumentOutline::Target& target) { viewers().jumpToOutlineEntry(target); }
    // The link is a QUrl, as web links are, while the document it was found in is a path. The
    // document has to be passed because a link such as other.md#part says nothing by itself about
    // the folder it starts from.
    void performDocumentLinkAction(const QUrl& link, const URL& document) { viewers().performDocumentLinkAction(link, document); }
    static bool isSwitchableRenderer(DocumentRenderer renderer) { return ViewersState::isSwitchableRenderer(renderer); }
    bool showsRawDocument(DocumentRenderer renderer) const { return viewers().showsRawDocument(renderer); }
    void setShowsRawDocument(bool raw, DocumentRenderer renderer) { viewers().setShowsRawDocument(raw, renderer); }
    QFuture<void> loadMediaChapters(const URL& media) { return viewers().loadMediaChapters(media); }
    // Replaces the way chapters are read. Install it before loadMediaChapters() is called, as a
    // load already under way may be using the earlier one.
    void setMediaChapterLoad(MediaChapterLoad load) { viewers().setMediaChapterLoad(std::move(load)); }

    // ---- The tags' and Moments' area

    using PathExistence = TagsState::PathExistence;
    static constexpr const char* kSetMomentStartToPlayheadTitle = TagsState::kSetMomentStartToPlayheadTitle;
    static constexpr const char* kSetMomentEndToPlayheadTitle = TagsState::kSetMomentEndToPlayheadTitle;
    static constexpr const char* kSplitMomentAtPlayheadTitle = TagsState::kSplitMomentAtPlayheadTitle;

    // A const map keyed by strings: use find() and treat a missing entry as a normal case. The key
    // has to be spelled as the area spells it, since no path is resolved during a lookup.
    const std::map<std::string, FolderItemTags>& folderTags() const { return tags().folderTags(); }
    void setFolderTags(std::map<std::string, FolderItemTags> value) { tags().setFolderTags(std::move(value)); }
    const std::vector<FolderTagSummary>& folderTagSummaries() const { return tags().folderTagSummaries(); }
    void setFolderTagSummaries(std::vector<FolderTagSummary> value) { tags().setFolderTagSummaries(std::move(value)); }
    const std::vector<Uuid>& browserTagFilter() const { return tags().browserTagFilter(); }
    // The filter is a vector, so it has an order and could hold the same ID twice.
    // toggleBrowserTagFilter() is the better call for one tag, because it leaves adding and
    // removing to the area.
    void setBrowserTagFilter(std::vector<Uuid> value) { tags().setBrowserTagFilter(std::move(value)); }
    const std::optional<BrowserTagMomentsSavedSearch>& browserTagMomentsSavedSearch() const { return tags().browserTagMomentsSavedSearch(); }
    void setBrowserTagMomentsSavedSearch(std::optional<BrowserTagMomentsSavedSearch> value) { tags().setBrowserTagMomentsSavedSearch(std::move(value)); }
    // The ranges say little without viewerTagRangesURL(), which names the media they were loaded
    // for. Check both, or ask tagRangesForMedia() with the file on screen, so that ranges of the
    // previous file are not drawn over the next one.
    const std::vector<ViewerTagRange>& viewerTagRanges() const { return tags().viewerTagRanges(); }
    void setViewerTagRanges(std::vector<ViewerTagRange> value) { tags().setViewerTagRanges(std::move(value)); }
    const std::optional<URL>& viewerTagRangesURL() const { return tags().viewerTagRangesURL(); }
    void setViewerTagRangesURL(std::optional<URL> value) { tags().setViewerTagRangesURL(std::move(value)); }
    const std::optional<PendingTagRangeStart>& pendingTagRangeStart() const { return tags().pendingTagRangeStart(); }
    void setPendingTagRangeStart(std::optional<PendingTagRangeStart> value) { tags().setPendingTagRangeStart(std::move(value)); }
    const std::optional<SelectedInspectorMoment>& selectedInspectorMoment() const { return tags().selectedInspectorMoment(); }
    void setSelectedInspectorMoment(std::optional<SelectedInspectorMoment> value) { tags().setSelectedInspectorMoment(std::move(value)); }
    const std::optional<BrowserTagRemovalEligibility>& pendingTagAndMomentRemoval() const { return tags().pendingTagAndMomentRemoval(); }
    void setPendingTagAndMomentRemoval(std::optional<BrowserTagRemovalEligibility> value) { tags().setPendingTagAndMomentRemoval(std::move(value)); }
    bool isManageTagsPresented() const { return tags().isManageTagsPresented(); }
    void setManageTagsPresented(bool value) { tags().setManageTagsPresented(value); }
    const std::string& manageTagsInitialFilter() const { return tags().manageTagsInitialFilter(); }
    void setManageTagsInitialFilter(std::string value) { tags().setManageTagsInitialFilter(std::move(value)); }
    // Readable here but without a setter, unlike the values around it. It changes through the tag
    // area's own calls, such as the ones that show Moments or filter by a tag.
    const std::optional<BrowserTagNavigation>& browserTagNavigation() const { return tags().browserTagNavigation(); }
    Property<bool>& bindableIsManageTagsPresented() { return tags().bindableIsManageTagsPresented(); }
    void refreshFolderTags() { tags().refreshFolderTags(); }
    void patchFolderTagBadges() { tags().patchFolderTagBadges(); }
    void toggleBrowserTagFilter(const Uuid& tagID) { tags().toggleBrowserTagFilter(tagID); }
    std::optional<std::string> tagDisplayName(const Uuid& tagID) const { return tags().tagDisplayName(tagID); }
    std::optional<std::pair<Uuid, std::string>> browserTagFilterEntry(const Uuid& tagID) const { return tags().browserTagFilterEntry(tagID); }
    std::vector<std::pair<Uuid, std::string>> browserTagFilterEntries() const { return tags().browserTagFilterEntries(); }
    std::string browserTagFilterSummary() const { return tags().browserTagFilterSummary(); }
    std::int64_t tagFilterHiddenFileCount() const { return tags().tagFilterHiddenFileCount(); }
    std::optional<std::string> tagMomentsQuery(const std::vector<Uuid>& tagIDs) const { return tags().tagMomentsQuery(tagIDs); }
    bool canShowTaggedMoments() const { return tags().canShowTaggedMoments(); }
    bool isTagMomentsSearchActive() const { return tags().isTagMomentsSearchActive(); }
    void showTaggedMoments() { tags().showTaggedMoments(); }
    void showTaggedMomentsForTag(const Uuid& tagID) { tags().showTaggedMomentsForTag(tagID); }
    void showTaggedFiles() { tags().showTaggedFiles(); }
    // The folder is an optional QUrl and not a path as in most calls of this block, so convert
    // before passing one. Leaving it out passes std::nullopt and leaves the choice of folder to
    // the area.
    void filterBrowserByTag(const Uuid& tagID, const std::optional<QUrl>& folder = std::nullopt) { tags().filterBrowserByTag(tagID, folder); }
    static bool folderExists(const std::string& path) { return TagsState::folderExists(path); }
    // The test for existence is passed in, so the choice can be tried without real folders. The
    // candidates are a vector and keep the caller's order. The stop token lets a slow check, for
    // instance on a network volume, be given up, and an empty result has to be handled.
    static std::optional<URL> chooseTaggedFolder(const URL& currentFolder, const std::vector<std::string>& candidates, const PathExistence& exists, const std::stop_token& stop) { return TagsState::chooseTaggedFolder(currentFolder, candidates, exists, stop); }
    void setTaggedFolderExistence(PathExistence exists) { tags().setTaggedFolderExistence(std::move(exists)); }
    bool isRefreshingFolderTags() const { return tags().isRefreshingFolderTags(); }
    void seekMedia(const URL& media, double seconds) { tags().seekMedia(media, seconds); }
    // Answers for the items passed in and works on a const state. currentTagRemovalEligibility()
    // takes no items and needs a mutable one. Use the result soon: it describes the tags at the
    // time of asking, and the removal calls are given exactly that value.
    BrowserTagRemovalEligibility tagRemovalEligibility(const std::vector<FileItem>& items) const { return tags().tagRemovalEligibility(items); }
    BrowserTagRemovalEligibility currentTagRemovalEligibility() { return tags().currentTagRemovalEligibility(); }
    void removeFileTags(const BrowserTagRemovalEligibility& eligibility, std::function<void()> done = {}) { tags().removeFileTags(eligibility, std::move(done)); }
    // Removes Moments as well as file tags and is a separate call from removeFileTags(), so the
    // wider effect has to be chosen by name. Leaving out done passes an empty std::function, which
    // throws std::bad_function_call if it is called without a test.
    void removeFileTagsAndMoments(const BrowserTagRemovalEligibility& eligibility, std::function<void()> done = {}) { tags().removeFileTagsAndMoments(eligibility, std::move(done)); }
    std::vector<UserTagSelection> currentTagSelections() { return tags().currentTagSelections(); }
    std::optional<double> pendingTagRangeStartSeconds(const std::optional<URL>& media) const { return tags().pendingTagRangeStartSeconds(media); }
    // The host is optional and the playhead is a plain number, so the caller has to have a
    // position before calling. The start of an unfinished range is found in pendingTagRangeStart()
    // between two marks. Check the returned bool, as it is the one direct answer about this mark.
    bool markTagRangeBoundary(const URL& media, const std::optional<Uuid>& presentationHost, double playheadSeconds) { return tags().markTagRangeBoundary(media, presentationHost, playheadSeconds); }
    void tagAtPlayhead(const URL& media, const std::optional<Uuid>& presentationHost, double playheadSeconds) { tags().tagAtPlayhead(media, presentationHost, playheadSeconds); }
    static std::string tagRangeBoundaryMessage(double startSeconds) { return TagsState::tagRangeBoundaryMessage(startSeconds); }
    // The media is optional, so the call can also be made when the viewer shows nothing. After it,
    // isLoadingViewerTagRanges() tells whether the ranges are still on their way; until then the
    // stored ones may be of the earlier file.
    void loadViewerTagRanges(const std::optional<URL>& media, bool clearsTagMatchRows) { tags().loadViewerTagRanges(media, clearsTagMatchRows); }
    bool isLoadingViewerTagRanges() const { return tags().isLoadingViewerTagRanges(); }
    std::vector<ViewerTagRange> tagRangesForMedia(const std::optional<URL>& media) const { return tags().tagRangesForMedia(media); }
    std::optional<ViewerPlaybackPosition> viewerPlaybackPosition(const std::optional<URL>& media) const { return tags().viewerPlaybackPosition(media); }
    // Each of the three playhead actions has a question like this one. The question is const and
    // can drive a menu item; ask it again right before acting, because playback moves the playhead
    // between the two.
    bool canSetMomentStartToPlayhead() const { return tags().canSetMomentStartToPlayhead(); }
    bool canSetMomentEndToPlayhead() const { return tags().canSetMomentEndToPlayhead(); }
    bool canSplitMomentAtPlayhead() const { return tags().canSplitMomentAtPlayhead(); }
    // The callback is moved on and is the way to learn that the edit is over, as nothing is
    // returned. Whatever it captures has to outlive the action. Do not redraw from the stored
    // ranges directly after the call.
    void setMomentStartToPlayhead(std::function<void()> done = {}) { tags().setMomentStartToPlayhead(std::move(done)); }
    void setMomentEndToPlayhead(std::function<void()> done = {}) { tags().setMomentEndToPlayhead(std::move(done)); }
    void splitMomentAtPlayhead(std::function<void()> done = {}) { tags().splitMomentAtPlayhead(std::move(done)); }
    // Builds the request without starting an export, on a const state, and may have nothing to
    // return. exportTagRanges() and mergeTagRanges() are the calls that act; they return nothing,
    // so use this one to look at what would be asked for.
    std::optional<ClipExportRequest> tagRangesRequest(const URL& media, const std::vector<MomentInterval>& ranges, bool merged) const { return tags().tagRangesRequest(media, ranges, merged); }
    void exportTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) { tags().exportTagRanges(media, ranges); }
    void mergeTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) { tags().mergeTagRanges(media, ranges); }
    void showMomentsForTag(const Uuid& tagID, const URL& media, std::function<void()> done = {}) { tags().showMomentsForTag(tagID, media, std::move(done)); }
    // ---- The file actions: rename, move, dropped transfers, Trash, their confirmations and messages
    static constexpr const char* kCurrentFolderMoveMessage = FileActionsState::kCurrentFolderMoveMessage;
    static constexpr const char* kCompanionCleanupSettlingMessage = FileActionsState::kCompanionCleanupSettlingMessage;
    // A typed delay, so it can be given to QTimer::singleShot or a wait without a unit mistake.
    // Tests that follow the return from a collision should use this name and not a number of their
    // own.
    static constexpr std::chrono::milliseconds kCollisionReturnDelay = FileActionsState::kCollisionReturnDelay;
    static constexpr const char* kTrashFailureTitle = FileActionsState::kTrashFailureTitle;
    using TrashFailure = FileActionsState::TrashFailure;
    bool isMediaRenamePresented() const { return fileActions().isMediaRenamePresented(); }
    // The dialog flag, the item and the draft are set separately, so opening the dialog by hand
    // takes three calls in the right order: item and draft first, then the flag.
    // beginMediaRename() gives the area the item in one call.
    void setMediaRenamePresented(bool value) { fileActions().setMediaRenamePresented(value); }
    const std::optional<FileItem>& renamingMediaItem() const { return fileActions().renamingMediaItem(); }
    void setRenamingMediaItem(std::optional<FileItem> value) { fileActions().setRenamingMediaItem(std::move(value)); }
    const std::string& mediaRenameDraft() const { return fileActions().mediaRenameDraft(); }
    void setMediaRenameDraft(std::string value) { fileActions().setMediaRenameDraft(std::move(value)); }
    // A collision while renaming and one while moving have separate slots and separate types. The
    // calls with a suggested name are separate too, so answer a collision with the call for the
    // same action.
    const std::optional<PendingMediaRenameCollision>& pendingMediaRenameCollision() const { return fileActions().pendingMediaRenameCollision(); }
    void setPendingMediaRenameCollision(std::optional<PendingMediaRenameCollision> value) { fileActions().setPendingMediaRenameCollision(std::move(value)); }
    const std::optional<std::string>& renameErrorMessage() const { return fileActions().renameErrorMessage(); }
    void setRenameErrorMessage(std::optional<std::string> value) { fileActions().setRenameErrorMessage(std::move(value)); }
    const std::optional<std::string>& moveErrorMessage() const { return fileActions().moveErrorMessage(); }
    void setMoveErrorMessage(std::optional<std::string> value) { fileActions().setMoveErrorMessage(std::move(value)); }
    const std::optional<std::string>& browserDropFeedback() const { return fileActions().browserDropFeedback(); }
    void setBrowserDropFeedback(std::optional<std::string> value) { fileActions().setBrowserDropFeedback(std::move(value)); }
    const std::optional<PendingMediaMoveCollision>& pendingMediaMoveCollision() const { return fileActions().pendingMediaMoveCollision(); }
    void setPendingMediaMoveCollision(std::optional<PendingMediaMoveCollision> value) { fileActions().setPendingMediaMoveCollision(std::move(value)); }
    Property<bool>& bindableIsMediaRenamePresented() { return fileActions().bindableIsMediaRenamePresented(); }
    Property<std::string>& bindableMediaRenameDraft() { return fileActions().bindableMediaRenameDraft(); }
    bool canRenameSelectedItem() const { return fileActions().canRenameSelectedItem(); }
    // Several actions have two names here that look alike, as with beginRenameSelectedItem()
    // below, and each goes to the area's method of its own name. Keep them apart when editing;
    // whether two of them amount to the same thing is settled in the area and not on this level.
    void renameSelectedItem() { fileActions().renameSelectedItem(); }
    void beginRenameSelectedItem() { fileActions().beginRenameSelectedItem(); }
    void beginMediaRename(const FileItem& item) { fileActions().beginMediaRename(item); }
    QFuture<void> confirmMediaRename() { return fileActions().confirmMediaRename(); }
    // No item or name is passed, so the renaming item and the draft have to be in the area
    // already. Write the last edit of the text field first. renameMediaItem() is the call for a
    // rename that does not come from the dialog.
    QFuture<void> commitMediaRename() { return fileActions().commitMediaRename(); }
    QFuture<bool> renameMediaItem(const FileItem& item, const std::string& name) { return fileActions().renameMediaItem(item, name); }
    QFuture<bool> renameMedia(const FileItem& item, const std::string& name) { return fileActions().renameMedia(item, name); }
    // Takes the item as it was before the rename together with the result. Keep a copy of the old
    // item from before the file changed, because it is what links the listing's entry, the
    // selection and the viewer to the new name.
    QFuture<void> applyRenamedItem(const FileItem& oldItem, const MediaCompanionResult& result) { return fileActions().applyRenamedItem(oldItem, result); }
    QFuture<void> renameUsingSuggestedName() { return fileActions().renameUsingSuggestedName(); }
    QFuture<void> renameMediaWithSuggestedName() { return fileActions().renameMediaWithSuggestedName(); }
    void editRenameAfterCollision() { fileActions().editRenameAfterCollision(); }
    void editCollidingMediaRename() { fileActions().editCollidingMediaRename(); }
    static TovrinFailure renameFailure(const std::exception_ptr& error) { return FileActionsState::renameFailure(error); }
    static TovrinFailure renameSuggestionFailure() { return FileActionsState::renameSuggestionFailure(); }
    // Turns a caught error into a failure to show, without showing or storing it. The flag says
    // whether several items were being moved, which the error itself does not reveal. Pass a
    // pointer that holds an exception.
    static TovrinFailure moveFailure(const std::exception_ptr& error, bool batch) { return FileActionsState::moveFailure(error, batch); }
    static TovrinFailure moveSuggestionFailure() { return FileActionsState::moveSuggestionFailure(); }
    QFuture<void> chooseDestinationAndMove(const std::vector<FileItem>& items) { return fileActions().chooseDestinationAndMove(items); }
    QFuture<void> moveItemsToChosenFolder(const std::vector<FileItem>& items) { return fileActions().moveItemsToChosenFolder(items); }
    QFuture<void> moveClickedItem(const FileItem& item) { return fileActions().moveClickedItem(item); }
    QFuture<bool> moveItems(const std::vector<FileItem>& items, const URL& destination) { return fileActions().moveItems(items, destination); }
    // The name is needed only when the file should be called something else at its destination.
    // Left out, std::nullopt goes on, which is not the same as an empty name. The bool arrives
    // through the future.
    QFuture<bool> moveMediaItem(const FileItem& item, const URL& destination, const std::optional<std::string>& name = std::nullopt) { return fileActions().moveMediaItem(item, destination, name); }
    QFuture<bool> moveMediaItems(const std::vector<FileItem>& items, const URL& destination) { return fileActions().moveMediaItems(items, destination); }
    void removeMovedItem(const URL& url) { fileActions().removeMovedItem(url); }
    void removeMovedItems(const std::vector<FileItem>& items) { fileActions().removeMovedItems(items); }
    QFuture<void> moveUsingSuggestedName() { return fileActions().moveUsingSuggestedName(); }
    QFuture<void> chooseAnotherFolderAfterCollision() { return fileActions().chooseAnotherFolderAfterCollision(); }
    QFuture<void> chooseAnotherMoveDestination() { return fileActions().chooseAnotherMoveDestination(); }
    const std::optional<FileTransferPresentation>& fileTransferPresentation() const { return fileActions().fileTransferPresentation(); }
    // Copy the pointer before using it over time: the reference shows whatever the area holds
    // later, possibly null or the cancellation of a newer transfer. A copy keeps the one that was
    // current and can be compared with it.
    const std::shared_ptr<FileTransferCancellation>& fileTransferCancellation() const { return fileActions().fileTransferCancellation(); }
    bool isFileTransferInProgress() const { return fileActions().isFileTransferInProgress(); }
    void cancelFileTransfer() { fileActions().cancelFileTransfer(); }
    // Not a way to stop a transfer; cancelFileTransfer() is that. Check isFileTransferInProgress()
    // when it is unclear which of the two the user's click should mean.
    void dismissFileTransfer() { fileActions().dismissFileTransfer(); }
    bool canAcceptBrowserDrops() const { return fileActions().canAcceptBrowserDrops(); }
    // Returns at once without a result, so success or failure comes through the callback's bool.
    // The callback may be left out and is then an empty std::function. Anything it captures has to
    // remain valid until the transfer is over, which may be long after the drop.
    void transferDroppedItems(const std::vector<std::filesystem::path>& urls, const std::filesystem::path& destination, LibraryDropOperation operation, std::function<void(bool)> done = {}) { fileActions().transferDroppedItems(urls, destination, operation, std::move(done)); }
    static TovrinFailure droppedItemsFailure(LibraryDropOperation operation, std::size_t itemCount, TovrinDiagnosticContext context) { return FileActionsState::droppedItemsFailure(operation, itemCount, std::move(context)); }
    bool isCurrentFolder(const URL& url) const { return fileActions().isCurrentFolder(url); }
    // Looks at both ends, the dropped files and the destination, because either can lie in the
    // folder on display. A file dragged out of it changes the listing just as one dropped into it
    // does.
    bool dropTouchesCurrentFolder(const std::vector<URL>& urls, const URL& destination) const { return fileActions().dropTouchesCurrentFolder(urls, destination); }
    bool isDeletingItem() const { return fileActions().isDeletingItem(); }
    void setDeletingItem(bool value) { fileActions().setDeletingItem(value); }
    const std::optional<PendingTrashRequest>& pendingTrashRequest() const { return fileActions().pendingTrashRequest(); }
    void setPendingTrashRequest(std::optional<PendingTrashRequest> value) { fileActions().setPendingTrashRequest(std::move(value)); }
    // Three requests can wait separately: one item, a batch, and a selection with folders that
    // needs a handoff. Each has its own slot, and setting one here does not clear the others, so
    // start them through the request calls.
    const std::optional<PendingBatchTrashRequest>& pendingBatchTrashRequest() const { return fileActions().pendingBatchTrashRequest(); }
    void setPendingBatchTrashRequest(std::optional<PendingBatchTrashRequest> value) { fileActions().setPendingBatchTrashRequest(std::move(value)); }
    const std::optional<PendingFolderTrashHandoff>& pendingFolderTrashHandoff() const { return fileActions().pendingFolderTrashHandoff(); }
    void setPendingFolderTrashHandoff(std::optional<PendingFolderTrashHandoff> value) { fileActions().setPendingFolderTrashHandoff(std::move(value)); }
    static TovrinFailure moveToTrashFailure(TrashFailure failure, TovrinDiagnosticContext context) { return FileActionsState::moveToTrashFailure(failure, std::move(context)); }
    static CullingSource trashSource(ViewerMode mode) { return FileActionsState::trashSource(mode); }
    std::optional<FileItem> trashTarget(CullingSource source) const { return fileActions().trashTarget(source); }
    // The loaded file and the kind are both given, so a viewer that still holds an earlier file
    // can be told apart from the current selection. An empty result means there is nothing to
    // move, and the command should then do nothing.
    std::optional<FileItem> viewerTrashTarget(const std::optional<URL>& loadedURL, MediaKind kind) const { return fileActions().viewerTrashTarget(loadedURL, kind); }
    // Not const, although it only answers a question, so it cannot be called on a const state. The
    // answer holds for the moment of asking; the request call that follows works on what is
    // selected by then.
    bool canMoveToTrash(CullingSource source) { return fileActions().canMoveToTrash(source); }
    bool canRequestBatchMoveToTrash() { return fileActions().canRequestBatchMoveToTrash(); }
    void requestMoveToTrash(CullingSource source) { fileActions().requestMoveToTrash(source); }
    void requestMoveToTrashForItem(const FileItem& item) { fileActions().requestMoveToTrashForItem(item); }
    void requestBatchMoveToTrash() { fileActions().requestBatchMoveToTrash(); }
    void requestFolderTrashHandoff(const std::vector<FileItem>& items) { fileActions().requestFolderTrashHandoff(items); }
    // Distinguish an empty optional from a vector with no entries: the first offers no list of
    // requests at all. The vector is a copy, so it can be shown in the confirmation while the
    // pending slots change.
    std::optional<std::vector<PendingTrashRequest>> pendingTrashRequests() const { return fileActions().pendingTrashRequests(); }
    void showFolderTrashHandoffInFinder() { fileActions().showFolderTrashHandoffInFinder(); }
    void moveHandoffFilesOnly() { fileActions().moveHandoffFilesOnly(); }
    void cancelTrash() { fileActions().cancelTrash(); }
    QFuture<void> confirmMoveToTrash() { return fileActions().confirmMoveToTrash(); }
    // Confirms the batch request and takes no items, so it depends on pendingBatchTrashRequest().
    // The single request has its own confirm call above; using the wrong one leaves the waiting
    // request unanswered.
    QFuture<void> confirmBatchMoveToTrash() { return fileActions().confirmBatchMoveToTrash(); }
    QFuture<void> applyTrashedItem(const FileItem& item) { return fileActions().applyTrashedItem(item); }
    // Takes the items by value and moves them on, so the work behind the future can keep them
    // after the caller's list has changed, which is likely, as these items are about to leave the
    // listing.
    QFuture<void> applyTrashedItems(std::vector<FileItem> items) { return fileActions().applyTrashedItems(std::move(items)); }
    // The index, the list shown before and the immersive flag all describe the time before the
    // file went, so collect them before the move starts. Read afterwards, they would already
    // reflect the shorter list and a viewer that may have been closed.
    void advanceViewerAfterTrash(const FileItem& moved, std::size_t index, bool notShown, const std::vector<FileItem>& shownBefore, bool wasImmersive) { fileActions().advanceViewerAfterTrash(moved, index, notShown, shownBefore, wasImmersive); }
    // Needs both lists. With a, b, c shown before and b moved, the present list a, c no longer
    // tells where b stood, while the earlier one does; and the earlier one alone may name files
    // that have gone since. An empty result means there is no next item to show.
    static std::optional<FileItem> nextViewerItemAfterTrash(const FileItem& moved, const std::vector<FileItem>& sameKindNow, const std::vector<FileItem>& shownBefore) { return FileActionsState::nextViewerItemAfterTrash(moved, sameKindNow, shownBefore); }
    // Compares the request with the file on disk, as the file may have been replaced under the
    // same name while the user was deciding. The answer is true just for the moment of the check,
    // so make it directly before the move.
    static bool fileOnDiskMatches(const PendingTrashRequest& request) { return FileActionsState::fileOnDiskMatches(request); }
    // ---- The search area

    using SearchEvidenceFailureRow = SearchState::SearchEvidenceFailureRow;
    static constexpr const char* kVisualSearchChangeFailure = SearchState::kVisualSearchChangeFailure;
    static constexpr const char* kSearchEvidenceBaseName = SearchState::kSearchEvidenceBaseName;
    static constexpr const char* kNoAvailableEvidenceNameMessage = SearchState::kNoAvailableEvidenceNameMessage;

    const std::string& searchText() const { return search().searchText(); }
    // Sets the text and returns nothing about results. The bindable property of the same value is
    // a second way in, so code that has to react to each change should observe the property
    // instead of relying on this call.
    void setSearchText(std::string value) { search().setSearchText(std::move(value)); }
    SearchScope searchScope() const { return search().searchScope(); }
    void setSearchScope(SearchScope value) { search().setSearchScope(value); }
    Property<std::string>& bindableSearchText() { return search().bindableSearchText(); }
    Property<SearchScope>& bindableSearchScope() { return search().bindableSearchScope(); }
    std::int64_t browserSearchFocusRequest() const { return search().browserSearchFocusRequest(); }
    void setBrowserSearchFocusRequest(std::int64_t value) { search().setBrowserSearchFocusRequest(value); }
    std::int64_t acknowledgedBrowserSearchFocusRequest() const { return search().acknowledgedBrowserSearchFocusRequest(); }
    void setAcknowledgedBrowserSearchFocusRequest(std::int64_t value) { search().setAcknowledgedBrowserSearchFocusRequest(value); }
    void requestBrowserSearchFocus() { search().requestBrowserSearchFocus(); }
    // Names the request it answers. If request 4 is being handled while 5 comes in, acknowledging
    // 4 leaves 5 recognisable as open, because the two numbers still differ. Pass the number read
    // at the start and not the latest one.
    void acknowledgeBrowserSearchFocusRequest(std::int64_t request) { search().acknowledgeBrowserSearchFocusRequest(request); }
    const std::optional<SearchNavigationContext>& searchNavigation() const { return search().searchNavigation(); }
    void setSearchNavigation(std::optional<SearchNavigationContext> value) { search().setSearchNavigation(std::move(value)); }
    const std::optional<std::string>& selectedSearchMatchID() const { return search().selectedSearchMatchID(); }
    void setSelectedSearchMatchID(std::optional<std::string> value) { search().setSelectedSearchMatchID(std::move(value)); }
    const std::set<std::string>& selectedSearchMatchIDs() const { return search().selectedSearchMatchIDs(); }
    void setSelectedSearchMatchIDs(std::set<std::string> value) { search().setSelectedSearchMatchIDs(std::move(value)); }
    const std::optional<std::string>& searchSelectionAnchorID() const { return search().searchSelectionAnchorID(); }
    const std::optional<URL>& searchReturnFolder() const { return search().searchReturnFolder(); }
    void setSearchReturnFolder(std::optional<URL> folder) { search().setSearchReturnFolder(std::move(folder)); }
    bool unifiedFilesLoading() const { return search().unifiedFilesLoading(); }
    // The loading flag and the results are separate values. An empty result list while loading is
    // true does not mean that nothing was found, so a view has to look at both before it says so.
    void setUnifiedFilesLoading(bool value) { search().setUnifiedFilesLoading(value); }
    const std::vector<SearchResultFile>& unifiedFileResults() const { return search().unifiedFileResults(); }
    void setUnifiedFileResults(std::vector<SearchResultFile> value) { search().setUnifiedFileResults(std::move(value)); }
    bool visualDropImagesOnly() const { return search().visualDropImagesOnly(); }
    void setVisualDropImagesOnly(bool value) { search().setVisualDropImagesOnly(value); }
    const std::optional<std::string>& unifiedTagStatus() const { return search().unifiedTagStatus(); }
    void setUnifiedTagStatus(std::optional<std::string> value) { search().setUnifiedTagStatus(std::move(value)); }
    const std::optional<SearchMatchType>& unifiedSearchFilter() const { return search().unifiedSearchFilter(); }
    // An empty optional is how no filter is expressed; there is no need for a match type that
    // stands for all. The collapsed groups below are a separate set and are not affected by this
    // setter here.
    void setUnifiedSearchFilter(std::optional<SearchMatchType> value) { search().setUnifiedSearchFilter(std::move(value)); }
    const std::set<SearchMatchType>& collapsedUnifiedSearchGroups() const { return search().collapsedUnifiedSearchGroups(); }
    void setCollapsedUnifiedSearchGroups(std::set<SearchMatchType> value) { search().setCollapsedUnifiedSearchGroups(std::move(value)); }
    static bool isTagQueryText(const std::string& text, SearchScope scope) { return SearchState::isTagQueryText(text, scope); }
    static bool isTagOnlyQueryText(const std::string& text) { return SearchState::isTagOnlyQueryText(text); }
    // The static version takes the text and scope from its arguments; the one without parameters
    // further down asks the search area. They can share a name because their parameters differ.
    // Use this one for a text that is not the current search, such as a saved one.
    static std::string transcriptQueryText(const std::string& text, SearchScope scope) { return SearchState::transcriptQueryText(text, scope); }
    bool isTagQuerySearch() const { return search().isTagQuerySearch(); }
    bool isTagOnlySearch() const { return search().isTagOnlySearch(); }
    std::string transcriptQueryText() const { return search().transcriptQueryText(); }
    bool isUnifiedSearchScope() const { return search().isUnifiedSearchScope(); }
    bool isShowingFolderListing() const { return search().isShowingFolderListing(); }
    void startTranscriptSearch(bool refresh) { search().startTranscriptSearch(refresh); }
    // This and the following notifications carry news into the search area and return nothing.
    // They do not perform the change they speak of, so make the change first and notify
    // afterwards, or a refreshed search may still read the old data.
    void transcriptCorpusDidChange(const TranscriptCorpusChange& change) { search().transcriptCorpusDidChange(change); }
    void embeddingBackfillDidSettle() { search().embeddingBackfillDidSettle(); }
    void tagsDidChange() { search().tagsDidChange(); }
    void visualResultsDidChange() { search().visualResultsDidChange(); }
    void setSearchControllerCalls(std::shared_ptr<SearchControllerCalls> calls) { search().setSearchControllerCalls(std::move(calls)); }
    // Returns a reference to the object in use. Fetch it again for each use and do not store it,
    // since setSearchControllerCalls() can replace the object and the old one may be destroyed
    // with its last owner.
    SearchControllerCalls& searchCalls() { return search().searchCalls(); }
    const std::set<std::string>& visualSearchEnabledDirectories() const { return search().visualSearchEnabledDirectories(); }
    void setVisualSearchEnabledDirectories(std::set<std::string> value) { search().setVisualSearchEnabledDirectories(std::move(value)); }
    const std::optional<URL>& pendingVisualSearchEnableDirectory() const { return search().pendingVisualSearchEnableDirectory(); }
    void setPendingVisualSearchEnableDirectory(std::optional<URL> value) { search().setPendingVisualSearchEnableDirectory(std::move(value)); }
    const std::optional<PendingVisualSearchRequest>& pendingVisualSearchRequest() const { return search().pendingVisualSearchRequest(); }
    void setPendingVisualSearchRequest(std::optional<PendingVisualSearchRequest> value) { search().setPendingVisualSearchRequest(std::move(value)); }
    // This set and the one below have different element types: the media kinds of the browser and
    // the candidate kinds of the visual index. Choose by what the receiving function takes; they
    // are not interchangeable.
    std::set<MediaKind> visualSearchCandidateKinds() const { return search().visualSearchCandidateKinds(); }
    std::set<VisualEmbeddingCandidateKind> visualCandidateKinds() const { return search().visualCandidateKinds(); }
    void submitVisualSearch(bool preservesPresentation) { search().submitVisualSearch(preservesPresentation); }
    QFuture<void> reloadVisualSearchEnabledDirectories() { return search().reloadVisualSearchEnabledDirectories(); }
    bool isCurrentFolderVisualSearchEnabled() const { return search().isCurrentFolderVisualSearchEnabled(); }
    // Asks about a kind of media and not about a particular file, so a yes does not promise that
    // the file can be read. canFindVisuallySimilarToSelection() is the question for what is
    // selected now.
    bool canFindVisuallySimilar(MediaKind kind) const { return search().canFindVisuallySimilar(kind); }
    QFuture<void> findVisuallySimilar(const URL& source, MediaKind kind, bool returnsFromViewer) { return search().findVisuallySimilar(source, kind, returnsFromViewer); }
    bool canFindVisuallySimilarToSelection() const { return search().canFindVisuallySimilarToSelection(); }
    QFuture<void> findVisuallySimilarToSelection() { return search().findVisuallySimilarToSelection(); }
    QFuture<void> searchVisuallyByImage(const URL& image) { return search().searchVisuallyByImage(image); }
    // Takes a complete request, as does performVisualSearchRequest() below, but the two go to
    // different methods of the area. Keep calls on the one they use now unless the area shows that
    // the other does the same.
    void runVisualSearchRequest(const PendingVisualSearchRequest& request) { search().runVisualSearchRequest(request); }
    void performVisualSearchRequest(const PendingVisualSearchRequest& request) { search().performVisualSearchRequest(request); }
    QFuture<void> toggleFolderVisualSearch(const URL& folder) { return search().toggleFolderVisualSearch(folder); }
    std::string visualSearchEnableTitle() const { return search().visualSearchEnableTitle(); }
    std::string visualSearchEnableButtonTitle() const { return search().visualSearchEnableButtonTitle(); }
    std::string visualSearchEnableMessage() const { return search().visualSearchEnableMessage(); }
    // Works on what is pending, as it takes no folder. The title, button and message above
    // describe the same pending state, so read them before confirming; afterwards they may no
    // longer refer to it.
    QFuture<void> confirmVisualSearchEnable() { return search().confirmVisualSearchEnable(); }
    // Despite its name this is not a plain setter: the change is made asynchronously and its
    // success is the bool in the future. Until that has arrived,
    // isCurrentFolderVisualSearchEnabled() may give the earlier answer.
    QFuture<bool> setVisualSearchEnabled(const URL& folder, bool enabled, bool scanImmediately) { return search().setVisualSearchEnabled(folder, enabled, scanImmediately); }
    void resetBrowserForVisualResults() { search().resetBrowserForVisualResults(); }
    void setFolderIntelligenceWakeCalls(std::shared_ptr<FolderIntelligenceWakeCalls> calls) { search().setFolderIntelligenceWakeCalls(std::move(calls)); }
    QFuture<void> wakeFolderIntelligence() { return search().wakeFolderIntelligence(); }
    // Receives a factory and not a store, so the store can be made where the task runs and need
    // not be shared with the caller. The candidates, path and tags are moved in for the same
    // reason. The launcher is a reference and has to outlive the work it is given.
    static QFuture<ImageVectorSubjectSet> visualSearchTagEligibility(TaskLauncher& work, UserTagController::StoreFactory makeStore, SearchState::VisualTagCandidates candidates, std::string scopePath, std::set<Uuid> tagIDs, UserTagCombination combination) { return SearchState::visualSearchTagEligibility(work, std::move(makeStore), std::move(candidates), std::move(scopePath), std::move(tagIDs), combination); }
    // The direct form: it takes an open store and returns the set itself, not a future, so it
    // keeps its thread busy until done. The default stop token never asks for a stop; pass a real
    // one when a newer search may make the result useless.
    static ImageVectorSubjectSet eligibleVisualCandidates(const UserTagStore& store, const SearchState::VisualTagCandidates& candidates, const std::string& scopePath, const std::set<Uuid>& tagIDs, UserTagCombination combination, const std::stop_token& stop = {}) { return SearchState::eligibleVisualCandidates(store, candidates, scopePath, tagIDs, combination, stop); }
    // The entries are moved in, so the export works on the list as it was at the call, even if the
    // results change meanwhile. An empty optional in the finished future gives no file path to
    // reveal.
    QFuture<std::optional<std::filesystem::path>> exportSearchEvidence(std::vector<SearchEvidenceEntry> entries, SearchEvidenceLogFormat format) { return search().exportSearchEvidence(std::move(entries), format); }
    static TovrinFailure searchEvidenceFailure(SearchEvidenceFailureRow row, const std::exception_ptr& error) { return SearchState::searchEvidenceFailure(row, error); }
    // The hook is told the planned path before the file is committed, which lets a test create a
    // file of that name first and observe the result. It stays installed until replaced, so reset
    // it with an empty function when its captures go out of scope.
    void setSearchEvidenceBeforeCommit(std::function<void(const std::filesystem::path& planned)> hook) { search().setSearchEvidenceBeforeCommit(std::move(hook)); }

protected:
    // Protected, so an object can be made only as part of a derived class. On its own this class
    // would be a set of forwarders without the surrounding state its callers expect.
    AppStateAreaForwarders() = default;
    // Outside code cannot delete an object through a pointer to this class, because the destructor
    // is not accessible there. Destruction thus starts at the derived type. Making it public would
    // allow a deletion that skips the derived part whenever the destructor is not virtual.
    ~AppStateAreaForwarders() = default;
};
// clang-format on

}  // namespace tovrin
