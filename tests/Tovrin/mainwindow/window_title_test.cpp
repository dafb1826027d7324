// The state's window title and subtitle, which the library window shows.
#include "Tovrin/appstate/locations/locations_state.h"
#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"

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
        state.locations().setLibraryDestination(LibraryDestination::directory(c.folder));
        state.locations().setCurrentFolder(c.folder);
        EXPECT_EQ(state.locations().windowTitle(), c.title) << c.folder;
        EXPECT_EQ(state.locations().windowSubtitle(), c.subtitle) << c.folder;
    }
    // A Moment Watch without a live state: no subtitle, the folder's name stays.
    state.locations().setCurrentFolder(home / "Movies");
    state.locations().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    EXPECT_EQ(state.locations().windowTitle(), "Movies");
    EXPECT_EQ(state.locations().windowSubtitle(), std::nullopt);
}

}  // namespace
}  // namespace tovrin
