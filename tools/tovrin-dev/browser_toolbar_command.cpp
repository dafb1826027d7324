// `tovrin-dev browser toolbar --state FILE.json [--events EVENTS.json]`: the
// browser toolbar's row for a snapshot of the state, and the search's
// expansion and focus after each event replayed on a fake clock; and the
// toolbar's views for `ui shot`.
#include "Tovrin/appstate/window/window_state.h"
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browsercontent/browsercontent.h"
#include "Tovrin/browserui/browser_toolbar_widget.h"
#include "Tovrin/design/design.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <fstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// ---- The replay

// The field as the toolbar drives it: a new focus request, while the
// search is available, takes focus and is acknowledged.
struct Replay {
    // Events change this one copy in place and the row is worked out from it afterwards, so each
    // step builds on the ones before it.
    BrowserToolbarSnapshot s;
    std::shared_ptr<test::FakeDelayTimer> clock = std::make_shared<test::FakeDelayTimer>();
    // The expansion asks for its conditions through this lambda, which reads the current s at each
    // call, so a tier or text event needs no separate notice to it. The lambda captures this, so a
    // copied or moved Replay would still read the old object. The clock has to be declared above,
    // because members are initialised in that order and the expansion takes it here.
    ToolbarSearchExpansion expansion{clock, [this] { return ToolbarCollapseConditions{s.tier, hasActiveSearchCriteria(s)}; }};
    double elapsedSeconds = 0;

    // The expansion hears of the number first, while s still holds the previous acknowledgement.
    // Zero stands for no request. With 2 acknowledged and the search available, request 3 takes
    // focus and becomes the acknowledged one, and a second 3 takes no focus here. If the search is
    // unavailable, 3 is stored while the acknowledgement stays at 2, and a later tier or text
    // event does not retry it.
    void request(std::int64_t number) {
        s.focusRequest = number;
        expansion.focusRequestDidChange(number, s.acknowledgedFocusRequest);
        if (number != 0 && number != s.acknowledgedFocusRequest && browserSearchAvailable(s)) {
            expansion.fieldDidFocus();
            s.acknowledgedFocusRequest = number;
        }
    }

    // Changes s or the expansion for one event, then reads both back into a step. An ignored event
    // still yields a step, so the output has one entry for each event.
    Json apply(const BrowserToolbarEvent& event) {
        Json extra = Json::object();
        switch (event.kind) {
        case BrowserToolbarEvent::Kind::focus: expansion.fieldDidFocus(); break;
        case BrowserToolbarEvent::Kind::blur: expansion.fieldDidBlur(); break;
        case BrowserToolbarEvent::Kind::advance: {
            // The clock runs in whole milliseconds, so the seconds are rounded to the nearest one:
            // 1.0006 becomes 1001. The reported time adds up the seconds as given, without
            // rounding.
            const auto by = std::chrono::milliseconds(std::llround(event.seconds * 1000));
            clock->advance(by);
            elapsedSeconds += event.seconds;
            break;
        }
        case BrowserToolbarEvent::Kind::searchButton:
            // The button is the one event refused outright when the search is unavailable. A focus
            // request is still recorded in that case, just not acknowledged.
            if (!browserSearchAvailable(s)) {
                extra["ignored"] = "the search is not available";
                break;
            }
            // A new focus request follows only when expandSearch() returns true. It takes the next
            // number, so after focusRequest 4 the button issues 5.
            if (expansion.expandSearch()) request(s.focusRequest + 1);
            break;
        case BrowserToolbarEvent::Kind::collapse: expansion.collapseSearch(); break;
        case BrowserToolbarEvent::Kind::focusRequest:
            // With 5 acknowledged, 4 is ignored, 5 is stored without taking focus, and 6 is a new
            // request.
            if (event.request < s.acknowledgedFocusRequest) {
                extra["ignored"] = "older than the acknowledged request";
                break;
            }
            request(event.request);
            break;
        // Only the snapshot changes here; the expansion sees the new tier the next time it asks
        // for its conditions.
        case BrowserToolbarEvent::Kind::tier: s.tier = event.tier; break;
        // The destination decides which of the two texts is written, and Escape below looks at the
        // same one.
        case BrowserToolbarEvent::Kind::text:
            (s.isMomentWatchDestination ? s.momentSourceSearchText : s.searchText) = event.text;
            break;
        case BrowserToolbarEvent::Kind::escape: {
            const std::string& text = s.isMomentWatchDestination ? s.momentSourceSearchText : s.searchText;
            // Only the empty field offers Escape to the visual reference.
            const bool consumed = text.empty() && showsVisualReferenceChip(s);
            // A field with text in it leaves consumed false and the state as it was. When Escape
            // is consumed the reference goes before the row is computed, so this step already
            // shows the row without it.
            if (consumed) {
                s.searchText.clear();
                s.visualReference.reset();
            }
            extra["consumed"] = consumed;
            break;
        }
        }
        // This has to come after the switch, since the row depends on both the changed snapshot
        // and the new expansion.
        const BrowserToolbarRow row = browserToolbarRow(s, expansion.expanded());
        Json step = {{"event", event.line},
                     {"time", elapsedSeconds},
                     {"expanded", expansion.expanded()},
                     {"focused", expansion.focused()},
                     {"collapsePending", expansion.isCollapsePending()},
                     {"tier", rawValue(s.tier)},
                     {"focusRequest", s.focusRequest},
                     {"acknowledgedFocusRequest", s.acknowledgedFocusRequest},
                     {"presented", row.search.presented},
                     {"rowSpacing", row.spacing},
                     {"hasActiveSearchCriteria", hasActiveSearchCriteria(s)}};
        // Only a refused event or Escape adds a key here, and neither "ignored" nor "consumed"
        // clashes with the common ones.
        for (const auto& [key, value] : extra.items()) step[key] = value;
        return step;
    }
};

