// `tovrin-dev browser collection --layout grid|gallery --folder DIR --script FILE.json [--out FILE.png]`:
// the grid or the gallery strip over a real folder offscreen with the real
// thumbnail service, driven by a script; after each step the selection in
// the state and in the view, the current row, the scroll offset, the
// leading item and the thumbnail calls, as JSON. Also the two hosts' views
// for `ui shot`.
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_browser_host_calls.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browsercontent/gallery_preview_image_load.h"
#include "Tovrin/browserui/browser_collection_view.h"
#include "Tovrin/browserui/browser_gallery_widget.h"
#include "Tovrin/browserui/browser_listing_hosts.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <fstream>

namespace tovrin::dev {
namespace browser_collection_command {

namespace fs = std::filesystem;

// Sets the destination and the current folder first, then starts the load and waits for it. The
// wait asks only whether the load has finished, not what it found; CommandError means
// awaitCondition gave up. Start, reload, revisit and the fixture views all load through here.
void loadFolder(AppStateAreas& state, const fs::path& folder) {
    state.locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
    state.locationsDestination().setCurrentFolder(folder);
    auto loaded = state.browserListing().loadFolder(folder);
    if (!awaitCondition([&] { return loaded.isFinished(); })) throw CommandError("the folder did not load: " + folder.string());
}

// One flush may not be enough: events handled after it can change the state again, which the next
// round then carries over. The count is fixed, so this ends even if work keeps arriving, but it
// does not wait for asynchronous answers; callers pair it with awaitCondition for those.
void settle(BrowserCollectionHostView& host) {
    for (int i = 0; i < 6; ++i) {
        host.flushBindings();
        QCoreApplication::processEvents();
    }
}

// An empty source, the default, is what the command passes; the fixture views pass their own
// pictures instead.
std::unique_ptr<BrowserCollectionHostView> makeHost(AppStateAreas& state, bool grid,
                                                    std::shared_ptr<GalleryThumbnailSource> source = {}) {
    std::unique_ptr<BrowserCollectionHostView> host;
    if (grid)
        host = std::make_unique<BrowserGridHost>(state, nullptr, std::move(source));
    else
        host = std::make_unique<BrowserGalleryStripHost>(state, nullptr, std::move(source));
    // A fixed size keeps the layout the same between runs, so scroll offsets in a script and in
    // its report stay comparable. The strip's height comes from its own constant.
    host->resize(grid ? QSize(900, 640) : QSize(900, BrowserGalleryStripHost::kHeight));
    return host;
}

// A JSON integer is a zero-based row and a string is a display name, so 7 means the eighth item
// and "7" an item called 7. Where names repeat, the first row wins and a later one is reached by
// number. Any other JSON type throws from get, which collectionCommand reports with the step's
// number.
int rowNamed(BrowserCollectionHostView& host, const Json& which) {
    const auto& model = host.model();
    if (which.is_number_integer()) {
        const int row = which.get<int>();
        if (row < 0 || row >= model.rowCount()) throw CommandError("no item at row " + std::to_string(row));
        return row;
    }
    const std::string name = which.get<std::string>();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.itemAt(row).displayName == name) return row;
    throw CommandError("no item named \"" + name + "\"");
}

// Scrolls before measuring, because visualRect is in viewport coordinates and changes with the
// offset. A click or drop on an item out of sight therefore moves the scroll value in that step's
// report too.
QPoint centreOf(BrowserCollectionHostView& host, int row) {
    BrowserCollectionView& view = *host.collectionView();
    view.scrollTo(host.model().index(row, 0), QAbstractItemView::EnsureVisible);
    QCoreApplication::processEvents();
    return view.visualRect(host.model().index(row, 0)).center();
}

QPoint backgroundPoint(BrowserCollectionHostView& host) {
    BrowserCollectionView& view = *host.collectionView();
    const int count = host.model().rowCount();
    if (count == 0) return view.viewport()->rect().center();
    const QRect last = view.visualRect(host.model().index(count - 1, 0));
    // Nothing follows the last item, so the point lies 20 pixels past its right edge at mid
    // height: a right edge at 400 gives x = 420.
    return last.isValid() ? QPoint(last.right() + 20, last.center().y()) : view.viewport()->rect().center();
}

// Presses and releases as a user's click (twice more for a double click).
void click(QWidget* viewport, QPoint at, Qt::KeyboardModifiers modifiers, bool twice = false) {
    // The events go straight to the viewport without passing the window system, so the global
    // position has to be worked out here.
    const QPointF local(at), global(viewport->mapToGlobal(local));
    // In Qt, buttons is what is held after the event, so a release passes NoButton while the
    // button that caused it stays LeftButton. sendEvent is synchronous, which lets the event live
    // on the stack.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (!twice) return;
    // Qt delivers a double click as press, release, double click, release: the second press is
    // replaced by MouseButtonDblClick, so no further press is sent.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Keys go to the view itself, while mouse, wheel and drag events go to its viewport.
void pressKey(QWidget* view, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(view, &release);
}

// An absent field counts as false; a value that is not a boolean throws and fails the step. Only
// the click and key steps read these.
Qt::KeyboardModifiers modifiersOf(const Json& step) {
    Qt::KeyboardModifiers modifiers;
    if (step.value("shift", false)) modifiers |= Qt::ShiftModifier;
    if (step.value("ctrl", false)) modifiers |= Qt::ControlModifier;
    return modifiers;
}

// Names match exactly, case included. Return and Enter are separate Qt keys, the main one and the
// keypad's, so a script can try both.
Qt::Key keyNamed(const std::string& name) {
    static const std::map<std::string, Qt::Key> keys = {
        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right}, {"Up", Qt::Key_Up},        {"Down", Qt::Key_Down},
        {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}, {"Delete", Qt::Key_Delete}};
    const auto found = keys.find(name);
    if (found == keys.end()) throw CommandError("unknown key \"" + name + "\"");
    return found->second;
}

// Plays a whole drag in the order Qt would: enter, move, then drop or leave. The events are sent
// one after another without looking at whether the view accepted the previous one. They only point
// at the mime data, so it must live until the last one is handled.
void dropStep(BrowserCollectionHostView& host, const Json& step) {
    BrowserCollectionView& view = *host.collectionView();
    QList<QUrl> urls;
    for (const Json& file : step.value("files", Json::array()))
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(fs::absolute(file.get<std::string>()).string())));
    // Relative paths were resolved against the working directory above; whether the files exist is
    // not checked here.
    if (urls.isEmpty()) throw CommandError("a drop needs \"files\"");
    QMimeData data;
    data.setUrls(urls);
    // A null target means the empty background, anything else a name or row as in a click. Aiming
    // at an item may scroll the view before the drag starts.
    const QPoint at = step.at("drop").is_null() ? backgroundPoint(host) : centreOf(host, rowNamed(host, step.at("drop")));
    // With "copy" the source offers copying alone; otherwise it offers both actions and leaves the
    // choice to the view.
    const Qt::DropActions actions = step.value("copy", false) ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    // Leaving instead of dropping lets a script see what remains of the drop feedback once a drag
    // is called off.
    if (step.value("cancel", false)) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(view.viewport(), &leave);
        return;
    }
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
}

