// The delegate: the launch's files handed over once, menu tracking, the
// deferred main-window batch, and every quit road as one table.
#include "Tovrin/shell/app_delegate.h"

#include "tests/support/event_wait.h"

#include <QPromise>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using URL = AppDelegate::URL;

// Relative paths are resolved against the given directory, so ../c under /home/u/Videos becomes
// /home/u/c. Arguments that start with a dash are dropped until "--", after which -dash.mov counts
// as a file. The program name, the "--" itself and the empty argument yield nothing.
TEST(AppDelegate, LaunchArgumentsBecomeAbsolutePathsWithoutOptions) {
    const std::vector<std::string> arguments{"tovrin", "--demo-studio", "a.mov", "/media/b.mp3", "-x", "../c",
                                             "--", "-dash.mov", ""};
    EXPECT_EQ(AppDelegate::launchOpenURLs(arguments, "/home/u/Videos"),
              (std::vector<URL>{"/home/u/Videos/a.mov", "/media/b.mp3", "/home/u/c", "/home/u/Videos/-dash.mov"}));
    EXPECT_TRUE(AppDelegate::launchOpenURLs({"tovrin"}, "/").empty());
}

TEST(AppDelegate, TheInitialOpenIsHandedOutOnce) {
    AppDelegate delegate({});
    // Taken before the launch completes, so the check after applicationDidFinishLaunching shows
    // that a future already handed out is finished, not just one requested later.
    auto waited = delegate.waitForInitialOpenIntent();
    EXPECT_FALSE(waited.isFinished());
    // The empty list matters: completing the launch raises the signal even when it brings no
    // files.
    delegate.applicationDidFinishLaunching({});
    EXPECT_TRUE(waited.isFinished()) << "launch completion raises the signal";
    EXPECT_TRUE(delegate.hasInitialOpenSignal());
    EXPECT_EQ(delegate.consumeInitialOpenURLs(URL("/demo")), std::vector<URL>{"/demo"}) << "the fallback without files";
    // The fallback belongs to the first hand-out only; offering it again gives an empty list.
    EXPECT_TRUE(delegate.consumeInitialOpenURLs(URL("/demo")).empty());

    AppDelegate opened({});
    opened.openURLs({"/a.mov"});
    opened.openURLs({"/a.mov"});
    EXPECT_TRUE(opened.hasInitialOpenSignal()) << "a file raises the signal before launch completes";
    EXPECT_TRUE(opened.waitForInitialOpenIntent().isFinished());
    EXPECT_EQ(opened.consumeInitialOpenURLs(URL("/demo")), (std::vector<URL>{"/a.mov", "/a.mov"})) << "repeats kept";
    EXPECT_TRUE(opened.pendingOpenURLs().empty());
    EXPECT_TRUE(opened.waitForInitialOpenIntent().isFinished()) << "no wait once consumed";

    // Afterwards: taken by the state's first presentation, else the main
    // window's, else deferred until it exists; a newer batch replaces it.
    std::vector<std::vector<URL>> delivered;
    bool restorationTakes = true;
    // A return of true means the restoring state took the batch, so nothing is deferred. The flag
    // is captured by reference, which lets the test flip the answer below without installing the
    // hook again.
    opened.hooks().initialOpenDuringRestoration = [&](std::vector<URL>) { return restorationTakes; };
    opened.openURLs({"/b.mov"});
    EXPECT_TRUE(opened.deferredMainWindowOpenURLs().empty());
    restorationTakes = false;
    // With restoration declining and no main-window handler, /c.mov is deferred, and /d.mov then
    // takes its place, leaving one batch of one file.
    opened.openURLs({"/c.mov"});
    opened.openURLs({"/d.mov"});
    EXPECT_EQ(opened.deferredMainWindowOpenURLs(), std::vector<URL>{"/d.mov"});
    opened.hooks().mainWindowOpenHandler = [&](std::vector<URL> urls) { delivered.push_back(urls); };
    // A handler alone is not enough: without an admitted window this call leaves the batch where
    // it is, so it is still there for the admission below.
    opened.deliverDeferredOpenURLs();
    EXPECT_TRUE(delivered.empty()) << "no window yet";
    // A bare QObject will do, as admission takes the window as an object pointer and needs nothing
    // more from it here.
    QObject window;
    EXPECT_TRUE(opened.admitPrimarySceneWindow(&window));
    EXPECT_EQ(delivered, (std::vector<std::vector<URL>>{{"/d.mov"}})) << "the admitted window takes the batch";
    // With both handler and window in place the batch goes out within the call, so the check needs
    // no event loop.
    opened.openURLs({"/e.mov"});
    EXPECT_EQ(delivered.back(), std::vector<URL>{"/e.mov"});
}

TEST(AppDelegate, MenuTrackingBeginsOnceAndNeverGoesBelowZero) {
    AppDelegate delegate({});
    int begins = 0, ends = 0;
    delegate.hooks().menuTrackingDidBegin = [&] { ++begins; };
    delegate.hooks().menuTrackingDidEnd = [&] { ++ends; };
    // The depth runs 1, 2, 1, 0, 0. Only the first begin calls its hook. The first end leaves a
    // menu open and stays silent, while the second and the surplus third both finish at 0 and call
    // theirs, which gives 1 and 2.
    delegate.menuDidBeginTracking();
    delegate.menuDidBeginTracking();
    delegate.menuDidEndTracking();
    delegate.menuDidEndTracking();
    delegate.menuDidEndTracking();
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(delegate.menuTrackingDepth(), 0);
}

