// The play-mode chrome over the fake window, as scripts of simulation lines:
// the toolbar events each line records, the toolbar it leaves, and what the
// overlay controller is told; then the pieces a script cannot show (the
// full-screen transition between will and did, the frame, a second window,
// a window that went, an overlay controller that moved on).
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/windowchrome/play_mode_chrome_simulation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// The event part of entries ("chrome.sheet shows toolbar").
std::vector<std::string> eventsOf(const std::vector<std::string>& entries) {
    std::vector<std::string> events;
    // Cuts at the first " toolbar=", blank and equals sign included. "window.toolbar changed
    // toolbar=none previous=10" therefore gives "window.toolbar changed", and the word toolbar
    // inside an event name does not end it early. An entry without that mark would stay whole.
    for (const std::string& entry : entries) events.push_back(entry.substr(0, entry.find(" toolbar=")));
    return events;
}

// One simulation line with what it must cause. The events and reports are compared on every line,
// so leaving them empty claims that nothing was recorded or reported; the two optional values are
// compared only when given.
struct Line {
    std::string line;
    std::vector<std::string> events;
    std::optional<bool> toolbarVisible = std::nullopt;  // after the line; none: not checked
    // How many applies ran during this line. A 0 is a real claim that none ran, unlike an absent
    // value.
    std::optional<int> applies = std::nullopt;
    // The full-screen reports to the overlay, in order. The first value is full screen on or off.
    // The second is true when full screen is reported during play mode, {true, true}, and false
    // outside it, {true, false}; leaving gives {false, false}.
    std::vector<std::pair<bool, bool>> reports = {};
};

// The lines share one simulation, so what a line expects depends on the lines before it and their
// order matters.
struct Script {
    std::string name;
    std::vector<Line> lines;
};

const std::string kAttach = "chrome.attach";
const std::string kWindowedHides = "chrome.windowedPlayMode hides toolbar";
const std::string kHeaderShows = "chrome.fullScreenHeader shows toolbar";

// Runs a script on a simulation of its own and compares after each line. The checks are EXPECT, so
// a failing line does not stop the later ones, and the two traces name the script and the line in
// a failure.
void runScript(const Script& script) {
    SCOPED_TRACE(script.name);
    PlayModeChromeSimulation sim;
    for (const Line& l : script.lines) {
        SCOPED_TRACE(l.line);
        const PlayModeChromeSimulationStep step = sim.run(l.line);
        EXPECT_EQ(eventsOf(step.entries), l.events);
        if (l.toolbarVisible) {
            // Asks the window itself, since a line can leave the toolbar unchanged and record no
            // event at all.
            EXPECT_EQ(sim.window().isToolbarVisible(), *l.toolbarVisible);
        }
        if (l.applies) {
            EXPECT_EQ(step.appliesRun, *l.applies);
        }
        EXPECT_EQ(step.fullScreenReports, l.reports);
    }
}

