// The browser's table host from outside: `browser table` lists a real folder
// into the host offscreen and runs a script of clicks, keys, listing updates,
// selections from the state, drops and a revisit, printing after each step
// what the state and the view hold; and the table drawn for `ui shot`.
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_browser_host_calls.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/browserui/browser_table_host.h"
#include "Tovrin/browserui/browser_table_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <fstream>

namespace tovrin::dev {
namespace browser_table_command {

namespace fs = std::filesystem;

// Keeps events running until the condition holds or the time limit is reached. It returns normally
// in both cases, so a caller cannot tell from here which one it was. The condition is tested
// first, so work already finished costs no wait, and events are handled for at most 20 ms between
// tests.
template <typename Done>
void waitUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Events handled in one round can change state that the next flush has to bring into the view, so
// a single round may not be enough. The fixed count of four makes sure that it ends even if each
// round causes new events.
void settle(BrowserTableHost& host) {
    for (int i = 0; i < 4; ++i) {
        host.flushBindings();
        QCoreApplication::processEvents();
    }
}

// The folder listed again as a live update does: the selection carried.
void relist(AppStateAreas& state) {
    // Used by the "write" and "remove" steps. It refreshes through the navigation, where load()
    // sets the destination and lists the folder from the start.
    auto refreshed = state.locationsNavigation().refreshCurrentDestination();
    waitUntil([&] { return refreshed.isFinished(); });
}

// Destination and current folder are set before the listing starts, and the method returns only
// after waiting for it, so the next step finds the new rows in place.
void load(AppStateAreas& state, const fs::path& folder) {
    state.locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
    state.locationsDestination().setCurrentFolder(folder);
    auto loaded = state.browserListing().loadFolder(folder);
    waitUntil([&] { return loaded.isFinished(); });
}

// Without the member there are no modifiers. Besides shift and ctrl it takes alt, and an empty
// name is refused like any other unknown one.
Qt::KeyboardModifiers modifiersOf(const Json& step) {
    Qt::KeyboardModifiers modifiers;
    if (!step.contains("modifiers")) return modifiers;
    for (const Json& name : step.at("modifiers")) {
        const std::string text = name.get<std::string>();
        if (text == "shift")
            modifiers |= Qt::ShiftModifier;
        else if (text == "ctrl")
            modifiers |= Qt::ControlModifier;
        else if (text == "alt")
            modifiers |= Qt::AltModifier;
        else
            throw CommandError("unknown modifier: " + text + " (shift, ctrl or alt)");
    }
    return modifiers;
}

// The names must match exactly, in lower case. "return" is the main key and "enter" the one on the
// keypad; "delete" and "backspace" are separate keys as well.
int keyOf(const std::string& name) {
    static const std::map<std::string, int> keys = {
        {"up", Qt::Key_Up},       {"down", Qt::Key_Down},     {"left", Qt::Key_Left},     {"right", Qt::Key_Right},
        {"return", Qt::Key_Return}, {"enter", Qt::Key_Enter}, {"space", Qt::Key_Space},   {"delete", Qt::Key_Delete},
        {"backspace", Qt::Key_Backspace}, {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown}};
    const auto found = keys.find(name);
    if (found == keys.end()) throw CommandError("unknown key: " + name);
    return found->second;
}

// A whole number is taken as the row itself. A text is joined to the current folder and looked up
// as an ID, so 3 means row 3 while "3" means a file of that name. A name that is not listed stops
// the run.
int rowOf(BrowserTableHost& host, const Json& step, const char* member) {
    const Json& value = step.at(member);
    if (value.is_number_integer()) return value.get<int>();
    const auto row = host.coordinator().indexByID(
        host.coordinator().appState()->locationsDestination().currentFolder() / value.get<std::string>());
    if (!row) throw CommandError(std::string("no row named ") + value.get<std::string>());
    return *row;
}

// Prints file names without their folder, so reports stay the same wherever the folder lies. The
// order is that of the set of full paths.
Json names(const std::set<fs::path>& ids) {
    Json out = Json::array();
    for (const auto& id : ids) out.push_back(id.filename().string());
    return out;
}

// Collects what the state holds and what the view shows separately, so that a difference between
// the two is visible in the output. It also empties the list of recorded calls, so it must run
// exactly once per step.
Json stepReport(BrowserTableHost& host, AppStateAreas& state, std::size_t step, std::vector<Json>& calls) {
    std::set<fs::path> viewIDs;
    // Turns the view's rows into item IDs through the model, which makes them comparable with the
    // state's selection.
    for (int row : host.tableView()->selectedRows()) viewIDs.insert(host.model().itemAt(row).id);
    Json callNames = Json::array();
    for (const Json& call : calls) callNames.push_back(call);
    calls.clear();
    const auto& report = host.report();
    const QModelIndex current = host.tableView()->currentIndex();
    return {{"step", step},
            {"stateSelected", names(state.browserSelection().selectedItemIDs())},
            {"stateFocused", state.browserSelection().selectedItemID()
                                 ? Json(state.browserSelection().selectedItemID()->filename().string())
                                 : Json()},
            {"viewSelected", names(viewIDs)},
            {"currentRow", current.isValid() ? Json(current.row()) : Json()},
            {"scroll", host.tableView()->verticalScrollBar()->value()},
            {"changedRows", report.changedRows},
            {"inserted", report.operations.inserted},
            {"removed", report.operations.removed},
            {"reset", report.resets > 0},
            {"dropFeedback", optionalText(state.fileActions().browserDropFeedback())},
            {"calls", callNames}};
}

// Plays a whole drag of local files over one point: enter, move, drop. The events hold only a
// pointer to the data, which works with a local variable because sendEvent returns after the event
// has been handled.
void sendDrop(BrowserTableHost& host, const Json& step) {
    BrowserTableView& view = *host.tableView();
    QMimeData data;
    QList<QUrl> urls;
    for (const Json& file : step.at("files")) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.get<std::string>())));
    data.setUrls(urls);
    // Starts from the background point and replaces it with the middle of a row if the step names
    // one. In a viewport 300 pixels high the background point is (8, 298).
    QPoint at(8, view.viewport()->height() - 2);  // the background, below the rows when they end
    // The word "background" is tested before any row lookup, so a file of that name can be reached
    // only by its row number.
    if (!(step.at("drop").is_string() && step.at("drop").get<std::string>() == "background"))
        at = view.visualRect(view.model()->index(rowOf(host, step, "drop"), 0)).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
}

