/*
 * Checks the browser's value types directly, without the built tool: raw names, titles, equality,
 * hashes, favourite locations and the wording of the move prompt. A global environment redirects
 * HOME and the XDG folders before the first test runs, and the favourites tests read HOME back to
 * work out the paths they expect. Tests that ask for favourites therefore rely on that
 * environment, while the others need no setup.
 */
#include "Tovrin/browser/browser.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unordered_set>

using namespace tovrin;

namespace {

// The favourite lists are built once per process: point HOME at a temporary
// folder before anything asks for them.
class TemporaryHome : public ::testing::Environment {
public:
    // The test framework calls this before the first test of the program. The final 1 replaces
    // values that are already set, and setenv copies its arguments, so the temporary path objects
    // may go at the end of each line.
    void SetUp() override {
        m_home = std::make_unique<test::TempFolder>();
        ::setenv("HOME", m_home->path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home->path() / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home->path() / ".local/share").c_str(), 1);
    }
    // The variables keep pointing at the old path after this, which is harmless only because no
    // test follows.
    void TearDown() override { m_home.reset(); }
    // Reads the variable because a static function cannot reach m_home. Call it only after SetUp,
    // from inside a test.
    static std::filesystem::path home() { return ::getenv("HOME"); }

private:
    std::unique_ptr<test::TempFolder> m_home;
};

// Registration has to happen before the tests are run, so it is done while globals are
// initialised. The framework takes ownership of the object and deletes it; the pointer exists only
// to give the call a place to run.
[[maybe_unused]] auto* const kHome = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

}  // namespace

TEST(MediaKindTraits, TimeBasedStillThumbnailAndRawValues) {
    EXPECT_TRUE(isTimeBased(MediaKind::video));
    EXPECT_TRUE(isTimeBased(MediaKind::audio));
    for (MediaKind kind : {MediaKind::folder, MediaKind::image, MediaKind::document, MediaKind::other})
        EXPECT_FALSE(isTimeBased(kind));
    EXPECT_TRUE(hasStillThumbnail(MediaKind::image));
    EXPECT_TRUE(hasStillThumbnail(MediaKind::document));
    EXPECT_FALSE(hasStillThumbnail(MediaKind::video));
    EXPECT_EQ(mediaKindFromRaw("video"), MediaKind::video);
    // Raw names match by exact case, so "Video" gives no kind at all instead of falling back to
    // one.
    EXPECT_FALSE(mediaKindFromRaw("Video"));
    EXPECT_EQ(paneVisibilityFromRaw<InspectorVisibility>("hidden"), InspectorVisibility::hidden);
    EXPECT_FALSE(paneVisibilityFromRaw<SidebarVisibility>("Shown"));
    // Compares the characters; a plain equality would compare two pointers.
    EXPECT_STREQ(rawValue(TranscriptSidebarVisibility::shown), "shown");
}

TEST(VisualSearchResultSortTest, CasesRawValuesAndTitles) {
    std::vector<std::string> raw;
    // Checks the round trip for each ordering, and collects the names so that their sequence is
    // checked too.
    for (auto sort : allVisualSearchResultSorts()) {
        raw.emplace_back(rawValue(sort));
        EXPECT_EQ(visualSearchResultSortFromRaw(raw.back()), sort);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"similarity", "name", "modifiedDate", "dateAdded", "fileSize",
                                             "mediaKind"}));
    // The escaped bytes are the UTF-8 form of the right arrow.
    EXPECT_EQ(directionTitles(VisualSearchResultSort::name).first, "A \xE2\x86\x92 Z");
    EXPECT_EQ(directionTitles(VisualSearchResultSort::mediaKind).second, "Z \xE2\x86\x92 A");
    EXPECT_EQ(directionTitles(VisualSearchResultSort::fileSize),
              (std::pair<std::string, std::string>{"Largest First", "Smallest First"}));
    EXPECT_FALSE(visualSearchResultSortFromRaw("Name"));
}

// An offset that was never recorded is not the same as one at the top. Negative zero compares
// equal to zero, so a with -0.0 matches b with 0.0.
TEST(BrowserViewportStateTest, AbsentOffsetDiffersFromZero) {
    BrowserViewportState a{"/m", BrowserMode::grid, std::nullopt, "/m/a", std::nullopt};
    BrowserViewportState b = a;
    b.contentOffset = 0.0;
    EXPECT_NE(a, b);
    a.contentOffset = -0.0;
    EXPECT_EQ(a, b);
}