// An update only notes the wanted state and a turn applies it: three updates followed by a turn
// give one apply, and a second turn gives 0. Sheet begin, full-screen changes and detach act
// within their own line, so their events are expected there and not on the next turn.
TEST(VisualPlayModeWindowChromeAdapter, ScriptsOverTheFakeWindow) {
    // Entering full screen from play mode starts with a hidden toolbar, so the line records two
    // events: the header shows it, then full screen hides it, and it ends hidden. Once settled,
    // another update and turn run an apply but record nothing. Leaving play mode while still in
    // full screen shows the toolbar on the turn, and the later exit then has nothing left to show.
    const std::vector<Script> scripts{
        {"updates within one turn apply once, and only on the turn",
         {{"attach", {kAttach}, true, 0},
          {"update 1 0", {}, true},
          {"update 1 1", {}},
          {"update 1 0", {}, true, 0},
          {"turn", {kWindowedHides}, false, 1},
          {"turn", {}, false, 0},
          {"update 0 0", {}, false},
          {"turn", {"chrome.restore shows toolbar"}, true, 1}}},
        {"a sheet shows the toolbar at once; its end hides it again on the next turn",
         {{"attach", {kAttach}},
          {"update 1 0", {}},
          {"turn", {kWindowedHides}, false},
          {"sheet begin", {"chrome.sheet shows toolbar"}, true},
          {"update 1 1", {}},
          {"turn", {}, true},  // still up: the apply keeps the toolbar
          {"sheet end", {}, true},
          {"turn", {kWindowedHides}, false}}},
        {"a sheet outside play mode changes nothing",
         {{"attach", {kAttach}}, {"turn", {}, true}, {"sheet begin", {}, true}, {"sheet end", {}}, {"turn", {}, true}}},
        {"full screen in play mode: the header comes back, then the toolbar goes; leaving tells the overlay",
         {{"attach", {kAttach}},
          {"update 1 0", {}},
          {"turn", {kWindowedHides}, false},
          {"full-screen enter", {kHeaderShows, "chrome.fullScreen hides toolbar"}, false, 1, {{true, true}}},
          {"update 1 1", {}},
          {"turn", {}, false, 1},  // settled: no show-then-hide on every reveal
          {"full-screen exit", {kHeaderShows, kWindowedHides}, false, 1, {{false, false}}}}},
        {"leaving play mode in full screen keeps the baseline until full screen ends",
         {{"attach", {kAttach}},
          {"update 1 0", {}},
          {"turn", {kWindowedHides}},
          {"full-screen enter", {kHeaderShows, "chrome.fullScreen hides toolbar"}, false, 1, {{true, true}}},
          {"update 0 0", {}},
          {"turn", {kHeaderShows}, true},
          {"full-screen exit", {}, true, 1, {{false, false}}},
          {"update 0 0", {}},
          {"turn", {}, true}}},
        {"full screen outside play mode touches no toolbar",
         {{"attach", {kAttach}},
          {"full-screen enter", {}, true, 1, {{true, false}}},
          {"full-screen exit", {}, true, 1, {{false, false}}}}},
        {"attaching to a window already in full screen counts it settled and tells the overlay",
         {{"full-screen enter", {}},
          {"update 1 0", {}},
          {"attach", {kAttach}, true, 0, {{true, true}}},
          {"turn", {"chrome.fullScreen hides toolbar"}, false, 1}}},
        {"a toolbar already as wanted records nothing, and a hidden one stays hidden after play mode",
         {{"toolbar hidden", {}},
          {"attach", {kAttach}, false},
          {"update 1 0", {}},
          {"turn", {}, false},
          {"sheet begin", {}, false},
          {"sheet end", {}},
          {"update 0 0", {}},
          {"turn", {}, false}}},
        {"a window without a toolbar gets no toolbar events",
         {{"toolbar none", {}},
          {"attach", {kAttach}},
          {"update 1 0", {}},
          {"turn", {}, false, 1},
          {"sheet begin", {}},
          {"full-screen enter", {}, false, 1, {{true, true}}},
          {"full-screen exit", {}, false, 1, {{false, false}}},
          {"detach", {}, false, 0, {{false, false}}}}},
        {"a replaced toolbar is recorded with the one before; after detach nothing is watched",
         {{"attach", {kAttach}},
          {"toolbar hidden", {"window.toolbar changed"}},
          {"toolbar none", {"window.toolbar changed"}},
          {"detach", {}, std::nullopt, 0, {{false, false}}},
          {"toolbar shown", {}}}},
        {"detach in play mode restores the window and reports full screen off; later turns do nothing",
         {{"attach", {kAttach}},
          {"update 1 0", {}},
          {"turn", {kWindowedHides}, false},
          {"update 1 1", {}},
          {"detach", {"chrome.restore shows toolbar"}, true, 0, {{false, false}}},
          {"turn", {}, true, 0},
          {"sheet begin", {}, true}}},
        {"attach twice is one attach",
         {{"attach", {kAttach}}, {"attach", {}}}},
    };
    for (const Script& script : scripts) runScript(script);
}

