// The state's places and navigation over a temporary folder tree: recents
// and the menu copy, favourites, the forgetting of a folder, the launch's
// restoration with its fallbacks, volume events, the file manager's refusals
// and the help links.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/desktop/desktop_values.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/fileops/fileops.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/held_listing_catalog.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using URL = AppState::URL;

// The folder catalogue, with one folder it may not read (as EACCES would
// refuse it to a user without the permission; the tests may run as root).
class RefusingCatalog final : public FileCataloging {
public:
    // The refused path is kept as given and later compared as a path, so it must be spelled the
    // way the state asks for it; another spelling of the same folder would be listed normally.
    RefusingCatalog(std::shared_ptr<FileCataloging> catalog, fs::path refused)
        : m_catalog(std::move(catalog)), m_refused(std::move(refused)) {}
    std::future<FolderSnapshot> listFolder(const fs::path& folder) override {
        if (folder != m_refused) return m_catalog->listFolder(folder);
        // The refusal travels inside the future, so the call itself does not throw and the caller
        // meets the system_error at get(). The exception is set before the promise goes out of
        // scope, so the future holds EACCES and not a broken promise.
        std::promise<FolderSnapshot> refusal;
        refusal.set_exception(std::make_exception_ptr(std::system_error(EACCES, std::generic_category(), "opendir")));
        return refusal.get_future();
    }
    // Snapshots are passed on even for the refused folder; the refusal covers listFolder alone.
    std::future<LiveFolderSnapshot> folderSnapshot(const fs::path& folder) override {
        return m_catalog->folderSnapshot(folder);
    }
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop) override {
        return m_catalog->enrichMetadata(std::move(item), stop);
    }

private:
    std::shared_ptr<FileCataloging> m_catalog;
    fs::path m_refused;
};

// The state over the landed services, with its home folder, removable-media
// root and mount table in the case's temporary folder.
class LocationsTest : public ::testing::Test {
protected:
    // HOME is read into the member before the body replaces it. The body runs once the members are
    // built, so m_folder already exists here, and a state made later by makeState finds the
    // temporary home in the environment.
    LocationsTest() : m_savedHome(qgetenv("HOME")) {
        fs::create_directories(home());
        qputenv("HOME", home().string().c_str());
        // The root volume is in the mount table from the start, so a path outside the
        // removable-media root still lies on a mounted volume.
        m_volumes->mount("/", false);
    }
    ~LocationsTest() override { qputenv("HOME", m_savedHome); }

    fs::path home() const { return m_folder / "home"; }
    fs::path mediaRoot() const { return m_folder / "root"; }
    // Creates the folder as well as naming it. An existing folder is accepted and missing parents
    // are made, so "Clips/Inner" works with or without "Clips" there. A case that needs a missing
    // path writes m_folder / name instead.
    fs::path folder(const std::string& name) const {
        fs::create_directories(m_folder / name);
        return m_folder / name;
    }

    // Fills the inputs and builds the state from them, so a case must set its stored defaults,
    // catalogue or chooser before calling this. Favourites are appended to the inputs, so a second
    // call keeps those of the first. The reference holds until m_state is reset or replaced.
    AppState& makeState(const std::vector<fs::path>& favorites = {},
                        AppRuntimeMode mode = AppRuntimeMode::production) {
        for (const auto& favorite : favorites) m_services.inputs.favorites.push_back(FavoriteLocation::fromURL(favorite));
        // The table is shared with the fixture, so a case can mount and unmount volumes after the
        // state is made.
        m_services.inputs.volumeFacts = m_volumes;
        m_services.inputs.removableMediaRoot = mediaRoot();
        m_services.inputs.runtimeMode = mode;
        // The second address is a file on purpose: it lets a case show that a link which is no web
        // page is refused.
        m_services.inputs.webPages = {"https://tovrin.example/support", "file:///etc/passwd"};
        // Records the address and reports success without starting a browser, so m_openedPages
        // tells exactly what would have been opened.
        m_services.inputs.webPageOpener = [this](const QUrl& url) {
            m_openedPages.push_back(url);
            return true;
        };
        m_state = m_services.makeState();
        return *m_state;
    }

    // Waits while the event loop runs, so work queued to this thread can complete; a plain
    // blocking wait would hold that work up. A timeout is noted as a test failure, and the future
    // is still returned for the caller to read.
    template <typename T>
    static QFuture<T> finished(QFuture<T> future) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        return future;
    }
    // Reads the stored preference and not the state's memory, so a case can check that the two
    // agree.
    std::optional<std::string> stored(const char* key) const { return storedString(*m_services.defaults, key); }
    // How many failures with the code were reported.
    static int reported(const test::LogCapture& log, const std::string& code) {
        int count = 0;
        // A find result of 0 means the line begins with the text, so a code quoted further along a
        // line is not counted. The comparison yields 0 or 1, which is added to the count.
        for (const auto& record : log.records()) count += record.line.find("Failure code=" + code) == 0;
        return count;
    }

    // Declared first because the home folder, the media root and the services are all made from
    // its path. Members end in reverse order, so the folder tree also outlives the services and
    // the state.
    test::TempFolder m_folder;
    QByteArray m_savedHome;
    std::shared_ptr<test::SwitchableVolumes> m_volumes = std::make_shared<test::SwitchableVolumes>();
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    // Declared after the services so that the state ends before them.
    std::unique_ptr<AppState> m_state;
    std::vector<QUrl> m_openedPages;
};

// ---- Recents and the menu copy