// One step may hold several fields. They run in the order of the code below, not of the JSON:
// {"key": "Down", "click": "Cover.png"} clicks first and then presses Down. Use separate steps
// where another order matters.
void runStep(AppStateAreas& state, BrowserCollectionHostView& host, const Json& step, const fs::path& folder) {
    // The value() lookups below throw on anything but an object, so this gives a clearer message
    // first.
    if (!step.is_object()) throw CommandError("a step is a JSON object");
    BrowserCollectionView& view = *host.collectionView();
    if (step.contains("click"))
        click(view.viewport(), centreOf(host, rowNamed(host, step.at("click"))), modifiersOf(step));
    if (step.value("clickBackground", false))
        click(view.viewport(), backgroundPoint(host), Qt::NoModifier);
    if (step.contains("doubleClick"))
        click(view.viewport(), centreOf(host, rowNamed(host, step.at("doubleClick"))), Qt::NoModifier, true);
    if (step.contains("key")) {
        view.setFocus();
        pressKey(&view, keyNamed(step.at("key").get<std::string>()), modifiersOf(step));
    }
    if (step.contains("wheel")) {
        // Qt counts a wheel in eighths of a degree and a usual notch is 15 degrees, hence 120 per
        // notch; -2 becomes -240, a turn towards the user. The pixel delta stays empty, as with a
        // plain mouse wheel.
        const int notches = step.at("wheel").get<int>();
        const QPointF at = view.viewport()->rect().center();
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }
    // Qt's scroll bars clamp to their range, so a value past the end stops at the end, and the
    // report shows the offset actually reached.
    if (step.contains("scrollTo")) host.axisBar()->setValue(step.at("scrollTo").get<int>());
    if (step.value("reload", false)) loadFolder(state, folder);
    if (step.contains("drop")) dropStep(host, step);
    if (step.contains("revisit")) {
        const fs::path other = fs::absolute(step.at("revisit").get<std::string>());
        if (!fs::is_directory(other)) throw CommandError("no such folder: " + other.string());
        loadFolder(state, other);
        // Lets the host take in the other folder before the first one is loaded again. Without
        // this the two loads could reach it as a single change, and leaving and coming back would
        // not be exercised.
        settle(host);
        loadFolder(state, folder);
    }
    settle(host);
    // Restoring can outlast the fixed rounds of settle, so it is waited for separately, and the
    // second settle brings its result into the view before the report is taken.
    awaitCondition([&] { return host.lifecycle().isRestoring == false; });
    settle(host);
}

