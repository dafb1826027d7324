// The library window's quit roads: "Quit Tovrin" on Ctrl+Q and the last
// window's close, each a quit request the delegate answers.
#include "Tovrin/shell/app_delegate.h"
#include "Tovrin/shell/shell_ui/primary_scene_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPromise>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

// A delegate and a window wired for quitting: the quit callback only counts, and the preparation
// stays pending until the test finishes the promise. That lets a test look at the state between a
// quit request and its answer.
struct QuitWindow {
    explicit QuitWindow(bool demo) {
        AppDelegate::Options options;
        options.arguments = {"tovrin"};
        // With this argument the delegate refuses the quit request, as the demo case below shows.
        if (demo) options.arguments.push_back("--demo-studio");
        options.quit = [this] { ++quits; };
        delegate = std::make_unique<AppDelegate>(std::move(options));
        delegate->hooks().terminationPreparation = [this](std::stop_token) {
            held->start();
            return held->future();
        };
        window.show();
    }
    // The delegate's callbacks reach held and quits through this, so both are declared before it
    // and are destroyed after it.
    std::shared_ptr<QPromise<void>> held = std::make_shared<QPromise<void>>();
    int quits = 0;
    std::unique_ptr<AppDelegate> delegate;
    QWidget window;
};

TEST(PrimarySceneWindow, QuitActionIsCtrlQAndRequestsTermination) {
    QuitWindow w(false);
    QAction* quit = installQuitAction(&w.window, *w.delegate);
    EXPECT_EQ(quit->text(), QStringLiteral("Quit Tovrin"));
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->trigger();
    // Only the start is checked; the promise is never finished here, so the quit stays in
    // preparation.
    EXPECT_TRUE(w.delegate->terminationCoordinator().didBegin());
}

TEST(PrimarySceneWindow, TheLastWindowsCloseIsAQuitRequest) {
    {
        QuitWindow w(false);
        routeLastWindowCloseThroughTermination(&w.window, *w.delegate);
        // QWidget::close returns false when the close event is ignored, which is how the postponed
        // close shows.
        EXPECT_FALSE(w.window.close()) << "the close waits for the coordinator";
        EXPECT_TRUE(w.delegate->terminationCoordinator().didBegin());
        EXPECT_FALSE(w.window.isVisible()) << "hidden while the quit is prepared";
        w.held->finish();
        // The answer arrives through the event loop. The loop stops at the first quit and gives up
        // after 20 passes, so a missing answer fails the next check instead of hanging.
        for (int i = 0; i < 20 && w.quits == 0; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(w.quits, 1);
        EXPECT_TRUE(w.window.close()) << "once answered, the window may go";
    }
    {
        QuitWindow demo(true);
        routeLastWindowCloseThroughTermination(&demo.window, *demo.delegate);
        EXPECT_FALSE(demo.window.close());
        EXPECT_TRUE(demo.window.isVisible()) << "a refused quit keeps the window";
        EXPECT_FALSE(demo.delegate->terminationCoordinator().didBegin());
    }
    {
        QuitWindow other(false);
        int closed = 0;
        other.delegate->hooks().primaryWindowDidClose = [&] { ++closed; };
        // Only the primary window's close is reported.
        ASSERT_TRUE(other.delegate->admitPrimarySceneWindow(&other.window));
        // The predicate says whether this is the last window. Returning false lets the close
        // through at once, with no quit request.
        routeLastWindowCloseThroughTermination(&other.window, *other.delegate, [] { return false; });
        EXPECT_TRUE(other.window.close()) << "another library window remains";
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(other.delegate->terminationCoordinator().didBegin());
    }
}

}  // namespace
}  // namespace tovrin
