// The legacy window-frame cleanup trigger: once per trigger (and so once per
// process for the process's own), the window's frame saved again only when
// keys were removed and it has an autosave name; and the primary window's
// form over the preferences file.
#include "Tovrin/shell/legacy_window_frame_cleanup_trigger.h"
#include "Tovrin/shell/shell_ui/window_frame_cleanup_widgets.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"

#include "tests/support/event_wait.h"

#include <QApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace tovrin {
namespace {

// Has to be a key the cleanup recognises, because the geometry test below expects exactly one key
// to be removed.
const char* const kLegacyKey =
    "NSWindow Frame SwiftUI.ModifiedContent<Tovrin.ContentView, Tovrin.(unknown context at $1008c4e20).Host>-1-AppWindow-1";

using test::runEventsUntil;

TEST(LegacyWindowFrameCleanupTrigger, RunsOnceOffTheMainThreadAndSavesOnlyWhenKeysWentAndTheWindowHasAName) {
    struct Case {
        const char* name;
        int removed;
        std::string autosaveName;
        bool windowGone;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {"no legacy keys", 0, "LibraryWindow", false, {}},
        {"keys removed", 2, "LibraryWindow", false, {"LibraryWindow"}},
        {"keys removed, no autosave name", 2, "", false, {}},
        {"keys removed, the window gone", 1, "LibraryWindow", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are atomic because the cleanup callback writes them from another thread while this
        // one later reads them.
        std::atomic<int> cleanups{0};
        std::atomic<bool> offMainThread{false};
        QThread* const mainThread = QThread::currentThread();
        // The callback captures locals by reference, which holds because the loop body waits for
        // the finished signal before they go out of scope.
        LegacyWindowFrameCleanupTrigger trigger([&] {
            ++cleanups;
            offMainThread = QThread::currentThread() != mainThread;
            return c.removed;
        });
        QSignalSpy finished(&trigger, &LegacyWindowFrameCleanupTrigger::finished);
        auto window = std::make_unique<QObject>();
        std::vector<std::string> saved;
        // The target bundles the window, a way to ask for its autosave name and a way to save
        // under it. The callbacks here only record, so the saved vector shows exactly which names
        // were asked for.
        const LegacyWindowFrameCleanupTrigger::Window target{
            window.get(), [&] { return c.autosaveName; }, [&](const std::string& name) { saved.push_back(name); }};
        EXPECT_TRUE(trigger.schedule(target));
        EXPECT_FALSE(trigger.schedule(target));  // before the first has ended
        // The window goes after scheduling but before events run, so the trigger has to notice on
        // completion that its target no longer exists. One key was removed and a name is set, yet
        // nothing may be saved.
        if (c.windowGone) window.reset();
        ASSERT_TRUE(runEventsUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.removed);
        EXPECT_FALSE(trigger.schedule(target));  // and after
        // Gives a wrongly accepted second run the chance to deliver its events before the counts
        // are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(cleanups, 1);
        EXPECT_TRUE(offMainThread);
        EXPECT_EQ(saved, c.saved);
        EXPECT_TRUE(trigger.hasScheduled());
    }
}

TEST(LegacyWindowFrameCleanupTrigger, ThePrimaryWindowsGeometryIsSavedAgainUnderItsName) {
    // The test environment's own configuration folder ($XDG_CONFIG_HOME).
    SettingsPreferencesStore store;
    const QString file = QString::fromStdString(store.fileOfDomain(kAppPreferencesDomain).string());
    {
        // The inner scope matters: the QSettings destructor writes the keys to the file, so they
        // are there before the cleanup looks for them.
        QSettings legacy(file, QSettings::IniFormat);
        legacy.setValue(QString::fromLatin1(kLegacyKey), QStringLiteral("{{10, 10}, {800, 600}}"));
        legacy.setValue(QStringLiteral("preferences.kept.v1"), 1);
    }
    auto defaults = std::make_shared<QSettings>(file, QSettings::IniFormat);
    QWidget window;
    window.resize(640, 480);
    window.show();
    // The spy is attached before scheduling so that the signal cannot be missed. The process's own
    // trigger runs once, so nothing earlier in this test process may have scheduled it.
    QSignalSpy finished(&LegacyWindowFrameCleanupTrigger::process(), &LegacyWindowFrameCleanupTrigger::finished);
    scheduleLegacyWindowFrameCleanup(window, defaults, "LibraryWindow");
    scheduleLegacyWindowFrameCleanup(window, defaults, "Other");  // the process has scheduled already
    ASSERT_TRUE(runEventsUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    // A fresh object over the same file shows what was stored, including that the unrelated
    // preference survived.
    QSettings reread(file, QSettings::IniFormat);
    EXPECT_FALSE(reread.contains(QString::fromLatin1(kLegacyKey)));
    EXPECT_TRUE(reread.contains(QStringLiteral("preferences.kept.v1")));
    // The saved bytes must equal the window's current geometry, so the window is not moved or
    // resized after the cleanup ends.
    EXPECT_EQ(reread.value(QStringLiteral("LibraryWindow")).toByteArray(), window.saveGeometry());
    EXPECT_FALSE(reread.contains(QStringLiteral("Other")));
}

}  // namespace
}  // namespace tovrin