// The selection is read twice, from the state and from the view, so that a difference between them
// shows up in the output.
Json report(AppStateAreas& state, BrowserCollectionHostView& host, std::size_t index, const std::vector<Json>& calls) {
    const auto& model = host.model();
    Json inState = Json::array(), inView = Json::array();
    // Walking the model gives row order and leaves out selected IDs that have no row at present.
    for (int row = 0; row < model.rowCount(); ++row)
        if (state.browserSelection().selectedItemIDs().count(model.itemAt(row).id))
            inState.push_back(model.itemAt(row).displayName);
    for (int row : host.collectionView()->selectedRows()) inView.push_back(model.itemAt(row).displayName);
    const QModelIndex current = host.collectionView()->currentIndex();
    const auto leading = host.leadingItemIndex(state.browserSelection().selectedItemID());
    const BrowserThumbnailCounters& counters = host.pool().counters();
    Json transfers = Json::array();
    // The list of calls is never cleared during a run, so each report repeats the earlier
    // transfers: after one drop in step 1 and one in step 2, step 2 shows both.
    for (const Json& call : calls)
        if (call.at("call") == "transferDroppedItems") transfers.push_back(call);
    return {
        {"step", index},
        {"items", model.rowCount()},
        {"selectedInState", inState},
        {"selectedInView", inView},
        {"currentRow", current.isValid() ? Json(current.row()) : Json(nullptr)},
        {"scroll", host.viewportOffset()},
        {"leading", leading ? Json(model.itemAt(*leading).displayName) : Json(nullptr)},
        {"thumbnailCalls", counters.serviceCallsStarted},
        {"staleAnswers", counters.answersDroppedStale + counters.partialsDroppedStale},
        {"dropFeedback",
         state.fileActions().browserDropFeedback() ? Json(*state.fileActions().browserDropFeedback()) : Json(nullptr)},
        {"drops", transfers}};
}

int collectionCommand(Arguments& a) {
    const std::string layout = a.required("layout");
    if (layout != "grid" && layout != "gallery") throw CommandError("--layout must be grid or gallery, not " + layout, 2);
    const fs::path folder = fs::absolute(a.required("folder"));
    if (!fs::is_directory(folder)) throw CommandError("no such folder: " + folder.string());
    // Without --script the array stays empty and only the opening report, step 0, is printed.
    Json script = Json::array();
    if (const auto file = a.value("script")) {
        std::ifstream in(*file);
        if (!in) throw CommandError("could not read " + *file);
        try {
            script = Json::parse(in);
        } catch (const Json::exception& bad) {
            throw CommandError("the script is not JSON: " + std::string(bad.what()));
        }
        if (!script.is_array()) throw CommandError("the script is a JSON array of steps");
    }

    // Has to come before the application object, because Qt picks its platform plugin when that
    // object is built. The locals after it are destroyed in reverse order, so the host goes first,
    // then the recorded calls, the state and the application.
    preferOffscreenWithoutDisplay();
    const auto app = makeFixedLookApplication();
    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    loadFolder(state, folder);
    std::vector<Json> calls;
    auto host = makeHost(state, layout == "grid");
    // Drops and activations are recorded, not carried out on the folder.
    host->coordinator().setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(calls));
    host->show();
    settle(*host);
    Json steps = Json::array();
    // Step 0 is the view before any input, so a script of three steps prints four reports and
    // script[0] is reported as step 1.
    steps.push_back(report(state, *host, 0, calls));
    for (std::size_t i = 0; i < script.size(); ++i) {
        try {
            runStep(state, *host, script[i], folder);
        } catch (const Json::exception& bad) {
            throw CommandError("step " + std::to_string(i + 1) + ": " + bad.what());
        }
        steps.push_back(report(state, *host, i + 1, calls));
    }
    // The picture shows the view after the last step. It is written before the JSON, so a failed
    // save ends the command with nothing printed.
    if (const auto out = a.value("out"))
        if (!host->grab().save(QString::fromStdString(*out), "PNG")) throw CommandError("could not write " + *out);
    printJson({{"layout", layout}, {"folder", folder.string()}, {"steps", steps}});
    return 0;
}


// ---- The views for ui shot

// Pictures by file name, from the cache at once.
class FixturePictures final : public GalleryThumbnailSource {
public:
    // Keyed by file name alone, so the temporary folder's path does not matter.
    std::map<std::string, QImage> pictures;
    std::optional<ThumbnailRepresentation> cachedThumbnail(const ThumbnailRequestKey& key) override {
        const auto found = pictures.find(key.url.filename().string());
        if (found == pictures.end()) return std::nullopt;
        return ThumbnailRepresentation{found->second, true};
    }
    // Reached for items with no fixture picture. It answers before returning, so the completion
    // runs inside the call and the caller gets an empty waiter with nothing left to cancel.
    ThumbnailWaiter thumbnail(const FileItem&, ThumbnailSizeBucket, ThumbnailService::Completion completion,
                              ThumbnailService::Partial, std::stop_token) override {
        completion(std::nullopt);
        return {};
    }
};