// The first member that matches, in the order of the tests, decides the step; a step with both
// "click" and "key" only clicks. The effects may still be waiting in the event loop on return, so
// the caller has to settle before it reports.
void runStep(BrowserTableHost& host, AppStateAreas& state, const Json& step) {
    BrowserTableView& view = *host.tableView();
    if (step.contains("click")) {
        const QPoint at = step.at("click").is_string() && step.at("click").get<std::string>() == "background"
                              ? QPoint(8, view.viewport()->height() - 2)
                              : view.visualRect(view.model()->index(rowOf(host, step, "click"), 0)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Press and release differ in the buttons held: Qt reports the state after the event,
            // so the left button is down on the press and no longer on the release.
            QMouseEvent event(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiersOf(step));
            QApplication::sendEvent(view.viewport(), &event);
        }
    } else if (step.contains("key")) {
        QKeyEvent event(QEvent::KeyPress, keyOf(step.at("key").get<std::string>()), modifiersOf(step));
        // Keys go to the view itself, while mouse and drag events go to its viewport.
        QApplication::sendEvent(&view, &event);
    } else if (step.contains("select")) {
        std::set<fs::path> ids;
        for (const Json& name : step.at("select"))
            ids.insert(state.locationsDestination().currentFolder() / name.get<std::string>());
        std::optional<FileItem> focused;
        // The last match in the order of the listing becomes the focused item, not the last name
        // in the step. With a.mov listed before b.mov, ["b.mov", "a.mov"] focuses b.mov. If no
        // name is listed, there is no focused item.
        for (const FileItem& item : state.browserListing().filteredItems())
            if (ids.contains(item.id)) focused = item;
        // Sets the selection from the state's side, so the report shows whether the view follows.
        state.browserSelection().applyHostSelection(ids, focused);
    } else if (step.contains("write")) {
        // A listing update: a file written (new or changed), then the folder listed again.
        std::ofstream(state.locationsDestination().currentFolder() / step.at("write").get<std::string>())
            << step.value("text", std::string("x"));
        // The stream above is a temporary and is closed at the end of its statement, so the text
        // is on disk before the folder is listed again.
        relist(state);
    } else if (step.contains("remove")) {
        std::error_code error;
        // A failed removal is not reported: the error is dropped and the folder is listed again
        // either way.
        fs::remove(state.locationsDestination().currentFolder() / step.at("remove").get<std::string>(), error);
        relist(state);
    } else if (step.contains("scroll")) {
        view.verticalScrollBar()->setValue(step.at("scroll").get<int>());
    } else if (step.contains("drop")) {
        sendDrop(host, step);
    } else if (step.contains("revisit")) {
        // Copied before the first load, which changes the current folder; it is needed for the way
        // back.
        const fs::path folder = state.locationsDestination().currentFolder();
        load(state, folder / step.at("revisit").get<std::string>());
        // Lets the host take in the subfolder before the return. Without it the two loads would
        // follow each other with no chance for the table to settle on the subfolder.
        settle(host);
        load(state, folder);
    } else {
        throw CommandError("unknown step: " + step.dump());
    }
}

