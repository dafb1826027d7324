// The settings window of the scene manager tells the state whether it is on
// screen, and each dismissal request the state takes closes it.
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/design/design.h"
#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"
#include "Tovrin/shell/shell_ui/scene_manager.h"

namespace tovrin {
namespace {

class SettingsWindowTest : public test::SettingsUiFixture {};

TEST_F(SettingsWindowTest, PresentationIsReportedAndADismissalRequestClosesTheWindow) {
    AppState& state = makeReadyState();
    HelpTopicSelection topic;
    TovrinFixedAppearanceSource appearance;
    SceneManager scenes(topic, &appearance);
    scenes.setSettingsBuilder([&] { return std::make_unique<SettingsDashboardView>(state, QStringList{"--ui-testing"}); });
    scenes.bindSettingsState(&state);
    EXPECT_FALSE(state.isSettingsPresented());
    state.requestSettingsDismissal();
    EXPECT_EQ(state.settingsDismissRequest(), 0) << "nothing to dismiss";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QPointer<QWidget> window = scenes.openSettings();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(state.isSettingsPresented());
        auto* page = qobject_cast<SettingsDashboardView*>(window.data());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::runEventsUntil([&] { return page->transcriptionPanel()->model() != nullptr; }));
        state.requestSettingsDismissal();
        ASSERT_TRUE(test::runEventsUntil([&] { return window.isNull(); })) << "closed, and gone on close";
        EXPECT_FALSE(state.isSettingsPresented());
    }
}

}  // namespace
}  // namespace tovrin