TEST(AppDelegate, TranscriptionRequestsQueueUntilAHandlerExists) {
    AppDelegate delegate({});
    // The future is finished at once although nothing has been transcribed: without a handler, it
    // only says that the request was queued.
    EXPECT_TRUE(delegate.requestOneTimeTranscription({"/a.wav"}).isFinished());
    delegate.requestOneTimeTranscription({"/b.wav", "/c.wav"});
    // Each request stays a batch of its own, in order of arrival, and taking the batches empties
    // the queue.
    EXPECT_EQ(delegate.takePendingOneTimeTranscriptionURLs(), (std::vector<std::vector<URL>>{{"/a.wav"}, {"/b.wav", "/c.wav"}}));
    EXPECT_TRUE(delegate.pendingOneTimeTranscriptionURLs().empty());
    std::vector<URL> handled;
    delegate.hooks().oneTimeTranscription = [&](std::vector<URL> urls) {
        handled = urls;
        return QtFuture::makeReadyFuture();
    };
    // The handler runs inside this call, so its URLs can be checked straight away and nothing
    // enters the queue.
    delegate.requestOneTimeTranscription({"/d.wav"});
    EXPECT_EQ(handled, std::vector<URL>{"/d.wav"});
    EXPECT_TRUE(delegate.pendingOneTimeTranscriptionURLs().empty());
}

// Every road, in the demo studio (with and without its permission) and in a
// normal launch, with and without a preparation installed.
TEST(AppDelegate, QuitRoads) {
    // Both demo modes launch with --demo-studio and differ only in the value of the permission
    // variable.
    enum class Mode { normal, demo, demoAllowed };
    struct Row {
        QuitRoad road;
        Mode mode;
        bool prepared;
        QuitAnswer answer;
    };
    // The rows follow one order of decisions. In demo mode the quit command and the last window
    // closing are refused, whether or not a preparation exists; signal and sessionEnd are not held
    // back by it. A quit that is let through is answered later if a preparation is installed and
    // now if not.
    const std::vector<Row> rows{
        {QuitRoad::quitCommand, Mode::normal, false, QuitAnswer::now},
        {QuitRoad::quitCommand, Mode::normal, true, QuitAnswer::later},
        {QuitRoad::quitCommand, Mode::demo, true, QuitAnswer::refused},
        {QuitRoad::quitCommand, Mode::demo, false, QuitAnswer::refused},
        {QuitRoad::quitCommand, Mode::demoAllowed, true, QuitAnswer::later},
        {QuitRoad::lastWindowClosed, Mode::normal, false, QuitAnswer::now},
        {QuitRoad::lastWindowClosed, Mode::normal, true, QuitAnswer::later},
        {QuitRoad::lastWindowClosed, Mode::demo, true, QuitAnswer::refused},
        {QuitRoad::lastWindowClosed, Mode::demoAllowed, false, QuitAnswer::now},
        {QuitRoad::signal, Mode::normal, true, QuitAnswer::later},
        {QuitRoad::signal, Mode::demo, true, QuitAnswer::later},
        {QuitRoad::signal, Mode::demo, false, QuitAnswer::now},
        {QuitRoad::sessionEnd, Mode::normal, false, QuitAnswer::now},
        {QuitRoad::sessionEnd, Mode::demo, true, QuitAnswer::later},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.road)) + " mode " + std::to_string(int(row.mode)) +
                     (row.prepared ? " prepared" : ""));
        // Declared before the delegate, which works with this clock's timer, so that the clock is
        // destroyed after it.
        VirtualContinuousClock clock;
        AppDelegate::Options options;
        options.arguments = {"tovrin"};
        if (row.mode != Mode::normal) options.arguments.push_back("--demo-studio");
        if (row.mode == Mode::demoAllowed) options.environment[AppDelegate::kDemoStudioAllowTerminationVariable] = "1";
        // A value other than "1" is set on purpose: the variable being present does not lift the
        // refusal.
        if (row.mode == Mode::demo) options.environment[AppDelegate::kDemoStudioAllowTerminationVariable] = "yes";
        int quits = 0;
        // Quitting is replaced by a counter, so the test process keeps running and the number of
        // quits can be checked.
        options.quit = [&] { ++quits; };
        options.timer = clock.timer();
        AppDelegate delegate(options);
        int preparations = 0;
        // The hook captures this pointer by value and so shares ownership of the promise. The
        // promise is never finished, which leaves the time-out as the only way for a run to end.
        auto held = std::make_shared<QPromise<void>>();
        if (row.prepared)
            delegate.hooks().terminationPreparation = [&, held](std::stop_token) {
                ++preparations;
                held->start();
                return held->future();
            };
        EXPECT_EQ(delegate.requestTermination(row.road), row.answer);
        // An immediate quit happens inside requestTermination. A refusal neither quits nor starts
        // the coordinator, and a later answer starts it without quitting yet.
        EXPECT_EQ(quits, row.answer == QuitAnswer::now ? 1 : 0);
        EXPECT_EQ(delegate.terminationCoordinator().didBegin(), row.answer == QuitAnswer::later);
        if (row.answer != QuitAnswer::later) continue;
        // A second request during the run changes nothing; the time-out ends it.
        EXPECT_EQ(delegate.requestTermination(QuitRoad::signal), QuitAnswer::later);
        EXPECT_EQ(preparations, 1);
        // The deadline is inclusive: advancing by exactly kTimeout is enough, and the quit follows
        // within the advance.
        clock.advance(ApplicationTerminationCoordinator::kTimeout);
        EXPECT_EQ(quits, 1);
    }
}

}  // namespace
}  // namespace tovrin
