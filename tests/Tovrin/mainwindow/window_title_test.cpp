// The state's window title and subtitle, which the library window shows.
#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/locations/locations_destination.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(WindowTitleTest, TheFolderNamesTheWindowAndItsParentIsTheSubtitle) {
    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    const std::filesystem::path home = QDir::homePath().toStdString();
    struct Case {
        std::filesystem::path folder;
        std::string title;
        std::optional<std::string> subtitle;
    } cases[] = {
        {home / "Movies" / "Clips", "Clips", "~/Movies"},
        {home / "Movies", "Movies", "~"},
        {"/srv/media/Interviews", "Interviews", "/srv/media"},
        {"/media", "media", "/"},  // directly below the root
        {"/", "/", std::nullopt},
    };
    for (const auto& c : cases) {
        state.locationsDestination().setLibraryDestination(LibraryDestination::directory(c.folder));
        state.locationsDestination().setCurrentFolder(c.folder);
        EXPECT_EQ(state.locationsDestination().windowTitle(), c.title) << c.folder;
        EXPECT_EQ(state.locationsDestination().windowSubtitle(), c.subtitle) << c.folder;
    }
    // A Moment Watch without a live state: no subtitle, the folder's name stays.
    state.locationsDestination().setCurrentFolder(home / "Movies");
    state.locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    EXPECT_EQ(state.locationsDestination().windowTitle(), "Movies");
    EXPECT_EQ(state.locationsDestination().windowSubtitle(), std::nullopt);
}

}  // namespace
}  // namespace tovrin