TOVRIN_DEV_COMMAND("browser toolbar",
                   "The browser toolbar's row for --state FILE.json (controls, enabled, tooltips, the search area's "
                   "widths and presented flag, rowSpacing, the search button's colour role); --events FILE.json "
                   "replays focus, blur, advance S, search-button, collapse, focus-request N, tier T, text S and "
                   "escape on a fake clock and prints the expansion and focus after each",
                   {}, [](Arguments& arguments) {
    const std::string path = arguments.required("state");
    // The expansion is built over a default snapshot. Assigning the decoded one below is enough,
    // because the conditions are read through the lambda and not stored at construction.
    Replay replay;
    try {
        replay.s = decodeBrowserToolbarSnapshot(readJsonFile(path));
    } catch (const json::DecodingError& error) {
        throw CommandError(path + ": " + error.what());
    }
    // This is the row before any event, with the search taken as collapsed. It must be encoded
    // before the replay, which changes the same snapshot.
    Json output = {{"row", encodeBrowserToolbarRow(browserToolbarRow(replay.s, false))}};
    if (const auto eventsPath = arguments.value("events")) {
        std::vector<BrowserToolbarEvent> events;
        try {
            // The whole list is decoded before the first event is applied, so a malformed entry
            // ends the command with an error that names the file, and no partial replay is
            // printed.
            events = decodeBrowserToolbarEvents(readJsonFile(*eventsPath));
        } catch (const json::DecodingError& error) {
            throw CommandError(*eventsPath + ": " + error.what());
        }
        Json steps = Json::array();
        for (const BrowserToolbarEvent& event : events) steps.push_back(replay.apply(event));
        output["steps"] = steps;
        // Unlike "row", this uses the expansion the events left behind.
        output["after"] = encodeBrowserToolbarRow(browserToolbarRow(replay.s, replay.expansion.expanded()));
    }
    printJson(output);
    return 0;
});

// ---- Views