std::unique_ptr<QApplication> makeApplication() {
    // Offscreen is only the default: a platform set in the environment is kept. The variable has
    // to be set before the application is constructed, which is when Qt reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps referring to argc and argv for as long as the application lives, which is longer
    // than this function runs, so they are static.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// ---- ui shot

FileItem fixtureItem(const fs::path& folder, const char* name, MediaKind kind, bool directory = false) {
    // No file stands behind such an item. Its metadata is marked as loaded here, and callers fill
    // in further facts by hand.
    FileItem item = FileItem::placeholder(folder / name, name, directory, kind, false, std::nullopt);
    item.metadataState = MetadataLoadState::enriched;
    return item;
}

std::unique_ptr<QWidget> tableOver(ViewFixture& fixture, std::vector<FileItem> items, std::vector<int> selected) {
    auto& temporary = fixture.make<test::TemporaryAppState>();
    AppStateAreas& state = *temporary.state;
    const fs::path folder = temporary.folder.path() / "Interviews";
    fs::create_directories(folder);
    // The items come in with bare names, as the temporary folder is known only here. ID and URL
    // must be the same full path, because the selection below refers to items by ID.
    for (FileItem& item : items) item.id = item.url = folder / item.displayName;
    state.locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
    state.locationsDestination().setCurrentFolder(folder);
    state.browserListing().setFolderSnapshot(FolderSnapshot{folder, items});
    state.browserListing().setBrowserItemsRevision(state.browserListing().browserItemsRevision() + 1);
    std::set<fs::path> ids;
    for (int row : selected) ids.insert(items[static_cast<std::size_t>(row)].id);
    // The first row in the list becomes the focused item. With no rows the selection is left
    // alone, which also avoids asking an empty list for its first element.
    if (!selected.empty())
        state.browserSelection().applyHostSelection(ids, items[static_cast<std::size_t>(selected.front())]);
    // The host is built once the folder, the rows and the selection are in the state, and it is
    // settled before it is handed over to be drawn.
    auto host = std::make_unique<BrowserTableHost>(state);
    settle(*host);
    return host;
}

const ViewGalleryEntry kTable("browser.table", "The browser table: a row of every kind, one selected", QSize(560, 300),
                              [](ViewFixture& fixture) {
                                  // Left empty on purpose: the items carry only their names until
                                  // tableOver puts them into its temporary folder.
                                  const fs::path f;
                                  std::vector<FileItem> items = {
                                      fixtureItem(f, "Footage", MediaKind::folder, true),
                                      fixtureItem(f, "Opening.mov", MediaKind::video),
                                      fixtureItem(f, "Room tone.wav", MediaKind::audio),
                                      fixtureItem(f, "Cover.png", MediaKind::image),
                                      fixtureItem(f, "Transcript notes.md", MediaKind::document),
                                      fixtureItem(f, "session.bin", MediaKind::other)};
                                  items[1].fileSize = 48'200'000;
                                  // 754 seconds are 12 minutes and 34 seconds.
                                  items[1].durationSeconds = 754;
                                  items[1].hasTranscript = true;
                                  items[1].tagBadge = FileTagBadge{{"Harbour", "Interviews"}, 2};
                                  items[2].fileSize = 2'100'000;
                                  items[3].fileSize = 860'000;
                                  items[3].pixelSize = PixelSize{1920, 1080};
                                  // Rows count from 0, so the selected one is Opening.mov, the row
                                  // with the most facts filled in.
                                  return tableOver(fixture, std::move(items), {1});
                              });

const ViewGalleryEntry kCellStates(
    "browser.table.cell-states",
    "Table rows: folder intelligence badges, kind other, a partial transcript, cloud states, a selected row",
    QSize(560, 300), [](ViewFixture& fixture) {
        const fs::path f;
        std::vector<FileItem> items = {fixtureItem(f, "Transcribed folder", MediaKind::folder, true),
                                       fixtureItem(f, "Searched folder", MediaKind::folder, true),
                                       fixtureItem(f, "unknown.dat", MediaKind::other),
                                       fixtureItem(f, "Partial.mov", MediaKind::video),
                                       fixtureItem(f, "In the cloud.m4a", MediaKind::audio),
                                       fixtureItem(f, "Downloading.mp4", MediaKind::video),
                                       fixtureItem(f, "Gone.wav", MediaKind::audio)};
        items[0].isTranscriptionEnabledDirectory = true;
        // The second folder has both flags and the first only transcription, so the picture shows
        // one badge state beside the other.
        items[1].isTranscriptionEnabledDirectory = items[1].isVisualSearchEnabledDirectory = true;
        // A partial transcript is set together with the plain transcript flag, not in place of it.
        items[3].hasTranscript = items[3].hasPartialTranscript = true;
        items[4].availability = FileAvailabilityState::cloudOnly(std::nullopt);
        items[5].availability = FileAvailabilityState::retrieving(std::nullopt);
        items[6].availability = FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline));
        return tableOver(fixture, std::move(items), {3});
    });

}  // namespace browser_table_command