TEST(VisualPlayModeWindowChromeAdapter, BadLinesAreRefused) {
    PlayModeChromeSimulation sim;
    // The lines cover an empty one, too few words, a value other than 0 or 1, unknown words and a
    // word too many.
    for (const char* line : {"", "update 1", "update 2 0", "sheet open", "full-screen toggle", "toolbar maybe",
                             "attach now", "resize 10 10"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(sim.run(line), PlayModeChromeScriptError);
    }
    // "attach now" was among the lines. Had its first word been carried out before the rest was
    // refused, the adapter would hold a window here.
    EXPECT_FALSE(sim.adapter().window());
}

TEST(VisualPlayModeWindowChromeAdapter, FullScreenTransitionShowsTheHeaderAndTheFrameComesBack) {
    PlayModeChromeSimulation sim;
    FakePlayModeWindow& window = sim.window();
    // A copy taken before any change, so that it can be compared with the frame remembered during
    // full screen and with the one put back at the end.
    const QRect windowed = window.frame();
    sim.run("attach");
    sim.run("update 1 0");
    sim.run("turn");
    // The later check that the header shows the toolbar means something only if play mode has
    // hidden it first.
    ASSERT_FALSE(window.isToolbarVisible());

    // Passing false leaves the transition open until finishEnteringFullScreen(), which gives room
    // to look at the state in between. The script line "full-screen enter" goes through both
    // halves at once.
    window.enterFullScreen(false);
    EXPECT_TRUE(sim.adapter().isNativeFullScreen());
    // Full screen counts as on from the start of the transition but as settled only from its end.
    // The toolbar stays up in between and is hidden when the window settles.
    EXPECT_FALSE(sim.adapter().isFullScreenSettled());
    EXPECT_TRUE(window.isToolbarVisible()) << "the header during the transition";
    EXPECT_EQ(sim.adapter().windowedFrameBeforeNativeFullScreen(), windowed);
    EXPECT_TRUE(sim.overlay().isNativeFullScreen());
    EXPECT_TRUE(sim.overlay().preservesImmersiveLayoutDuringNativeFullScreen());
    window.finishEnteringFullScreen();
    EXPECT_TRUE(sim.adapter().isFullScreenSettled());
    EXPECT_FALSE(window.isToolbarVisible());
    ASSERT_EQ(window.frame(), FakePlayModeWindow::kScreen);

    window.exitFullScreen(false);
    EXPECT_TRUE(window.isToolbarVisible()) << "the header while leaving";
    // Leaving works the same way: full screen still counts as on until the exit finishes, and only
    // then do the adapter and the overlay drop it.
    EXPECT_TRUE(sim.adapter().isNativeFullScreen());
    // Empties the window's list of changes, so that the comparison below sees only what finishing
    // the exit does and in which order.
    window.clearChanges();
    window.finishExitingFullScreen();
    EXPECT_FALSE(sim.adapter().isNativeFullScreen());
    EXPECT_FALSE(sim.overlay().isNativeFullScreen());
    EXPECT_FALSE(sim.overlay().preservesImmersiveLayoutDuringNativeFullScreen());
    EXPECT_EQ(window.frame(), windowed);
    // The toolbar goes again before the frame is put back.
    EXPECT_EQ(window.changes(), (std::vector<std::string>{"toolbar hidden", "frame 100,80 1200x800"}));
    // The remembered frame is let go once it has been put back, while the baseline stays because
    // play mode has not ended.
    EXPECT_FALSE(sim.adapter().windowedFrameBeforeNativeFullScreen());
    EXPECT_TRUE(sim.adapter().baseline()) << "still in play mode";
}

TEST(VisualPlayModeWindowChromeAdapter, AnotherWindowFirstGetsTheOldOneBackAsItWas) {
    PlayModeChromeSimulation sim;
    sim.run("attach");
    sim.run("update 1 0");
    sim.run("turn");
    ASSERT_FALSE(sim.window().isToolbarVisible());
    auto second = std::make_shared<FakePlayModeWindow>();
    // The count before the change is the index of the first new entry. This holds while the list
    // is below its limit of 40, since new entries are then added at the end and none is dropped.
    const std::size_t before = sim.diagnostics().recent().size();
    // Goes to the coordinator directly with a second window. The first must get its toolbar back
    // and lose its observers before the second is attached, which the order of the two new entries
    // shows: restore, then attach.
    sim.coordinator().windowChanged(second);
    EXPECT_TRUE(sim.window().isToolbarVisible());
    EXPECT_EQ(sim.window().observerCount(), 0);
    EXPECT_EQ(sim.overlay().attachedWindow(), second->object());
    const auto& recent = sim.diagnostics().recent();
    ASSERT_EQ(recent.size(), before + 2);
    EXPECT_EQ(eventsOf({recent[before], recent[before + 1]}),
              (std::vector<std::string>{"chrome.restore shows toolbar", kAttach}));
    // No new update is given. The play mode asked for on the first window carries over, and this
    // turn applies it to the second one and leaves the first alone.
    sim.run("turn");
    EXPECT_FALSE(second->isToolbarVisible()) << "play mode goes on in the new window";
    EXPECT_TRUE(sim.window().isToolbarVisible());
}

TEST(VisualPlayModeWindowChromeAdapter, AWindowThatWentMakesEveryStepANoOp) {
    PlayModeChromeSimulation sim;
    sim.run("attach");
    sim.run("update 1 0");
    // The window goes while the update is still waiting for its turn, so the turn finds an apply
    // to do but no window to do it on, and counts 0.
    sim.window().setGone();
    const PlayModeChromeSimulationStep turn = sim.run("turn");
    EXPECT_EQ(turn.appliesRun, 0);
    EXPECT_TRUE(turn.changes.empty());
    EXPECT_TRUE(sim.run("sheet begin").changes.empty());
    EXPECT_TRUE(sim.run("full-screen enter").fullScreenReports.empty());
    EXPECT_FALSE(sim.adapter().window());
    // Detaching still tells the overlay that full screen is off.
    EXPECT_EQ(sim.run("detach").fullScreenReports, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

TEST(VisualPlayModeWindowChromeCoordinator, DetachLetsGoOfTheOverlayOnlyWhileItIsStillOurs) {
    struct Case {
        const char* name;
        bool movedElsewhere;
    } cases[] = {{"still ours", false}, {"moved to another window", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayModeChromeSimulation sim;
        sim.run("attach");
        ASSERT_EQ(sim.overlay().attachedWindow(), sim.window().object());
        QObject elsewhere;
        if (c.movedElsewhere) sim.overlay().attach(&elsewhere);
        // Read after the overlay may have been attached elsewhere, so that whatever that attach
        // does to the count stays out of the comparison.
        const int resets = sim.overlay().resetCount();
        sim.run("detach");
        // If the overlay still points at our window, detaching clears it and resets it once. If it
        // has moved on, both its window and its reset count stay as they were.
        EXPECT_EQ(sim.overlay().attachedWindow(), c.movedElsewhere ? &elsewhere : nullptr);
        EXPECT_EQ(sim.overlay().resetCount(), c.movedElsewhere ? resets : resets + 1);
        // The coordinator lets go of its own window and observers in both cases, whoever holds the
        // overlay.
        EXPECT_EQ(sim.coordinator().attachedWindow(), nullptr);
        EXPECT_EQ(sim.window().observerCount(), 0);
    }
}

}  // namespace
}  // namespace tovrin