template <typename Done>
void toolbarWaitUntil(Done done) {
    // Loading and searching finish through the event loop, so the wait keeps processing events, up
    // to 20 ms a turn, and tests the condition between turns. It also returns when the time limit
    // is reached, without telling the caller which of the two happened.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Builds an application state over a temporary folder and returns from the constructor after
// waiting for the folder's listing, so that a view can select items at once.
struct ToolbarFixture {
    explicit ToolbarFixture(bool withVisualSearch)
        : services(folder.path() / "support", folder.path() / "config",
                   {.withVisualSearch = withVisualSearch, .takesLease = false}),
          state(services.makeState()) {
        const auto interviews = folder.path() / "Interviews";
        std::filesystem::create_directories(interviews);
        // Each file holds just its own name as text, so these are not playable media. The
        // temporary stream closes at the end of the statement, before the folder is loaded.
        for (const char* name : {"Opening.mov", "Harbour walk.mp4", "Room tone.wav"})
            std::ofstream(interviews / name) << name;
        state->locationsDestination().setCurrentFolder(interviews);
        auto loaded = state->browserListing().loadFolder(interviews);
        toolbarWaitUntil([&] { return loaded.isFinished(); });
    }

    // The order matters: the services are built from paths in this folder, and the state from the
    // services. Destruction runs the other way, so the folder goes last.
    test::TempFolder folder;
    test::AppStateServices services;
    std::unique_ptr<AppState> state;
};

// The toolbar inside the column's inset, over the content colour.
std::unique_ptr<QWidget> framedToolbar(AppState& state, const std::function<void(BrowserToolbarWidget&)>& prepare = {}) {
    auto frame = std::make_unique<QWidget>();
    tovrinBackground(frame.get(), TovrinColorRole::content);
    auto* column = new QVBoxLayout(frame.get());
    // A frame 1000 wide leaves 968 for the toolbar.
    column->setContentsMargins(16, 0, 16, 0);
    auto* toolbar = new BrowserToolbarWidget(browserColumnModels(state), makeEventLoopDelayTimer(), frame.get());
    column->addWidget(toolbar);
    // The hook runs before flush(), so what it changes is in place when the toolbar is flushed.
    if (prepare) prepare(*toolbar);
    toolbar->flush();
    return frame;
}

AppState& tieredToolbarState(ViewFixture& fixture, AppPaneLayoutTier tier, bool withVisualSearch = false) {
    // The state belongs to the ToolbarFixture made here, so the returned reference is good for as
    // long as that object lives.
    AppState& state = *fixture.make<ToolbarFixture>(withVisualSearch).state;
    state.window().setPaneLayoutTier(tier);
    return state;
}

const ViewGalleryEntry kWide("browser.toolbar.wide", "The browser toolbar in the wide tier, file details being read",
                             QSize(1000, 46), [](ViewFixture& fixture) {
                                 AppState& state = tieredToolbarState(fixture, AppPaneLayoutTier::wide);
                                 // The flag is set by hand, so the view does not depend on
                                 // catching a real read in progress.
                                 state.browser().setEnrichingMetadata(true);
                                 state.browserSelection().selectSingleItem(
                                     state.browserListing().filteredItems().front());
                                 return framedToolbar(state);
                             });

const ViewGalleryEntry kCompact("browser.toolbar.compact", "The browser toolbar in the compact tier", QSize(760, 46),
                                [](ViewFixture& fixture) {
                                    AppState& state = tieredToolbarState(fixture, AppPaneLayoutTier::compact);
                                    state.browserPresentation().setBrowserMode(BrowserMode::grid);
                                    return framedToolbar(state);
                                });

const ViewGalleryEntry kMinimum("browser.toolbar.minimum",
                                "The browser toolbar in the minimum tier: the mode menu and the search button",
                                QSize(520, 46), [](ViewFixture& fixture) {
                                    return framedToolbar(tieredToolbarState(fixture, AppPaneLayoutTier::minimum));
                                });

const ViewGalleryEntry kMinimumActive("browser.toolbar.minimum-active",
                                      "The minimum tier with a query: the accent search button and Clear Search",
                                      QSize(520, 46), [](ViewFixture& fixture) {
                                          AppState& state = tieredToolbarState(fixture, AppPaneLayoutTier::minimum);
                                          state.search().setSearchScope(SearchScope::folder);
                                          state.search().setSearchText("harbour");
                                          return framedToolbar(state);
                                      });

const ViewGalleryEntry kExpanded("browser.toolbar.expanded",
                                 "The search expanded in the compact tier: the mode menu, the wide field, Collapse Search",
                                 QSize(760, 46), [](ViewFixture& fixture) {
                                     AppState& state = tieredToolbarState(fixture, AppPaneLayoutTier::compact);
                                     state.search().setSearchScope(SearchScope::folder);
                                     state.search().setSearchText("harbour");
                                     // The expansion is reached through the widget, which
                                     // framedToolbar creates, so it can be opened only from the
                                     // prepare hook.
                                     return framedToolbar(state, [](BrowserToolbarWidget& t) { t.expansion().expandSearch(); });
                                 });

const ViewGalleryEntry kVisualChip(
    "browser.toolbar.visual-chip", "A visual search by a reference image: the chip with its long file name",
    QSize(1100, 46), [](ViewFixture& fixture) {
        // Visual search has to be switched on in the services, because state.visualSearch() is
        // dereferenced below.
        AppState& state = tieredToolbarState(fixture, AppPaneLayoutTier::wide, true);
        const auto reference =
            state.locationsDestination().currentFolder() / "Lighthouse at dusk from the northern breakwater.png";
        // A real picture is written into the loaded folder, so the search has a file to read.
        // QImage takes the format from the .png suffix.
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(QString::fromStdString(reference.string()));
        state.search().setVisualSearchEnabledDirectories(
            {resolvedPath(standardizedPath(state.locationsDestination().currentFolder().string()))});
        state.search().setSearchScope(SearchScope::images);
        (void)state.search().searchVisuallyByImage(reference);
        // The search's return value is dropped, so the query's URL is what shows that the
        // reference has arrived. The toolbar is built after that, with the chip's state in place.
        toolbarWaitUntil([&] { return state.visualSearch()->imageQueryURL().has_value(); });
        return framedToolbar(state);
    });

}  // namespace