TEST(FavoriteLocationTest, KnownLocationsFollowTemporaryHome) {
    const auto home = TemporaryHome::home();
    const auto& known = FavoriteLocation::knownLocations();
    // Guards the fixed indexes below and the range of three at the end.
    ASSERT_EQ(known.size(), 6u);
    std::vector<std::string> names, icons;
    for (const auto& location : known) {
        names.push_back(location.name);
        icons.push_back(location.iconName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Home", "Desktop", "Downloads", "Pictures", "Movies", "Music"}));
    EXPECT_EQ(icons, (std::vector<std::string>{"house", "macwindow", "arrow.down.circle", "photo.on.rectangle",
                                               "film", "music.note"}));
    EXPECT_EQ(known[0].url, home);
    EXPECT_EQ(known[1].url, home / "Desktop");
    EXPECT_EQ(known[4].url, home / "Videos");  // the XDG videos folder
    // The defaults are the first three known places, Home, Desktop and Downloads, in the same
    // order.
    EXPECT_EQ(FavoriteLocation::defaults(), std::vector<FavoriteLocation>(known.begin(), known.begin() + 3));
}

TEST(FavoriteLocationTest, FromURLTable) {
    const auto home = TemporaryHome::home();
    struct Case {
        std::filesystem::path url;
        std::string name;
        std::string icon;
        std::filesystem::path expectedURL;
    };
    // Paths are tidied before they are compared: Pictures/../Videos under home becomes the known
    // Videos folder and takes its name and icon. A folder that merely happens to be called Movies
    // on another volume keeps its own last component and the plain folder icon. The root has no
    // last component, so its name is "/".
    const std::vector<Case> cases = {
        {home / "Pictures/../Videos", "Movies", "film", home / "Videos"},
        {home.string() + "/", "Home", "house", home},
        {"/media/usb/Movies", "Movies", "folder", "/media/usb/Movies"},
        {"/media/usb/./Clips/", "Clips", "folder", "/media/usb/Clips"},
        {"/", "/", "folder", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto favourite = FavoriteLocation::fromURL(c.url);
        EXPECT_EQ(favourite.name, c.name);
        EXPECT_EQ(favourite.iconName, c.icon);
        EXPECT_EQ(favourite.url, c.expectedURL);
    }
}

TEST(LibraryDestinationTest, EqualityAndHashing) {
    const Uuid watch = *Uuid::parse("6F1C8A52-1B2C-4D3E-9F40-0123456789AB");
    const auto folder = LibraryDestination::directory("/m/Clips");
    EXPECT_NE(folder, LibraryDestination::momentWatch(watch));
    // Destinations compare the path as written: a trailing slash makes a different one.
    EXPECT_NE(LibraryDestination::directory("/m/Clips/"), folder);
    EXPECT_EQ(LibraryDestination::directory("/m/Clips"), folder);
    EXPECT_EQ(LibraryDestination::momentWatch(watch), LibraryDestination::momentWatch(watch));
    // Equal values must hash alike. Different values are not checked for different hashes, because
    // collisions are allowed.
    EXPECT_EQ(hashValue(LibraryDestination::momentWatch(watch)), hashValue(LibraryDestination::momentWatch(watch)));
    EXPECT_EQ(hashValue(folder), hashValue(LibraryDestination::directory("/m/Clips")));
    // Three values go in and two stay, since the second /m/Clips equals the first.
    std::unordered_set<LibraryDestination> set{folder, LibraryDestination::momentWatch(watch),
                                               LibraryDestination::directory("/m/Clips")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(*folder.directoryURL(), "/m/Clips");
    // Asking for the alternative that is not held gives null.
    EXPECT_EQ(folder.momentWatchID(), nullptr);
}

TEST(SidebarLocationTest, HashesFollowEquality) {
    MonitoredDirectoryLocation a{"id", "/m", LibraryDirectoryAvailability::offline};
    MonitoredDirectoryLocation b = a;
    EXPECT_EQ(hashValue(a), hashValue(b));
    // Only the availability changes, which is enough to make the two locations unequal.
    b.availability = LibraryDirectoryAvailability::missing;
    EXPECT_NE(a, b);
    MountedLocation m{"/media/u", "U", "/media/u", true};
    EXPECT_EQ(std::unordered_set<MountedLocation>({m, m}).size(), 1u);
    InspectorFolderIntelligenceCapability row{"transcription", "Transcription", "waveform", true,
                                              LibraryDirectoryAvailability::available,
                                              InspectorCapabilityAction::transcription, true};
    EXPECT_EQ(hashValue(row), hashValue(InspectorFolderIntelligenceCapability(row)));
}

TEST(DirectoryChoosingTest, ConfinedChooserAndMessages) {
    // Always proposes its one fixed folder for a move, here /r/Moved, but gives no answer when
    // there are no files to move or when asked to restore access.
    ConfinedDirectoryChooser chooser{"/r/Moved"};
    EXPECT_EQ(chooser.chooseMoveDestination({"/r/a.mov"}), std::filesystem::path("/r/Moved"));
    EXPECT_FALSE(chooser.chooseMoveDestination({}));
    EXPECT_FALSE(chooser.chooseAccessRestoration(std::filesystem::path("/r")));
    // A single file is named in full, with its extension and inner dots, between curly quotes.
    // Several files are given by count, and the transcript wording turns plural.
    EXPECT_EQ(moveDestinationMessage({"/r/Trip 1.final.mov"}),
              "Choose where to move \xE2\x80\x9CTrip 1.final.mov\xE2\x80\x9D. Its transcript moves with it.");
    EXPECT_EQ(moveDestinationMessage({"/r/a", "/r/b", "/r/c"}),
              "Choose where to move 3 selected files. Their transcripts move with them.");
}
