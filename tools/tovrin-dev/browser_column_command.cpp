// `tovrin-dev browser column --state FILE.json [--action A]`: what the
// browser column shows for a snapshot of the state, and what an action of
// its controls changes.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browsercontent/browsercontent.h"
#include "Tovrin/browserui/browser_content_widget.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>

#include <fstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Handles events until the condition holds or the time is up. The condition is tested first, so
// one already met returns without touching the event loop. Nothing is returned: after a timeout
// the caller carries on with the state as it is. The 20 is the most milliseconds one round spends
// on events.
template <typename Done>
void waitUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A state over a fixture folder of the given files (none: an empty folder).
AppStateAreas& columnState(ViewFixture& fixture, std::vector<const char*> names) {
    // Each call makes its own folder and state, which is why two columns in one picture can
    // differ. The fixture holds them, since the widget built later still uses the state.
    auto& temporary = fixture.make<test::TemporaryAppState>();
    AppStateAreas& state = *temporary.state;
    const auto folder = temporary.folder.path() / "Interviews";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at once, so each file is complete on disk before the load below
    // reads the folder.
    for (const char* name : names) std::ofstream(folder / name) << name;
    state.locationsDestination().setCurrentFolder(folder);
    auto loaded = state.browserListing().loadFolder(folder);
    waitUntil([&] { return loaded.isFinished(); });
    return state;
}

// The entries below count on at least two files here and on no name containing "zebra".
const std::vector<const char*> kFiles = {"Opening.mov", "Harbour walk.mp4", "Room tone.wav", "Transcript notes.md",
                                          "Cover.png"};

// Everything the picture should show has to be set in the state before this call, because flush
// brings the widget up to date once and nothing here does so again.
std::unique_ptr<QWidget> column(AppStateAreas& state) {
    auto widget = std::make_unique<BrowserContentWidget>(state);
    widget->flush();
    return widget;
}

// Columns side by side, each over its own state.
std::unique_ptr<QWidget> sideBySide(std::vector<std::unique_ptr<QWidget>> columns) {
    auto row = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // release gives up ownership, and the layout makes each column a child of the row, which then
    // deletes it. The row does not own the states behind the columns; those stay with the fixture.
    for (auto& c : columns) layout->addWidget(c.release());
    return row;
}

const ViewGalleryEntry kListing("browser.column.listing",
                                "The browser column listing a folder, two items selected (the selection action bar)",
                                QSize(720, 420), [](ViewFixture& fixture) {
                                    AppStateAreas& state = columnState(fixture, kFiles);
                                    // The indexes follow the listing's order, which need not be
                                    // that of kFiles. columnState has waited for the load, so the
                                    // two items are there to read.
                                    const auto& items = state.browserListing().filteredItems();
                                    // The set of selected items and the single leading one are
                                    // separate members of the state, so both are set, the leading
                                    // one being part of the set.
                                    state.browserSelection().setSelectedItemIDs({items[0].id, items[1].id});
                                    state.browserSelection().setSelectedItemID(items[0].id);
                                    return column(state);
                                });

const ViewGalleryEntry kFolderFailure(
    "browser.column.folder-failure", "Folder Access Needed (Try Again, Restore Access…) beside a refused package",
    QSize(1000, 420), [](ViewFixture& fixture) {
        AppStateAreas& denied = columnState(fixture, {});
        // The failure is put into the state by hand after an ordinary load, so the folder on disk
        // stays readable and the picture does not depend on the permissions of whoever runs it.
        denied.browserListing().setFolderLoadFailure(FolderLoadFailure{denied.locationsDestination().currentFolder(),
                                                                       FolderLoadFailureKind::permissionDenied,
                                                                       "Permission denied"});
        AppStateAreas& package = columnState(fixture, {});
        package.browserListing().setFolderLoadFailure(FolderLoadFailure{
            package.locationsDestination().currentFolder() / "Holiday.photoslibrary",
            FolderLoadFailureKind::unsupportedPackage, FolderLoadFailure::kPackageRefusalDescription});
        std::vector<std::unique_ptr<QWidget>> columns;
        columns.push_back(column(denied));
        columns.push_back(column(package));
        return sideBySide(std::move(columns));
    });

const ViewGalleryEntry kMissingItem(
    "browser.column.missing-item",
    "A location asked for from outside that is not there, over the browsed folder's listing (Show, Choose Folder…)",
    QSize(720, 420), [](ViewFixture& fixture) {
        // The files are loaded first, because this entry shows the failure over a listing that is
        // still there. The failed path lies outside the browsed folder.
        AppStateAreas& state = columnState(fixture, kFiles);
        state.browserListing().setFolderLoadFailure(FolderLoadFailure{
            "/home/me/Library/Does not exist", FolderLoadFailureKind::other,
            "The requested item \u201C/home/me/Library/Does not exist\u201D could not be found."});
        return column(state);
    });

