// The launch milestones: opened once, each ended at most once, nothing
// before they are begun; and the scene table.
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/shell/app_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tovrin {
namespace {

using Milestone = LaunchMilestones::Milestone;

struct MilestonesTest : ::testing::Test {
    std::shared_ptr<MemoryTraceSink> sink = std::make_shared<MemoryTraceSink>();
    Signposter signposter{"com.tovrin.mac", "LaunchPerformance", sink};
    LaunchMilestones milestones{signposter};

    int count(char phase, const std::string& name) const {
        const auto events = sink->events();
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const TraceEvent& e) { return e.phase == phase && e.name == name; }));
    }
};

TEST_F(MilestonesTest, EndedBeforeBeginDoesNothing) {
    milestones.end(Milestone::firstFrame);
    EXPECT_TRUE(sink->events().empty());
    EXPECT_FALSE(milestones.hasBegun());
    ASSERT_TRUE(milestones.begin());
    EXPECT_TRUE(milestones.isOpen(Milestone::firstFrame)) << "an early end does not use up the milestone";
}

TEST_F(MilestonesTest, BegunTwiceOpensOnceInOrder) {
    ASSERT_TRUE(milestones.begin());
    EXPECT_FALSE(milestones.begin());
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].phase, 'b');
        EXPECT_EQ(events[i].name, LaunchMilestones::kNames[i]);
        EXPECT_EQ(events[i].category, "LaunchPerformance");
    }
}

TEST_F(MilestonesTest, EndedTwiceEndsOnce) {
    milestones.begin();
    milestones.end(Milestone::firstFrame);  // two library windows
    milestones.end(Milestone::firstFrame);
    EXPECT_EQ(count('e', "LaunchFirstFrame"), 1);
    EXPECT_FALSE(milestones.isOpen(Milestone::firstFrame));
    milestones.end(Milestone::firstContent);
    EXPECT_TRUE(milestones.isOpen(Milestone::systemOpenViewer)) << "a plain launch leaves the viewer's milestone open";
    for (const auto& e : sink->events()) EXPECT_TRUE(e.message.empty()) << e.name << ": " << e.message;
}

TEST(AppScenes, TableOfTheFourWindows) {
    const auto scenes = AppScenes::table({});
    ASSERT_EQ(scenes.size(), 4u);
    const AppScene& library = scenes[0];
    EXPECT_EQ(library.identifier, "tovrin-library");
    EXPECT_EQ(library.defaultSize, (AppSceneSize{1440, 900}));
    EXPECT_EQ(library.minimumContentSize, (AppSceneSize{720, 420}));
    EXPECT_TRUE(library.presentedAtLaunch);
    EXPECT_EQ(library.restorationKey(), "SceneGeometry/tovrin-library");
    EXPECT_EQ(library.commands.size(), 9u);
    EXPECT_EQ(library.commands.front(), AppCommandGroup::file);
    EXPECT_EQ(library.commands[3], AppCommandGroup::appInfo);
    EXPECT_EQ(scenes[1].identifier, "quick-viewer");
    EXPECT_EQ(scenes[1].title, "Quick Viewer");
    EXPECT_TRUE(scenes[1].onePerRequest);
    EXPECT_EQ(scenes[1].restorationKey(), "");
    EXPECT_EQ(scenes[1].commands, std::vector<AppCommandGroup>{AppCommandGroup::search});
    EXPECT_EQ(scenes[2].kind, AppSceneKind::settings);
    EXPECT_EQ(scenes[3].identifier, "tovrin-help");
    EXPECT_EQ(scenes[3].title, "Tovrin Help");
    EXPECT_EQ(scenes[3].defaultSize, (AppSceneSize{760, 600}));
    EXPECT_FALSE(scenes[3].presentedAtLaunch);

    const AppScene automation = AppScenes::scene(AppSceneKind::library, {.usesUITestWindowGeometry = true});
    EXPECT_EQ(automation.identifier, "tovrin-automation-library");
    EXPECT_EQ(automation.restorationKey(), "") << "never restored in automation";

    const AppScene failed = AppScenes::scene(AppSceneKind::library, {.hasStartupFailure = true});
    EXPECT_TRUE(failed.commands.empty()) << "no commands after a failed start";
    EXPECT_EQ(primarySceneRoot(true), PrimarySceneRoot::recoveryView);
    EXPECT_EQ(primarySceneRoot(false), PrimarySceneRoot::primaryContent);
}

}  // namespace
}  // namespace tovrin