TEST(AppStateRecents, OperationSequencesKeepTheOrderTheBoundAndTheMenuCopy) {
    // Steps: "note P", "begin", "end", "clear"; "stored" is the key before the state is made.
    struct Case {
        const char* name;
        // An empty list means that the key is not written at all, which is how a first start
        // looks.
        std::vector<std::string> stored;
        std::vector<std::string> steps;
        std::vector<std::string> recents;
        // What the menu shows. It follows the recents except while menu tracking is open, when it
        // keeps the list it had at the first begin.
        std::vector<std::string> menu;
        // The begins still open after the last step: begin, begin, end leaves 1.
        std::int64_t depth;
    };
    std::vector<std::string> twelve, newestTen;
    // The paths need not exist on disk, since noting a recent does not look for them. The loop
    // gives /r/0 to /r/11, and the next one lists the ten newest from /r/11 down to /r/2.
    for (int i = 0; i < 12; ++i) twelve.push_back("/r/" + std::to_string(i));
    for (int i = 11; i >= 2; --i) newestTen.push_back("/r/" + std::to_string(i));
    std::vector<std::string> storedTwelve = twelve;
    std::vector<std::string> cutAtNote{"/new"};
    // The new path plus the first nine stored ones, /r/0 to /r/8, makes ten; /r/9 to /r/11 fall
    // off the end.
    cutAtNote.insert(cutAtNote.end(), twelve.begin(), twelve.begin() + 9);
    std::vector<std::string> notes;
    for (const auto& path : twelve) notes.push_back("note " + path);
    // In the nested row the depth goes 1, 2, 1. The recents take /b and then /c at once, while the
    // menu stays at /a because one begin is still open. The row after it closes both, and the menu
    // then takes over /b and /a.
    const std::vector<Case> cases{
        {"newest first, a repeat moves up", {}, {"note /a", "note /b", "note /a"}, {"/a", "/b"}, {"/a", "/b"}, 0},
        {"text equality: a trailing slash is another entry", {}, {"note /a/b", "note /a/b/"}, {"/a/b/", "/a/b"},
         {"/a/b/", "/a/b"}, 0},
        {"at most ten", {}, notes, newestTen, newestTen, 0},
        {"a longer stored list restores whole", storedTwelve, {}, twelve, twelve, 0},
        {"and is cut at the next note", storedTwelve, {"note /new"}, cutAtNote, cutAtNote, 0},
        {"relative stored paths drop", {"/a", "b", "/c"}, {}, {"/a", "/c"}, {"/a", "/c"}, 0},
        {"nested tracking holds the copy", {"/a"}, {"begin", "note /b", "begin", "note /c", "end"}, {"/c", "/b", "/a"},
         {"/a"}, 1},
        {"the last end brings it up to date", {"/a"}, {"begin", "note /b", "begin", "end", "end"}, {"/b", "/a"},
         {"/b", "/a"}, 0},
        {"an end below zero stays at zero", {}, {"end", "end", "note /a"}, {"/a"}, {"/a"}, 0},
        {"clear while tracking", {"/a"}, {"begin", "clear"}, {}, {"/a"}, 1},
        {"clear", {"/a", "/b"}, {"clear"}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own folder and services, so no stored list or open tracking carries
        // over from the row before.
        test::TempFolder folder;
        test::AppStateServices services{folder / "support", folder / "config",
                                        {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
        if (!c.stored.empty()) {
            QStringList list;
            for (const auto& path : c.stored) list << QString::fromStdString(path);
            // Written before the state is made, because the recents are restored while it is being
            // constructed; the rows without steps make no further call.
            services.defaults->setValue(kRecentLocationPathsKey, list);
        }
        AppState state(services.inputs);
        // A step that matches none of the four words is passed over silently, so a misspelt step
        // would show up as a wrong result and not as an error.
        for (const std::string& step : c.steps) {
            if (step.starts_with("note "))
                state.locationsPlaces().noteRecentLocation(step.substr(5));
            else if (step == "begin")
                state.locationsPlaces().beginMenuTracking();
            else if (step == "end")
                state.locationsPlaces().endMenuTracking();
            else if (step == "clear")
                state.locationsPlaces().clearRecentLocations();
        }
        // Turns the paths into text so that they compare with the rows letter by letter, a
        // trailing slash included.
        const auto strings = [](const std::vector<URL>& urls) {
            std::vector<std::string> out;
            for (const URL& url : urls) out.push_back(url.string());
            return out;
        };
        EXPECT_EQ(strings(state.locationsPlaces().recentLocations()), c.recents);
        EXPECT_EQ(strings(state.locationsPlaces().commandRecentLocations()), c.menu);
        EXPECT_EQ(state.locations().menuTrackingDepth(), c.depth);
        // The key holds the list; clearing removes it.
        const auto key = storedStringArray(*services.defaults, kRecentLocationPathsKey);
        if (c.steps.empty()) {
            // Restoring does not write back. In the row with the relative path the key still holds
            // /a, b and /c, while the state lists just /a and /c.
            EXPECT_EQ(key, c.stored);
        } else if (std::find(c.steps.begin(), c.steps.end(), "clear") != c.steps.end()) {
            // Clearing must leave no key, which differs from a key with an empty list. This holds
            // even when the clear comes during menu tracking.
            EXPECT_FALSE(key.has_value());
        } else {
            // The key follows the recents and not the menu copy: in the nested row it already
            // holds /c, /b and /a while the menu still shows /a.
            EXPECT_EQ(key, c.recents);
        }
    }
}

TEST_F(LocationsTest, PruningDropsOnlyTheRecentsThatAreGone) {
    AppState& state = makeState();
    const fs::path kept = folder("Kept"), gone = folder("Gone");
    const fs::path file = m_folder / "clip.mov";
    std::ofstream(file) << "x";
    // The newest goes first, so the order before pruning is file, Gone, Kept. Taking out the
    // middle one shows that the rest keep their order.
    for (const auto& path : {kept, gone, file}) state.locationsPlaces().noteRecentLocation(path);
    fs::remove(gone);
    finished(state.locationsPlaces().pruneRecentLocations());
    // The clip is a plain file and stays: pruning asks whether the path exists, not whether it is
    // a folder.
    EXPECT_EQ(state.locationsPlaces().recentLocations(), (std::vector<URL>{file, kept}));
    // No menu tracking is open, so the menu copy is brought up to date together with the pruned
    // list.
    EXPECT_EQ(state.locationsPlaces().commandRecentLocations(), state.locationsPlaces().recentLocations());
    EXPECT_EQ(storedStringArray(*m_services.defaults, kRecentLocationPathsKey),
              (std::vector<std::string>{file.string(), kept.string()}));
}

// ---- Favourites

TEST_F(LocationsTest, FavouritesAreOneByTheirResolvedPath) {
    const fs::path clips = folder("Clips");
    fs::create_directory_symlink(clips, m_folder / "link");
    AppState& state = makeState();
    // Starts from an empty list, so that the size of one checked below counts just what this case
    // adds.
    state.locationsPlaces().setFavorites({});
    state.locationsPlaces().addFavorite(clips);
    EXPECT_TRUE(state.locationsPlaces().isFavorite(m_folder / "link"));
    state.locationsPlaces().addFavorite(m_folder / "link");  // the same folder: no second one
    ASSERT_EQ(state.locationsPlaces().favorites().size(), 1u);
    // The favourite keeps the path it was first added with; adding it again through the link does
    // not change it.
    EXPECT_EQ(state.locationsPlaces().favorites()[0].url, clips);
    EXPECT_EQ(storedStringArray(*m_services.defaults, kFavoriteLocationPathsKey),
              std::vector<std::string>{clips.string()});

    // A missing favourite is unavailable; removing it through the link ends both.
    fs::rename(clips, m_folder / "Moved");
    // With the folder renamed, the link points at nothing too. The missing favourite is reported
    // under its own stored path.
    finished(state.locationsPlaces().refreshUnavailableFavorites());
    EXPECT_EQ(state.locationsPlaces().unavailableFavoritePaths(), std::set<std::string>{clips.string()});
    // The folder must be back before the removal, since the link is matched by the folder it
    // resolves to.
    fs::rename(m_folder / "Moved", clips);
    state.locationsPlaces().removeFavorite(m_folder / "link");
    EXPECT_TRUE(state.locationsPlaces().favorites().empty());
    EXPECT_TRUE(state.locationsPlaces().unavailableFavoritePaths().empty());
    // Removing the last favourite leaves the key with an empty list, unlike clearing the recents,
    // which takes the key away.
    EXPECT_EQ(storedStringArray(*m_services.defaults, kFavoriteLocationPathsKey), std::vector<std::string>{});
}

TEST_F(LocationsTest, MovingFavouritesTakesTheDestinationLessTheOffsetsBelowIt) {
    // The folders have one-letter names so that the favourites' names, joined in order, spell the
    // result to compare.
    const std::vector<fs::path> abcd{folder("A"), folder("B"), folder("C"), folder("D")};
    struct Case {
        std::set<std::size_t> offsets;
        // An insertion place counted in the list as it was before the move, so 4 means behind the
        // last of four.
        std::size_t destination;
        std::string order;
    };
    // Moving {0, 2} to 4 lifts out A and C, leaving BD. Both offsets lie below 4, so the place
    // becomes 4 - 2 = 2, and the result is BDAC. In {1, 9} to 9 the offset 9 names no favourite
    // and is ignored, and the place beyond the end counts as the end, which gives ACDB.
    const std::vector<Case> cases{
        {{0}, 2, "BACD"},   {{0, 2}, 4, "BDAC"}, {{3}, 0, "DABC"}, {{1, 2}, 1, "ABCD"}, {{0, 1}, 3, "CABD"},
        {{1, 9}, 9, "ACDB"}, {{}, 1, "ABCD"},    {{2}, 2, "ABCD"},
    };
    AppState& state = makeState();
    for (const Case& c : cases) {
        std::vector<FavoriteLocation> favorites;
        for (const auto& path : abcd) favorites.push_back(FavoriteLocation::fromURL(path));
        // The rows share one state, so each begins by setting the order back to ABCD.
        state.locationsPlaces().setFavorites(favorites);
        state.locationsPlaces().moveFavorites(c.offsets, c.destination);
        std::string order;
        for (const FavoriteLocation& favorite : state.locationsPlaces().favorites()) order += favorite.name;
        EXPECT_EQ(order, c.order) << c.destination;
        const auto saved = storedStringArray(*m_services.defaults, kFavoriteLocationPathsKey);
        // The key must be there even for the rows that move nothing, since the stored list is read
        // through the optional next.
        ASSERT_TRUE(saved.has_value());
        std::string savedOrder;
        for (const auto& path : *saved) savedOrder += fs::path(path).filename().string();
        EXPECT_EQ(savedOrder, c.order);
    }
}

TEST_F(LocationsTest, MountedVolumesAreTheVisibleDirectoriesSortedByName) {
    // The names differ in case and in the length of their number. Compared letter by letter
    // without regard to case, "usb 10" would come first because 1 sorts before 9; the expected
    // order reads the digits as a number.
    const fs::path usb = folder("root/media/ann/usb 10"), usb2 = folder("root/media/ann/USB 9");
    m_volumes->mount(usb, true);
    m_volumes->mount(usb2, true);
    // These two system mounts are in the table but must not be listed, which leaves the root and
    // the two drives as the three results.
    m_volumes->mount("/boot/efi", false);
    m_volumes->mount("/run/user/1000", false);
    m_volumes->mount(m_folder / "clip.mov", false);  // no directory
    // The file is there by the time of the listing, so it is left out for not being a directory
    // and not for being missing.
    std::ofstream(m_folder / "clip.mov") << "x";
    const auto listed = LocationsState::listMountedLocations(*m_volumes, FileNameCollator());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (MountedLocation{"/", "/", "/", false}));
    EXPECT_EQ(listed[1].name, "USB 9");
    EXPECT_EQ(listed[2], (MountedLocation{usb, "usb 10", usb, true}));
}

// ---- A forgotten folder

TEST_F(LocationsTest, AForgottenFolderLeavesRecentsCurrentFolderAndRestorationButNotItsSibling) {
    // "Clips2" begins with the same text as "Clips" but does not lie inside it. A bare text prefix
    // would wrongly take the sibling along.
    const fs::path clips = folder("Clips"), inner = folder("Clips/Inner"), sibling = folder("Clips2");
    const fs::path elsewhere = folder("Elsewhere");
    // The first favourite lies inside the folder to be forgotten, so the fallback has to pass over
    // it and take the second.
    AppState& state = makeState({inner, elsewhere});
    for (const auto& path : {sibling, inner, clips}) state.locationsPlaces().noteRecentLocation(path);
    state.locationsDestination().recordUnavailableRestoration(inner);
    // The current folder must be inside the forgotten one; otherwise the call below would have no
    // reason to move away from it.
    ASSERT_EQ(finished(state.browserListing().loadFolder(inner)).result(), FolderLoadOutcome::loaded);

    // The parent is forgotten, and the effects reach the inner folder too: its recent, its record
    // and its place as the current folder. The checks below wait on no future, so all of this is
    // done when the call returns.
    state.locationsPlaces().removeFolderPresentation(clips.string());
    EXPECT_EQ(state.locationsPlaces().recentLocations(), std::vector<URL>{sibling});
    EXPECT_EQ(state.locationsPlaces().commandRecentLocations(), std::vector<URL>{sibling});
    EXPECT_FALSE(state.locationsDestination().unavailableRestorationURL().has_value());
    EXPECT_FALSE(stored(kUnavailableRestorationPathKey).has_value());
    // The first favourite outside the forgotten folder takes the current one's place.
    EXPECT_EQ(state.locationsDestination().currentFolder(), elsewhere);
    EXPECT_EQ(stored(kCurrentFolderPathKey), elsewhere.string());

    // With no favourite outside it, the home folder.
    ASSERT_EQ(finished(state.browserListing().loadFolder(sibling)).result(), FolderLoadOutcome::loaded);
    // Empties the favourites first, so that forgetting the sibling has to fall back on the home
    // folder.
    state.locationsPlaces().setFavorites({});
    state.locationsPlaces().removeFolderPresentation(sibling.string());
    EXPECT_EQ(state.locationsDestination().currentFolder(), home());
    EXPECT_TRUE(state.locationsPlaces().recentLocations().empty());
}

// ---- The launch's restoration

TEST_F(LocationsTest, TheLaunchRestorationFallsBackByTheFoldersFailureAndItsVolume) {
    // (what the folder is, whether its drive is plugged in) -> what is shown, the record, the notice.
    enum class Folder { present, deleted, notAFolder, unreadable, package, onDrive };
    struct Case {
        const char* name;
        Folder kind;
        // Read for the onDrive rows alone; for the other kinds it has no effect.
        bool drivePresent;
        const char* shown;  // "folder", "home", "favorite"
        // Whether the folder is remembered as an unavailable restoration, both in the state and
        // under its stored key.
        bool recorded;
        const char* noticeCode;  // none: no notice
        // Whether the browser itself shows the package failure, as opposed to a notice on the
        // desktop state.
        bool packageShown = false;
        const char* noticeText = nullptr;  // how the notice begins; none: not checked
    };
    // A folder that is simply gone is told as removed or renamed, never with
    // the reconnect advice of an absent drive.
    const char* gone = "\u201CLast\u201D no longer exists. It may have been removed or renamed.";
    // A folder that fails on a mounted volume leads to the home folder with a notice. A folder
    // whose drive is absent leads to the first favourite that can be shown, with a record and no
    // notice, since it may come back.
    const std::vector<Case> cases{
        {"loaded", Folder::present, true, "folder", false, nullptr},
        {"deleted", Folder::deleted, true, "home", false, "TVR-FIL-0001", false, gone},
        {"not a folder", Folder::notAFolder, true, "home", false, "TVR-FIL-0001"},
        {"unreadable", Folder::unreadable, true, "home", false, "TVR-FIL-0002", false, "Linux denied Tovrin access to"},
        {"a package stays on screen", Folder::package, true, "none", false, nullptr, true},
        {"deleted on a mounted drive", Folder::onDrive, true, "home", false, "TVR-FIL-0001", false,
         "\u201CClips\u201D no longer exists. It may have been removed or renamed."},
        {"on a drive that is gone", Folder::onDrive, false, "favorite", true, nullptr},
    };
    // The drive lies in the fixture's tree and is shared by the rows, unlike the scratch folder
    // that each row makes for itself.
    const fs::path drive = mediaRoot() / "media" / "ann" / "USB";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder scratch;
        const fs::path base = scratch.path();
        fs::path last = base / "Last";
        switch (c.kind) {
        case Folder::present: fs::create_directories(last); break;
        case Folder::deleted: break;
        case Folder::notAFolder: std::ofstream(last) << "x"; break;
        // The folder is real and readable on disk; the refusal comes from the catalogue put in
        // further down.
        case Folder::unreadable: fs::create_directories(last); break;
        case Folder::package:
            // An ordinary directory on disk, taken for a package by its name.
            last = base / "Old.photoslibrary";
            fs::create_directories(last);
            break;
        // "Clips" is not created in either drive row, so the folder is missing in both and the
        // mount decides the outcome.
        case Folder::onDrive: last = drive / "Clips"; break;
        }
        // Takes away the mount of an earlier row. The drive's directory stays on disk after the
        // row that mounted it, so the last row differs from it in the mount table alone.
        m_volumes->unmount(drive);
        if (c.drivePresent && c.kind == Folder::onDrive) {
            fs::create_directories(drive);
            m_volumes->mount(drive, true);
        }
        const fs::path favorite = base / "Favorite";
        fs::create_directories(favorite);
        test::TempFolder config;
        test::AppStateServices services{scratch / "support", config.path(),
                                        {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
        services.defaults->setValue(kCurrentFolderPathKey, QString::fromStdString(last.string()));
        // A favourite that is gone is passed over.
        services.inputs.favorites = {FavoriteLocation::fromURL(base / "Gone"), FavoriteLocation::fromURL(favorite)};
        services.inputs.volumeFacts = m_volumes;
        services.inputs.removableMediaRoot = mediaRoot();
        // Must come before the state is made. The refusing catalogue wraps the usual one, so the
        // home folder and the favourites still list normally.
        if (c.kind == Folder::unreadable)
            services.inputs.fileCatalogService = std::make_shared<RefusingCatalog>(services.fileCatalog, last);
        AppState state(services.inputs);
        // The stored folder counts as the current one before anything is loaded, so the fallback
        // below is seen as a change away from it.
        ASSERT_EQ(state.locationsDestination().currentFolder(), last);

        // Opened after the state is made, so the counts below cover the restoration and not the
        // construction.
        test::LogCapture log;
        // Passes the generation as it stands now, because a launch with an older one would load
        // nothing.
        finished(state.restoreCurrentFolderAtLaunch(state.browserViewing().externalOpenGeneration()));
        // The initial presentation has to end whichever way the restoration went, fallbacks
        // included.
        EXPECT_FALSE(state.locationsDestination().isInitialPresentationPending());
        const std::map<std::string, URL> shown{{"folder", last}, {"home", home()}, {"favorite", favorite}, {"none", "/"}};
        // The package row makes no claim about the current folder; its result is the failure
        // checked at the end. The "/" entry in the map is therefore not looked up.
        if (std::string(c.shown) != "none") {
            EXPECT_EQ(state.locationsDestination().currentFolder(), shown.at(c.shown));
        }
        EXPECT_EQ(state.locationsDestination().unavailableRestorationURL().has_value(), c.recorded);
        EXPECT_EQ(storedString(*services.defaults, kUnavailableRestorationPathKey).has_value(), c.recorded);
        if (c.recorded) { EXPECT_EQ(*state.locationsDestination().unavailableRestorationURL(), last); }
        if (c.noticeCode) {
            ASSERT_TRUE(state.desktop().lastErrorMessage().has_value());
            EXPECT_NE(state.desktop().lastErrorMessage()->find(std::string("Code: ") + c.noticeCode), std::string::npos)
                << *state.desktop().lastErrorMessage();
            const std::string& notice = *state.desktop().lastErrorMessage();
            EXPECT_EQ(notice.find("Reconnect"), std::string::npos) << notice;
            if (c.noticeText) {
                EXPECT_TRUE(notice.starts_with(c.noticeText)) << notice;
            }
            EXPECT_EQ(reported(log, c.noticeCode), 1);
            // The home folder loaded cleanly; the folder's failure is only the notice.
            EXPECT_FALSE(state.browserListing().folderLoadFailure().has_value());
        } else {
            EXPECT_FALSE(state.desktop().lastErrorMessage().has_value()) << *state.desktop().lastErrorMessage();
            EXPECT_EQ(reported(log, "TVR-FIL-0001") + reported(log, "TVR-FIL-0002"), 0);
        }
        // True for the package row alone: a fallback has replaced the failed folder in the other
        // rows, so no failure may remain in the browser.
        EXPECT_EQ(state.browserListing().folderLoadFailure().has_value(), c.packageShown);
        if (c.packageShown) {
            EXPECT_EQ(state.browserListing().folderLoadFailure()->kind, FolderLoadFailureKind::unsupportedPackage);
            EXPECT_EQ(state.browserListing().folderLoadFailure()->underlyingDescription,
                      "File packages are not browsable folders.");
        }
    }
}

TEST_F(LocationsTest, AnAbsentDrivesFolderReturnsWithTheDriveAndAnotherFolderEndsTheRecord) {
    const fs::path drive = mediaRoot() / "media" / "ann" / "USB";
    const fs::path last = drive / "Clips";
    const fs::path favorite = folder("Favorite"), other = folder("Other");
    // Neither the drive nor its mount exists yet, so the launch has to take the favourite and
    // record the folder.
    m_services.defaults->setValue(kCurrentFolderPathKey, QString::fromStdString(last.string()));
    AppState& state = makeState({favorite});
    finished(state.restoreCurrentFolderAtLaunch(state.browserViewing().externalOpenGeneration()));
    ASSERT_EQ(state.locationsDestination().currentFolder(), favorite);
    ASSERT_EQ(stored(kUnavailableRestorationPathKey), last.string());

    // An unmount elsewhere, or a mount while a viewer is shown, changes nothing.
    finished(state.locationsNavigation().handleVolumeChange(DeviceEnvironmentEvent::volumeUnmounted({})));
    EXPECT_EQ(state.locationsDestination().currentFolder(), favorite);
    // The folder and its mount are both in place before the event is sent, so the shown viewer is
    // the one thing left that can hold the return back.
    fs::create_directories(last);
    m_volumes->mount(drive, true);
    state.browserPresentation().setViewerMode(ViewerMode::video);
    finished(state.locationsNavigation().handleVolumeChange(DeviceEnvironmentEvent::volumeMounted({})));
    EXPECT_EQ(state.locationsDestination().currentFolder(), favorite);

    // Back in the browser the drive's arrival brings the folder back and ends the record.
    state.browserPresentation().setViewerMode(ViewerMode::browser);
    // The same event as before, sent again: an arrival passed over during viewing is not caught up
    // by the change of mode itself here, but by the next volume event.
    finished(state.locationsNavigation().handleVolumeChange(DeviceEnvironmentEvent::volumeMounted({})));
    EXPECT_EQ(state.locationsDestination().currentFolder(), last);
    EXPECT_FALSE(state.locationsDestination().unavailableRestorationURL().has_value());
    EXPECT_FALSE(stored(kUnavailableRestorationPathKey).has_value());

    // Recorded again, the user opening another folder ends it too.
    state.locationsDestination().recordUnavailableRestoration(last);
    finished(
        state.locationsNavigation().navigateToLocation(QUrl::fromLocalFile(QString::fromStdString(other.string()))));
    EXPECT_EQ(state.locationsDestination().currentFolder(), other);
    EXPECT_FALSE(stored(kUnavailableRestorationPathKey).has_value());
    // Only the user's own navigation enters the recents. Neither the favourite shown at launch nor
    // the folder that came back with its drive is among them.
    EXPECT_EQ(state.locationsPlaces().recentLocations(), std::vector<URL>{other});

    // The drive pulled while its folder is shown: the folder's failure shows.
    ASSERT_EQ(finished(state.browserListing().loadFolder(last)).result(), FolderLoadOutcome::loaded);
    // The files and the mount go before the event is sent, since handling it has to find the
    // folder already gone.
    fs::remove_all(drive);
    m_volumes->unmount(drive);
    finished(state.locationsNavigation().handleVolumeChange(DeviceEnvironmentEvent::volumeUnmounted({})));
    ASSERT_TRUE(state.browserListing().folderLoadFailure().has_value());
    EXPECT_EQ(state.browserListing().folderLoadFailure()->kind, FolderLoadFailureKind::unavailable);
}

TEST_F(LocationsTest, AnExternalOpenDuringTheRestorationEndsTheWalk) {
    // The folder is on an absent drive, so without the interruption the launch would go on to the
    // favourite and make a record, as in the case above.
    const fs::path last = mediaRoot() / "media" / "ann" / "USB" / "Clips";
    const fs::path favorite = folder("Favorite");
    m_services.defaults->setValue(kCurrentFolderPathKey, QString::fromStdString(last.string()));
    AppState& state = makeState({favorite});
    // The external open arrives while the last folder loads.
    QObject::connect(&state.browser(), &ObservableObject::changed, &state, [&](PropertyId id) {
        if (id == BrowserProperty::pendingFolderURL && state.browserListing().pendingFolderURL() == last)
            state.browserViewing().cancelExternalOpen();
    });
    // Taken before the launch, so the cancelling above happens after this number was handed out
    // and makes it stale midway.
    const std::int64_t generation = state.browserViewing().externalOpenGeneration();
    finished(state.restoreCurrentFolderAtLaunch(generation));
    // The claim is just that the walk stopped before the favourite; the next line shows that it
    // also stopped before making a record.
    EXPECT_NE(state.locationsDestination().currentFolder(), favorite);
    EXPECT_FALSE(stored(kUnavailableRestorationPathKey).has_value());
    EXPECT_FALSE(state.locationsDestination().isInitialPresentationPending());

    // A launch whose generation is stale loads nothing.
    const std::int64_t before = state.browserViewing().externalOpenGeneration();
    // A load raises the generation by one, so an unchanged number afterwards proves that none was
    // started.
    finished(state.restoreCurrentFolderAtLaunch(before - 1));
    EXPECT_EQ(state.browserViewing().externalOpenGeneration(), before);
}

TEST_F(LocationsTest, EachLoadCancelsTheExternalOpenOnceAndANewerLoadSupersedes) {
    const fs::path a = folder("A"), b = folder("B");
    // Held listings keep the first load in flight however fast the disk answers.
    auto catalog = std::make_shared<test::HeldListingCatalog>(m_services.inputs.fileCatalogService);
    // Has to be replaced before makeState, which builds the state from these inputs.
    m_services.inputs.fileCatalogService = catalog;
    AppState& state = makeState();
    const std::int64_t before = state.browserViewing().externalOpenGeneration();
    catalog->hold();
    // The call does its first part at once: the generation is raised and the loading flag is set
    // while the listing is still held.
    auto first = state.browserListing().loadFolder(a);
    EXPECT_EQ(state.browserViewing().externalOpenGeneration(), before + 1);
    EXPECT_TRUE(state.browserListing().isLoadingFolder());
    // Started before the release, so both loads are open together. The first then ends as
    // superseded even though its folder is fine, and only the second becomes the current and
    // stored folder.
    auto second = state.browserListing().loadFolder(b);
    catalog->release();
    EXPECT_EQ(finished(first).result(), FolderLoadOutcome::superseded);
    EXPECT_EQ(finished(second).result(), FolderLoadOutcome::loaded);
    EXPECT_EQ(state.locationsDestination().currentFolder(), b);
    EXPECT_EQ(stored(kCurrentFolderPathKey), b.string());
    EXPECT_FALSE(state.browserListing().isLoadingFolder());

    // A deferred unavailable folder ends quietly; without deferral it shows.
    test::LogCapture log;
    EXPECT_EQ(finished(state.browserListing().loadFolder(m_folder / "Gone", {.defersUnavailable = true})).result(),
              FolderLoadOutcome::unavailable);
    // The same missing folder gives "unavailable" when deferred, leaving notice and log to the
    // caller, and "failed" when not, with one logged failure.
    EXPECT_FALSE(state.desktop().lastErrorMessage().has_value());
    EXPECT_EQ(reported(log, "TVR-FIL-0001"), 0);
    EXPECT_EQ(finished(state.browserListing().loadFolder(m_folder / "Gone")).result(), FolderLoadOutcome::failed);
    EXPECT_EQ(reported(log, "TVR-FIL-0001"), 1);
    EXPECT_EQ(state.browserListing().folderLoadFailure()->kind, FolderLoadFailureKind::unavailable);
    EXPECT_EQ(state.locationsDestination().currentFolder(), b);  // the last listing stays the current folder
}

TEST_F(LocationsTest, NavigationRefusesPackagesAndReportsWhatIsNotThere) {
    // Both are real directories; the first is refused for its name, before its content matters.
    const fs::path package = folder("Notes.rtfd"), clips = folder("Clips");
    AppState& state = makeState();
    ASSERT_EQ(finished(state.browserListing().loadFolder(clips)).result(), FolderLoadOutcome::loaded);
    finished(
        state.locationsNavigation().navigateToLocation(QUrl::fromLocalFile(QString::fromStdString(package.string()))));
    ASSERT_TRUE(state.browserListing().folderLoadFailure().has_value());
    EXPECT_EQ(state.browserListing().folderLoadFailure()->kind, FolderLoadFailureKind::unsupportedPackage);
    // A package is explained in the browser itself, so it raises no notice, and a refused
    // navigation adds no recent.
    EXPECT_FALSE(state.desktop().lastErrorMessage().has_value());
    EXPECT_TRUE(state.locationsPlaces().recentLocations().empty());
    finished(state.locationsNavigation().openPackageEnclosingFolder());
    // The enclosing folder is taken from the refused package and not from Clips, and loading it
    // clears the failure.
    EXPECT_EQ(state.locationsDestination().currentFolder(), m_folder.path());
    EXPECT_FALSE(state.browserListing().folderLoadFailure().has_value());

    test::LogCapture log;
    finished(state.locationsNavigation().navigateToLocation(QUrl(QStringLiteral("https://example.com/a.mov"))));
    EXPECT_EQ(reported(log, "TVR-APP-0003"), 1);
    finished(state.locationsNavigation().navigateToLocation(
        QUrl::fromLocalFile(QString::fromStdString((m_folder / "gone").string()))));
    // The count runs on from the web address above. An address that is no local file and a local
    // path that is missing are reported under the same code.
    EXPECT_EQ(reported(log, "TVR-APP-0003"), 2);
    EXPECT_NE(state.desktop().lastErrorMessage()->find("Code: TVR-APP-0003"), std::string::npos);

    // The enclosing folder, and the title of what is shown.
    ASSERT_EQ(finished(state.browserListing().loadFolder(clips)).result(), FolderLoadOutcome::loaded);
    EXPECT_EQ(state.locationsDestination().currentDestinationTitle(), "Clips");
    finished(state.locationsNavigation().goToEnclosingFolder());
    EXPECT_EQ(state.locationsDestination().currentFolder(), m_folder.path());
}

// A chooser that answers one folder and remembers where it was asked to start.
class AnsweringChooser final : public DirectoryChoosing {
public:
    explicit AnsweringChooser(fs::path answer) : m_answer(std::move(answer)) {}
    std::optional<fs::path> chooseMoveDestination(const std::vector<fs::path>&) override { return std::nullopt; }
    // The suggestion is stored before the answer is given, an empty one too, so the number of
    // entries is the number of times the chooser was asked.
    std::optional<fs::path> chooseAccessRestoration(const std::optional<fs::path>& suggested) override {
        suggestions.push_back(suggested);
        return m_answer;
    }
    std::vector<std::optional<fs::path>> suggestions;

private:
    fs::path m_answer;
};

TEST_F(LocationsTest, ChoosingOpeningAFavouriteAndRetryingEndInALoadOrInNothing) {
    const fs::path chosen = folder("Chosen"), kept = folder("Kept");
    auto chooser = std::make_shared<AnsweringChooser>(chosen);
    // Set before makeState so that the state is built with this chooser; the case keeps its own
    // pointer to read the suggestions afterwards.
    m_services.inputs.directoryChooser = chooser;
    AppState& state = makeState();
    // The chooser starts beside the folder that failed.
    EXPECT_EQ(finished(state.browserListing().loadFolder(m_folder / "Sub" / "Gone")).result(),
              FolderLoadOutcome::failed);
    finished(state.locationsNavigation().chooseFolder());
    ASSERT_EQ(chooser->suggestions.size(), 1u);
    // Taken from the path of the folder that failed, even though "Sub" does not exist either.
    EXPECT_EQ(chooser->suggestions[0], m_folder / "Sub");
    EXPECT_EQ(state.locationsDestination().currentFolder(), chosen);
    // The chosen folder is noted as a recent, while the load that failed before it left no entry.
    EXPECT_EQ(state.locationsPlaces().recentLocations(), std::vector<URL>{chosen});

    // A missing favourite is marked and loads nothing; found again, it loads.
    const std::int64_t loads = state.browserViewing().externalOpenGeneration();
    fs::rename(kept, m_folder / "Away");
    finished(state.locationsNavigation().openFavorite(FavoriteLocation::fromURL(kept)));
    EXPECT_EQ(state.locationsPlaces().unavailableFavoritePaths(), std::set<std::string>{kept.string()});
    EXPECT_EQ(state.browserViewing().externalOpenGeneration(), loads);
    fs::rename(m_folder / "Away", kept);
    finished(state.locationsNavigation().openFavorite(FavoriteLocation::fromURL(kept)));
    // Opening the favourite successfully also takes its mark away, with no separate refresh.
    EXPECT_TRUE(state.locationsPlaces().unavailableFavoritePaths().empty());
    EXPECT_EQ(state.locationsDestination().currentFolder(), kept);

    // The retry loads the recorded folder only once it is a folder, and that ends the record.
    state.locationsDestination().recordUnavailableRestoration(m_folder / "Later");
    // The recorded folder does not exist yet, so the retry must leave the shown folder as it is.
    finished(state.locationsNavigation().retryUnavailableRestoration());
    EXPECT_EQ(state.locationsDestination().currentFolder(), kept);
    // Called for its effect: it creates the folder, so the second retry can load it.
    folder("Later");
    finished(state.locationsNavigation().retryUnavailableRestoration());
    EXPECT_EQ(state.locationsDestination().currentFolder(), m_folder / "Later");
    EXPECT_FALSE(state.locationsDestination().unavailableRestorationURL().has_value());
}

// ---- The file manager and the help links

TEST_F(LocationsTest, FileManagerRefusalsSetTheNoticeWithItsCode) {
    std::ofstream(m_folder / "clip.mov") << "x";
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString((m_folder / "clip.mov").string()));
    AppState& state = makeState();
    test::LogCapture log;
    // A plain file is handed over where a folder is required, which is what makes the request
    // fail.
    state.desktop().openFolderInFileManager(file);
    EXPECT_EQ(state.desktop().fileManagerActionErrorMessage(),
              "The requested folder could not be opened in the file manager.\n\nCode: TVR-APP-0001");
    // Clears the first message, so that the one checked next can only come from the second
    // request.
    state.desktop().setFileManagerActionErrorMessage(std::nullopt);
    // An empty list has nothing to show and is refused with the same code but its own text.
    state.desktop().revealInFileManager({});
    EXPECT_EQ(state.desktop().fileManagerActionErrorMessage(),
              "The requested item could not be shown in the file manager.\n\nCode: TVR-APP-0001");
    EXPECT_EQ(reported(log, "TVR-APP-0001"), 2);

    state.desktop().reportLibraryObservationFailure(std::make_exception_ptr(std::runtime_error("inotify")));
    // The two refusals above carry the same code, so the search also asks for the operation and
    // looks at how the line begins.
    bool paused = false;
    for (const auto& record : log.records())
        paused = paused || record.line.find("Failure code=TVR-APP-0001 operation=app.launch") == 0;
    EXPECT_TRUE(paused);
}

TEST_F(LocationsTest, HelpLinksOpenOnlyWebPagesAndOnlyInProduction) {
    AppState& state = makeState();
    EXPECT_TRUE(state.desktop().openWebLink(WebPage::support));
    // The refusal is seen twice: in the returned false and in the list below, which holds the
    // support page alone.
    EXPECT_FALSE(state.desktop().openWebLink(WebPage::privacy));  // a file address is no web page
    EXPECT_EQ(m_openedPages, std::vector<QUrl>{QUrl(QStringLiteral("https://tovrin.example/support"))});
}

TEST_F(LocationsTest, HelpLinksOpenNothingInUITestingOrDemoStudio) {
    for (AppRuntimeMode mode : {AppRuntimeMode::uiTesting, AppRuntimeMode::demoStudio}) {
        // Ends the state of the previous mode before the inputs it was made from are changed for
        // the next one.
        m_state.reset();
        AppState& state = makeState({}, mode);
        EXPECT_FALSE(state.desktop().openWebLink(WebPage::support));
    }
    // The list belongs to the fixture and outlasts both states, so one check at the end covers
    // both modes.
    EXPECT_TRUE(m_openedPages.empty());
}

}  // namespace
}  // namespace tovrin