const ViewGalleryEntry kEmptyStates("browser.column.empty-states",
                                    "Empty Folder (a drop target) beside No Matches under a search",
                                    QSize(1000, 420), [](ViewFixture& fixture) {
                                        AppStateAreas& empty = columnState(fixture, {});
                                        // Both columns end up with no items, but for different
                                        // reasons: the first folder has no files, while this one
                                        // has five that the search hides.
                                        AppStateAreas& hidden = columnState(fixture, kFiles);
                                        hidden.search().setSearchScope(SearchScope::folder);
                                        hidden.search().setSearchText("zebra");
                                        // Filtering may finish after the setter returns, so the
                                        // column is built only once the list is empty; otherwise
                                        // it could still show files.
                                        waitUntil([&] { return hidden.browserListing().filteredItems().empty(); });
                                        std::vector<std::unique_ptr<QWidget>> columns;
                                        columns.push_back(column(empty));
                                        columns.push_back(column(hidden));
                                        return sideBySide(std::move(columns));
                                    });

const ViewGalleryEntry kPills(
    "browser.column.pills",
    "The unavailable restoration pill beside an action error that wraps, with its code below, over listings",
    QSize(1000, 360), [](ViewFixture& fixture) {
        AppStateAreas& restoring = columnState(fixture, kFiles);
        // Only the path is recorded in the state; no such drive has to be mounted.
        restoring.locationsDestination().setUnavailableRestorationURL(std::filesystem::path("/media/me/Field Drive"));
        AppStateAreas& denied = columnState(fixture, kFiles);
        // Used just for its message, built from the path and the kind; it is never set as the
        // listing's failure, so this column keeps its files. The code follows after a blank line,
        // as a paragraph of its own.
        const FolderLoadFailure locked{denied.locationsDestination().currentFolder() / "locked",
                                       FolderLoadFailureKind::permissionDenied, ""};
        denied.desktop().setLastErrorMessage(locked.message() + "\n\nCode: TVR-FIL-0002");
        std::vector<std::unique_ptr<QWidget>> columns;
        columns.push_back(column(restoring));
        columns.push_back(column(denied));
        return sideBySide(std::move(columns));
    });

const ViewGalleryEntry kTransfer("browser.column.transfer",
                                 "A copy that ended needing attention, in the transfer strip with Done, over a listing", QSize(720, 360),
                                 [](ViewFixture& fixture) {
                                     AppStateAreas& state = columnState(fixture, kFiles);
                                     // The file to copy sits in a folder of its own, outside the
                                     // browsed one, so the transfer has a real source and
                                     // destination. It is 65536 bytes of filler, not audio.
                                     auto& source = fixture.make<test::TempFolder>();
                                     std::ofstream(source.path() / "Field recording.wav") << std::string(65536, 'x');
                                     bool done = false;
                                     state.fileActions().transferDroppedItems(
                                         {source.path() / "Field recording.wav"},
                                         state.locationsDestination().currentFolder(), LibraryDropOperation::copy,
                                         [&](bool) { done = true; });
                                     // Waits for both the callback and the end of the transfer in
                                     // the state, so the strip is drawn with the outcome and not
                                     // with progress. The callback writes to a local variable,
                                     // which therefore has to outlive it.
                                     waitUntil([&] { return done && !state.fileActions().isFileTransferInProgress(); });
                                     return column(state);
                                 });

// Works on the decoded snapshot alone: no widget, folder or application state is created, so the
// same file gives the same output wherever it is run.
TOVRIN_DEV_COMMAND("browser column",
                   "What the browser column shows for --state FILE.json (content, pill, insets, Select All, state view, "
                   "transfer slot); --action select-all|dismiss-error|cancel-transfer|dismiss-transfer prints the "
                   "changed members",
                   {}, [](Arguments& arguments) {
    const std::string path = arguments.required("state");
    const Json input = readJsonFile(path);
    BrowserColumnSnapshot snapshot;
    // Decoding errors do not name the file, so its path is put in front of the message.
    try {
        snapshot = decodeBrowserColumnSnapshot(input);
    } catch (const json::DecodingError& error) {
        throw CommandError(path + ": " + error.what());
    }
    Json output = encodeBrowserColumn(snapshot);
    if (const auto raw = arguments.value("action")) {
        const auto action = browserColumnActionFromRaw(*raw);
        // Knowing the name is not enough: an action that parses but is not one of these four is
        // refused as well. To allow another, extend this condition, the message below and the
        // command's help text together.
        if (!action || (*action != BrowserColumnAction::selectAll && *action != BrowserColumnAction::dismissError &&
                        *action != BrowserColumnAction::cancelTransfer && *action != BrowserColumnAction::dismissTransfer))
            throw CommandError("unknown --action " + *raw +
                               " (select-all, dismiss-error, cancel-transfer or dismiss-transfer)");
        // The snapshot from before is kept unchanged, since the list of changes comes from
        // comparing the two.
        const BrowserColumnSnapshot after = applyBrowserColumnAction(snapshot, *action);
        // This replaces the plain output and does not add to it: with --action the state before is
        // not printed, only the action, what changed and the state after.
        output = {{"action", *raw}, {"changed", browserColumnChanges(snapshot, after)}, {"after", encodeBrowserColumn(after)}};
    }
    printJson(output);
    return 0;
});

}  // namespace