// A new QImage starts with undefined pixels, so the fill has to cover the whole rectangle. The
// blend runs from top to bottom.
QImage gradient(QColor top, QColor bottom) {
    QImage image(QSize(480, 300), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, image.height());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillRect(image.rect(), fill);
    return image;
}

std::unique_ptr<QWidget> collectionView(ViewFixture& fixture, bool grid) {
    // Made through the fixture and not as a local, because the returned host goes on using this
    // state after the function has ended.
    auto& temporary = fixture.make<test::TemporaryAppState>();
    AppStateAreas& state = *temporary.state;
    const fs::path folder = temporary.folder.path() / "Field Trip";
    fs::create_directories(folder / "Interviews");
    const char* names[] = {"Harbour at dusk.jpg", "Cover.png", "Long interview.mov", "Room tone.wav",
                           "Notes.txt",           "Sunrise over the bay.jpg"};
    // One fixed date, so the detail lines read the same on every run.
    const std::chrono::sys_seconds noon{std::chrono::sys_days{std::chrono::year{2024} / 5 / 14} + std::chrono::hours{9}};
    // The instant is 09:00 UTC on 14 May 2024, converted to the file system's own clock.
    const fs::file_time_type fixed = fs::file_time_type::clock::from_sys(noon);
    for (const char* name : names) {
        // The temporary stream closes at the end of this statement, before the time is set; a
        // later write would move the time again. Each file holds just its name, so Cover.png is 9
        // bytes and its picture has to come from the source below.
        std::ofstream(folder / name) << name;
        fs::last_write_time(folder / name, fixed);
    }
    fs::last_write_time(folder / "Interviews", fixed);
    loadFolder(state, folder);
    auto source = std::make_shared<FixturePictures>();
    source->pictures["Harbour at dusk.jpg"] = gradient(QColor(0x3A, 0x7B, 0xD5), QColor(0xF2, 0xC1, 0x8D));
    source->pictures["Cover.png"] = gradient(QColor(0x8A, 0x4F, 0xC8), QColor(0xF4, 0x9A, 0x7A));
    source->pictures["Sunrise over the bay.jpg"] = gradient(QColor(0xF7, 0xB2, 0x67), QColor(0xF2, 0x70, 0x59));
    // The selection is made in the state before the host exists, so the card is shown as selected
    // only through the host's bindings.
    for (const FileItem& item : state.browserListing().filteredItems())
        if (item.displayName == "Cover.png") state.browserSelection().selectSingleItem(item);
    auto host = makeHost(state, grid, source);
    host->show();
    settle(*host);
    // Cards still waiting for an answer would make the picture vary, so the pool has to run empty
    // first; the last settle then shows what arrived.
    awaitCondition([&] { return host->pool().awaitingServiceCount() == 0; });
    settle(*host);
    return host;
}

// The size repeats the one makeHost sets for the grid; change both together.
const ViewGalleryEntry kGrid("browser.grid", "The browser's grid of cards over a folder, one card selected",
                             QSize(900, 640), [](ViewFixture& fixture) { return collectionView(fixture, true); });
const ViewGalleryEntry kStrip("browser.gallery-strip", "The gallery's strip of cards over a folder, one card selected",
                              QSize(900, BrowserGalleryStripHost::kHeight),
                              [](ViewFixture& fixture) { return collectionView(fixture, false); });

}  // namespace browser_collection_command

// This text describes the fields that runStep reads, so a new kind of step has to be added in both
// places.
TOVRIN_DEV_COMMAND("browser collection",
                   "The grid or gallery strip (--layout grid|gallery) over --folder DIR offscreen with the real "
                   "thumbnail service; runs --script FILE.json, an array of steps ({\"click\": NAME|row, \"shift\", "
                   "\"ctrl\"}, {\"clickBackground\": true}, {\"doubleClick\": NAME}, {\"key\": Left|Right|Up|Down|Return|"
                   "Space|Delete}, {\"wheel\": notches}, {\"scrollTo\": px}, {\"reload\": true}, {\"drop\": NAME|null, "
                   "\"files\": [...], \"copy\", \"cancel\"}, {\"revisit\": DIR}); prints after each step the selection "
                   "in state and view, current row, scroll, leading item, thumbnail calls and stale answers, and the "
                   "drops handed over (recorded, not carried out); [--out FILE.png]",
                   {}, browser_collection_command::collectionCommand);

}  // namespace tovrin::dev