TOVRIN_DEV_COMMAND("browser table",
                   "Lists --folder DIR into the table host offscreen and runs --script FILE.json (an array of steps: "
                   "{\"click\": row|name|\"background\", \"modifiers\": [...]}, {\"key\": \"down\"}, {\"select\": [names]}, "
                   "{\"write\": name}, {\"remove\": name}, {\"scroll\": y}, {\"drop\": row|name|\"background\", "
                   "\"files\": [paths]}, {\"revisit\": subfolder}); prints the state's and the view's selection, the "
                   "current row, the scroll, the rows changed and whether a reset happened after each step; drops and "
                   "Trash requests are recorded, not performed; --out FILE.png draws the table at the end",
                   {}, [](Arguments& arguments) {
    using namespace browser_table_command;
    const fs::path folder = arguments.required("folder");
    const Json script = readJsonFile(arguments.required("script"));
    if (!script.is_array()) throw CommandError("the script is not a JSON array of steps");
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw CommandError("not a folder: " + folder.string());
    // Must exist before the host, which is a widget, and outlive it. The block below ends the host
    // and the state before the application goes away at the end of the command.
    auto application = makeApplication();
    {
        test::TemporaryAppState temporary;
        AppStateAreas& state = *temporary.state;
        // The canonical path is absolute and free of symbolic links, so the names in a script are
        // joined to one fixed form of the folder.
        load(state, fs::canonical(folder));
        std::vector<Json> calls;
        // Declared after the state and the list of calls, so that it is destroyed before both.
        BrowserTableHost host(state);
        host.coordinator().setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(calls));
        // A fixed size makes the scroll values and the background point independent of the
        // desktop.
        host.resize(560, 36 * 10);
        host.show();
        settle(host);
        Json steps = Json::array();
        // Step 0 is the table before the script has done anything. The script's own steps count
        // from 1, here and in the error messages.
        steps.push_back(stepReport(host, state, 0, calls));
        for (std::size_t i = 0; i < script.size(); ++i) {
            try {
                runStep(host, state, script[i]);
            } catch (const Json::exception& bad) {
                // Adds the number of the step to errors about missing members or wrong types,
                // which would otherwise not say where in the script they arose.
                throw CommandError("step " + std::to_string(i + 1) + ": " + bad.what());
            }
            // Brings the step's effects into the state and the view first; a report made earlier
            // could show the table half updated.
            settle(host);
            steps.push_back(stepReport(host, state, i + 1, calls));
        }
        // Drawn after the last step, so the picture shows the final state. If it cannot be saved,
        // the command fails before any JSON is printed.
        if (auto out = arguments.value("out"))
            if (!host.grab().save(QString::fromStdString(*out), "PNG")) throw CommandError("cannot write " + *out);
        printJson({{"folder", state.locationsDestination().currentFolder().string()},
                   {"rows", host.model().rowCount()},
                   {"steps", steps}});
    }
    return 0;
});

}  // namespace tovrin::dev
