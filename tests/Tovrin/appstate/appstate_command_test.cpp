// tovrin-dev appstate end to end: the state built over a support folder and
// an INI file that separate runs read and write, as a second launch would,
// and scripts of steps with what each step changed, ran and wrote.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <map>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Each case works in one temporary folder, and what one run of the tool leaves for the next is on
// disk there: the INI file under config and the support folder. A case seeds the file with
// storeINI, starts the tool through init or run, then checks both the JSON printed and the file
// left behind. Two init calls in one case therefore stand for two launches over the same files.
class AppStateCommandTest : public ::testing::Test {
protected:
    fs::path configDir() const { return m_folder / "config"; }
    fs::path iniFile() const { return configDir() / "Tovrin" / "com.tovrin.mac.conf"; }

    // Replaces the whole file, because the stream truncates it, so settings written by an earlier
    // run are lost. The parent folders are made first since an ofstream does not create
    // directories. Callers end each setting with its own newline.
    void storeINI(const std::string& lines) {
        fs::create_directories(iniFile().parent_path());
        std::ofstream(iniFile()) << "[General]\n" << lines;
    }
    // A file that does not exist reads as an empty string, so a check that a key is absent also
    // holds when no file was written.
    std::string ini() const {
        std::ifstream in(iniFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The shared options are appended behind the caller's, which keeps the subcommand words first.
    // Visual search is off in every run made through this helper.
    test::ToolResult tool(std::vector<std::string> args) {
        args.insert(args.end(), {"--config-dir", configDir().string(), "--support-dir", (m_folder / "support").string(),
                                 "--no-visual-search"});
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}}, m_folder.path());
    }
    // Extra options go behind the two subcommand words. The helper returns a value, which rules
    // out gtest's ASSERT macros, so a failed run is recorded and a null Json returned instead of
    // parsing output that may not be JSON.
    Json init(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"appstate", "init"});
        const auto result = tool(extra);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(result.out) : Json();
    }
    // Returns the printed lines in order, one for each step, so that a case can look up a step's
    // report by the step's index.
    std::vector<Json> run(const Json& steps) {
        const fs::path script = m_folder / "script.json";
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before the tool starts and reads it.
        std::ofstream(script) << steps.dump();
        const auto result = tool({"appstate", "run", "--script", script.string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return test::jsonLines(result.out);
    }

    // gtest builds a new fixture for each case, so files carry over between the runs of one case
    // but not from one case to another.
    test::TempFolder m_folder;
};

TEST_F(AppStateCommandTest, AFreshStateWritesNothingAndStartsAtHome) {
    const Json out = init();
    EXPECT_EQ(out["keys"], Json::object());
    // The INI file may exist after a first launch as long as it holds no preference; it is read
    // only if it is there.
    EXPECT_FALSE(fs::exists(iniFile()) && ini().find("preferences.") != std::string::npos);
    EXPECT_EQ(out["initialFolder"]["rule"], "home");
    EXPECT_EQ(out["initialFolder"]["path"], QDir::homePath().toStdString());
    EXPECT_EQ(out["properties"]["viewerMode"], "browser");
    EXPECT_EQ(out["properties"]["inspectorPreferredWidth"], 280.0);
    EXPECT_EQ(out["properties"]["selectedSettingsPanel"], "transcription");
    std::vector<std::string> intervals;
    // The names are compared as a list, so their order counts too: the three other constructions
    // must be reported before AppStateConstruction.
    for (const Json& interval : out["launchIntervals"]) intervals.push_back(interval["name"]);
    EXPECT_EQ(intervals, (std::vector<std::string>{"AudioPlayerConstruction", "VideoPlayerConstruction",
                                                   "ContextualEmbeddingConstruction", "AppStateConstruction"}));
}

TEST_F(AppStateCommandTest, TheInitialFolderFollowsThePrecedence) {
    const fs::path clips = m_folder / "Clips";
    // The case adds one stronger source at a time and leaves the weaker ones in place: a
    // favourite, then the stored current folder, then the unavailable restoration. Clips is never
    // created, so the choice does not depend on the favourite existing.
    EXPECT_EQ(init({"--favorite", clips.string()})["initialFolder"],
              (Json{{"path", clips.string()}, {"rule", "firstFavorite"}}));
    storeINI("preferences.currentFolderPath=/media/Now\n");
    EXPECT_EQ(init({"--favorite", clips.string()})["initialFolder"]["rule"], "currentFolderPath");
    storeINI("preferences.currentFolderPath=/media/Now\npreferences.unavailableRestorationPath.v1=/Volumes/Gone\n");
    const Json out = init({"--favorite", clips.string()});
    EXPECT_EQ(out["initialFolder"], (Json{{"path", "/Volumes/Gone"}, {"rule", "unavailableRestoration"}}));
    EXPECT_EQ(out["properties"]["unavailableRestorationURL"], "/Volumes/Gone");
}

TEST_F(AppStateCommandTest, TheOldFilterKeyMigratesOnceAndUnknownNamesDropOnRewrite) {
    storeINI("preferences.mediaFilter=videos\n");
    Json out = init();
    // Braces around a single string build a one-element array in nlohmann's library, so this
    // expects a list where the old key held a bare name.
    EXPECT_EQ(out["properties"]["mediaFilters"], (Json{"videos"}));
    EXPECT_EQ(out["keys"], (Json{{"preferences.mediaFilters", Json{"videos"}}}));
    // The equals sign is part of the search on purpose: without it the text would also match the
    // new key, preferences.mediaFilters, and the check would fail after a correct migration.
    EXPECT_EQ(ini().find("preferences.mediaFilter="), std::string::npos);
    // A later launch reads the array the migration wrote: a list of one.
    out = init();
    EXPECT_EQ(out["properties"]["mediaFilters"], (Json{"videos"}));

    storeINI("preferences.mediaFilters=documents, bogus, images, images\n");
    out = init();
    // Four stored entries become two: bogus is dropped, the repeated images counts once, and the
    // result is images before documents although the file had them the other way round. The line
    // below expects the file rewritten in the same form.
    EXPECT_EQ(out["properties"]["mediaFilters"], (Json{"images", "documents"}));
    EXPECT_NE(ini().find("preferences.mediaFilters=images, documents\n"), std::string::npos) << ini();
}

TEST_F(AppStateCommandTest, StepsShowTheSetterRuleTheCountersAndTheLimits) {
    const auto lines = run(Json::array({
        {{"assign", "browserSort"}, {"value", "name"}},
        {{"call", "incrementSettingsPresentationRequest"}},
        {{"call", "incrementSettingsPresentationRequest"}},
        {{"assign", "inspectorPreferredWidth"}, {"value", 500}},
        {{"assign", "documentTextSize"}, {"value", 60}},
        {{"assign", "mediaFilters"}, {"value", Json::array()}},
        {{"print", {"inspectorPreferredWidth", "documentTextSize", "settingsPresentationRequest"}}},
    }));
    // Later checks index into lines, so a wrong count has to stop the case here rather than read
    // past the end.
    ASSERT_EQ(lines.size(), 7u);
    // An equal sort notifies nothing of its own yet runs its follow-up.
    EXPECT_EQ(lines[0]["changes"], (Json{{"browserItemsRevision", 1}}));
    EXPECT_EQ(lines[0]["followUps"], (Json{"browserSort"}));
    EXPECT_EQ(lines[0]["keysWritten"], (Json{"preferences.browserSort"}));
    // The changes are counted for each step on its own, so both lines say 1; the running total of
    // 2 shows only in the final print.
    for (int i : {1, 2}) EXPECT_EQ(lines[i]["changes"], (Json{{"settingsPresentationRequest", 1}})) << i;
    // The setter limits the value before storing it: 500 becomes 400 here and a text size of 60
    // becomes 42. The INI checks further down expect the limited numbers, not the requested ones.
    EXPECT_EQ(lines[3]["value"], 400.0);
    EXPECT_EQ(lines[3]["keysWritten"], (Json{"preferences.inspector.width.v1"}));
    EXPECT_EQ(lines[4]["value"], 42.0);
    // Assigning the new list, even an empty one, also removes the old single-filter key.
    EXPECT_EQ(lines[5]["keysRemoved"], (Json{"preferences.mediaFilter"}));
    EXPECT_EQ(lines[6]["properties"],
              (Json{{"inspectorPreferredWidth", 400.0}, {"documentTextSize", 42.0}, {"settingsPresentationRequest", 2}}));
    // The newline in the search ends the number, so a stored 4000 or 400.5 would not pass for 400.
    EXPECT_NE(ini().find("preferences.inspector.width.v1=400\n"), std::string::npos) << ini();
    EXPECT_NE(ini().find("preferences.documentTextSize=42\n"), std::string::npos) << ini();

    // The empty filter array a run wrote reads back empty, not absent: no migration of an old key.
    std::ofstream(iniFile(), std::ios::app) << "preferences.mediaFilter=videos\n";
    EXPECT_EQ(init()["properties"]["mediaFilters"], Json::array());
}

TEST_F(AppStateCommandTest, OperationsReportTheServicesTheyCalled) {
    const fs::path clip = m_folder / "a.mov";
    // One byte is enough, since the case checks which service calls are reported and not whether
    // the clip plays.
    std::ofstream(clip) << "x";
    const auto lines = run(Json::array({
        {{"call", "openSourceWithViewerReturn"}, {"arguments", {{"path", clip.string()}, {"seconds", 12.5}}}},
        {{"call", "revealInFinder"}, {"arguments", {{"urls", {clip.string()}}}}},
        {{"call", "activateSystemIntegrations"}, {"arguments", {{"showJobs", true}}}},
    }));
    ASSERT_EQ(lines.size(), 3u);
    // The seek is handed over, then the local file is shown (its open already pending).
    EXPECT_EQ(lines[0]["serviceCalls"], (Json{{{"service", "viewer"},
                                               {"call", "video.setPendingSeek"},
                                               {"url", clip.string()},
                                               {"seconds", 12.5},
                                               {"autoplay", true}},
                                              {{"service", "viewer"},
                                               {"call", "video.beginAutoplayOpen"},
                                               {"url", clip.string()},
                                               {"route", "browser"}},
                                              {{"service", "viewer"}, {"call", "video.load"}, {"url", clip.string()}}}));
    EXPECT_EQ(lines[1]["serviceCalls"], (Json{{{"service", "fileManager"}, {"call", "reveal"}, {"urls", {"file://" + clip.string()}}}}));
    EXPECT_EQ(lines[2]["result"], true);
    EXPECT_EQ(lines[2]["changes"], (Json{{"jobsPresentationRequest", 1}}));
}

TEST_F(AppStateCommandTest, UnknownNamesAndFailedConstructionsExitWithAMessage) {
    // Each step is the only one in its script, so the message must name step 0. Exit code 2 marks
    // a step that was refused, as opposed to the 1 expected below when the state cannot be built.
    for (const Json& step : {Json{{"assign", "noSuchProperty"}, {"value", 1}}, Json{{"call", "noSuchOperation"}},
                             Json{{"assign", "folderSnapshot"}, {"value", 1}}, Json{{"assign", "browserMode"}, {"value", "Grid"}}}) {
        const fs::path script = m_folder / "bad.json";
        std::ofstream(script) << Json::array({step}).dump();
        const auto result = tool({"appstate", "run", "--script", script.string()});
        EXPECT_EQ(result.exitCode, 2) << step.dump();
        EXPECT_NE(result.err.find("tovrin-dev: step 0"), std::string::npos) << result.err;
    }
    auto failed = tool({"appstate", "init", "--video-failure", "No media back end."});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("the application state could not be built: No media back end."), std::string::npos)
        << failed.err;
    // The recovery window's state is still made, with a viewer that says why it cannot play.
    const Json placeholder = init({"--video-failure", "No media back end.", "--recovery-placeholder"});
    EXPECT_EQ(placeholder["properties"]["videoViewerState"]["isAvailable"], false);
    EXPECT_EQ(placeholder["properties"]["videoViewerState"]["unavailableReason"], "No media back end.");
}

TEST_F(AppStateCommandTest, WithoutLibraryOrVisualSearchTheStateIsComplete) {
    const Json out = init({"--no-library", "--mode", "ui-testing"});
    EXPECT_EQ(out["services"]["libraryStore"], false);
    EXPECT_EQ(out["services"]["visualSearch"], false);
    EXPECT_EQ(out["services"]["intelligenceWorkers"], 2);
    // The option is spelled ui-testing on the command line but reported as uiTesting.
    EXPECT_EQ(out["services"]["runtimeMode"], "uiTesting");
    EXPECT_EQ(out["properties"]["videoViewerState"]["nowPlaying"], false);
    // The second init uses the default mode and does not pass --no-library, while visual search is
    // off in both. Equal counts mean that a missing service may change a property's value but must
    // not remove the property from the output.
    EXPECT_EQ(out["properties"].size(), init()["properties"].size()) << "every property is there";
}

// The places, the restoration and the notices end to end: one tree, one INI
// file, a home folder, a removable-media root and a mount table of the case's.
class AppStateLocationsCommandTest : public AppStateCommandTest {
protected:
    // Only the parent of the drive's folder is made, and the mount table leaves the drive out, so
    // each case starts with it unplugged. The table has to exist before the first run because
    // places names it every time.
    AppStateLocationsCommandTest() {
        for (const char* name : {"home", "Favorite", "Other", "root/media/ann"}) fs::create_directories(m_folder / name);
        writeVolumes(false);
    }
    fs::path drive() const { return m_folder / "root" / "media" / "ann" / "USB"; }
    // This has to stay the Tovrin folder below XDG_DATA_HOME: journal passes no support folder and
    // reaches the records of earlier runs through the environment alone.
    fs::path support() const { return m_folder / "data" / "Tovrin"; }
    // The table maps each mount path to its properties. The root is listed in both states, and the
    // drive is added only when plugged. The same shape serves as the file given to --volumes and
    // as the argument of a handleVolumeChange step.
    Json volumes(bool plugged) const {
        Json table{{"/", {{"removable", false}}}};
        if (plugged) table[drive().string()] = {{"removable", true}};
        return table;
    }
    void writeVolumes(bool plugged) const { std::ofstream(m_folder / "volumes.json") << volumes(plugged).dump(); }
    // HOME points into the case's folder, so falling back to the home folder gives a known path
    // and not that of the user running the tests.
    std::map<std::string, std::string> environment() const {
        return {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_folder / "home").string()}, {"XDG_DATA_HOME", (m_folder / "data").string()}};
    }
    // Does the work of the base fixture's tool, but with this fixture's environment, mount table
    // and media root, so that the result does not depend on the drives of the machine.
    test::ToolResult places(std::vector<std::string> args) {
        args.insert(args.end(), {"--config-dir", configDir().string(), "--support-dir", support().string(),
                                 "--no-visual-search", "--volumes", (m_folder / "volumes.json").string(), "--media-root",
                                 (m_folder / "root").string()});
        return test::runTovrinDev(args, environment(), m_folder.path());
    }
    std::vector<Json> script(const Json& steps, std::vector<std::string> extra = {}) {
        const fs::path file = m_folder / "script.json";
        std::ofstream(file) << steps.dump();
        extra.insert(extra.begin(), {"appstate", "run", "--script", file.string()});
        const auto result = places(extra);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return test::jsonLines(result.out);
    }
    Json journal() {
        const auto result = test::runTovrinDev({"journal", "list"}, environment(), m_folder.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(result.out) : Json();
    }
    // The name may contain slashes and need not exist; cases use it for folders that are meant to
    // be missing, such as Deleted and Gone.
    std::string path(const char* name) const { return (m_folder / name).string(); }
};

TEST_F(AppStateLocationsCommandTest, RecentsFavouritesAndTheForgottenFolderPersistAcrossRuns) {
    fs::create_directories(m_folder / "Clips" / "2019");
    fs::create_directories(m_folder / "Clips2");
    fs::create_directory_symlink(m_folder / "Favorite", m_folder / "link");
    Json steps = Json::array();
    for (int i = 0; i < 11; ++i) steps.push_back({{"call", "noteRecentLocation"}, {"arguments", {{"url", "/r/" + std::to_string(i)}}}});
    script(steps);
    // A longer stored list (written by another version) restores whole and is cut at the next note.
    std::string twelve;
    // Builds one INI list value, "/s/0, /s/1" and so on up to /s/11, with a comma and a space
    // between entries but not before the first.
    for (int i = 0; i < 12; ++i) twelve += (i ? ", /s/" : "/s/") + std::to_string(i);
    storeINI("preferences.recentLocationPaths=" + twelve + "\n");
    Json out = Json::parse(places({"appstate", "locations"}).out);
    EXPECT_EQ(out["recentLocations"].size(), 12u);
    const auto lines = script(Json::array({
        {{"call", "beginMenuTracking"}},
        {{"call", "beginMenuTracking"}},
        {{"call", "noteRecentLocation"}, {"arguments", {{"url", path("Clips2")}}}},
        {{"call", "endMenuTracking"}},
        {{"call", "endMenuTracking"}},
        {{"call", "addFavorite"}, {"arguments", {{"url", path("Favorite")}}}},
        {{"call", "addFavorite"}, {"arguments", {{"url", path("link")}}}},
        {{"call", "noteRecentLocation"}, {"arguments", {{"url", path("Clips/2019")}}}},
        {{"call", "navigateToLocation"}, {"arguments", {{"url", path("Clips/2019")}}}},
        {{"call", "recordUnavailableRestoration"}, {"arguments", {{"url", path("Clips")}}}},
        {{"call", "removeFolderPresentation"}, {"arguments", {{"path", path("Clips")}}}},
    }));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2]["changes"], (Json{{"recentLocations", 1}}));  // the menu copy waits
    // Menu tracking nests: two begins need two ends. The first end returns the one level still
    // open and copies nothing; the second closes the last level, and only then does
    // commandRecentLocations change.
    EXPECT_EQ(lines[3]["result"], 1);
    EXPECT_EQ(lines[3]["changes"], Json::object());
    EXPECT_EQ(lines[4]["changes"], (Json{{"commandRecentLocations", 1}}));
    EXPECT_EQ(lines[6]["changes"], Json::object());  // the same folder through a link
    // The record made for Clips one step earlier goes away when that same folder is forgotten.
    EXPECT_EQ(lines[10]["keysRemoved"], (Json{"preferences.unavailableRestorationPath.v1"}));

    out = Json::parse(places({"appstate", "locations"}).out);
    // Ten after the last note; the forgotten folder's one went, its sibling stayed.
    ASSERT_EQ(out["recentLocations"].size(), 9u);
    EXPECT_EQ(out["recentLocations"][0], path("Clips2"));
    EXPECT_EQ(out["recentLocations"][1], "/s/0");
    EXPECT_EQ(out["commandRecentLocations"], out["recentLocations"]);
    Json favorites = Json::array();
    for (const Json& favorite : out["favorites"]) favorites.push_back(favorite["url"]);
    EXPECT_EQ(favorites, (Json{path("Favorite")}));
    EXPECT_EQ(out["favorites"][0]["available"], true);
    EXPECT_EQ(out["mountedLocations"], (Json{{{"name", "/"}, {"url", "/"}, {"isRemovable", false}}}));
    // The current folder, Clips/2019, lay inside the forgotten one, so the stored path has moved
    // on to the favourite.
    EXPECT_NE(ini().find("preferences.currentFolderPath=" + path("Favorite") + "\n"), std::string::npos) << ini();

    // A monitored folder of the library, and this machine's volumes.
    const std::string db = (m_folder / "library.sqlite").string();
    // The library is filled through the tool in two runs, first the registration and then the
    // capability, before the locations command opens the same database.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"library", "register", "--db", db, "--path", path("Other")},
          std::vector<std::string>{"library", "set-capability", "--db", db, "--capability", "transcription", "--enabled",
                                   "true", "--path", path("Other")}})
        EXPECT_EQ(test::runTovrinDev(args, environment(), m_folder.path()).exitCode, 0);
    out = Json::parse(places({"appstate", "locations", "--library", db}).out);
    ASSERT_EQ(out["monitoredDirectories"].size(), 1u);
    EXPECT_EQ(out["monitoredDirectories"][0]["url"], path("Other"));
    const auto machine = test::runTovrinDev({"appstate", "volumes"}, environment(), m_folder.path());
    ASSERT_EQ(machine.exitCode, 0) << machine.err;
    // No mount table is passed here, so the answer depends on the machine; that it is not empty is
    // all that can be expected everywhere.
    EXPECT_FALSE(Json::parse(machine.out).empty());
}

TEST_F(AppStateLocationsCommandTest, ADeletedFolderShowsHomeWithTheNoticeAndKeepsNoRecord) {
    storeINI("preferences.currentFolderPath=" + path("Deleted") + "\n");
    const auto lines = script(Json::array({
        {{"call", "restoreCurrentFolderAtLaunch"}},
        {{"print", {"currentFolder", "lastErrorMessage", "unavailableRestorationURL"}}},
    }));
    ASSERT_EQ(lines.size(), 2u);
    // The missing folder is not below the media root, so it counts as deleted and not as waiting
    // for a drive. With no favourites stored, the home folder is shown.
    EXPECT_EQ(lines[1]["properties"]["currentFolder"], path("home"));
    // Told as gone, without the advice for an absent drive.
    EXPECT_NE(lines[1]["properties"]["lastErrorMessage"].get<std::string>().find(
                  "\u201CDeleted\u201D no longer exists. It may have been removed or renamed."),
              std::string::npos);
    EXPECT_NE(lines[1]["properties"]["lastErrorMessage"].get<std::string>().find("Code: TVR-FIL-0001"), std::string::npos);
    EXPECT_EQ(lines[1]["properties"]["unavailableRestorationURL"], nullptr);
    EXPECT_EQ(ini().find("preferences.unavailableRestorationPath.v1"), std::string::npos) << ini();
    const Json journaled = journal();
    int reported = 0;
    // Each comparison adds 1 or 0, so this counts the events that mention the code; the notice
    // must be journaled exactly once.
    for (const Json& event : journaled["events"]) reported += event.dump().find("TVR-FIL-0001") != std::string::npos;
    EXPECT_EQ(reported, 1);
}

TEST_F(AppStateLocationsCommandTest, AFolderOnAnAbsentDriveWaitsForItBehindTheFirstReachableFavourite) {
    const std::string clips = (drive() / "Clips").string();
    storeINI("preferences.currentFolderPath=" + clips + "\npreferences.favoriteLocationPaths=" + path("Gone") + ", " +
             path("Favorite") + "\n");
    auto lines = script(Json::array({
        {{"call", "restoreCurrentFolderAtLaunch"}},
        {{"print", {"currentFolder", "lastErrorMessage", "unavailableRestorationURL"}}},
    }));
    ASSERT_EQ(lines.size(), 2u);
    // Gone comes first in the stored favourites but does not exist, so the walk passes on to
    // Favorite. Clips is below the media root on a drive missing from the mount table, which is
    // why it is recorded for later and no error is shown.
    EXPECT_EQ(lines[1]["properties"], (Json{{"currentFolder", path("Favorite")}, {"lastErrorMessage", nullptr},
                                            {"unavailableRestorationURL", clips}}));
    EXPECT_NE(ini().find("preferences.unavailableRestorationPath.v1=" + clips + "\n"), std::string::npos) << ini();

    // The next launch starts at the recorded folder; the drive arriving brings it back.
    lines = script(Json::array({
        {{"call", "restoreCurrentFolderAtLaunch"}},
        {{"call", "handleVolumeChange"},
         {"arguments", {{"event", "volumeMounted"}, {"volumes", volumes(true)}, {"createFolders", {clips}}}}},
        {{"print", {"currentFolder", "unavailableRestorationURL"}}},
    }));
    ASSERT_EQ(lines.size(), 3u);
    // The mount table file still lacks the drive when this run starts, so the favourite is shown
    // again. The drive arrives only in the second step, which brings its own table and has the
    // Clips folder created.
    EXPECT_EQ(lines[0]["result"]["currentFolder"], path("Favorite"));
    EXPECT_EQ(lines[2]["properties"], (Json{{"currentFolder", clips}, {"unavailableRestorationURL", nullptr}}));
    EXPECT_EQ(ini().find("preferences.unavailableRestorationPath.v1"), std::string::npos) << ini();

    // Pulled again and relaunched: opening another folder ends the record.
    fs::remove_all(drive());
    writeVolumes(false);
    lines = script(Json::array({
        {{"call", "restoreCurrentFolderAtLaunch"}},
        {{"call", "navigateToLocation"}, {"arguments", {{"url", path("Other")}}}},
    }));
    ASSERT_EQ(lines.size(), 2u);
    // The previous run ended in Clips and stored it as the current folder, so restoring without
    // the drive writes the record anew. The list is searched as text because other keys may be
    // written in the same step.
    EXPECT_EQ(lines[0]["keysWritten"].dump().find("unavailableRestorationPath") != std::string::npos, true);
    EXPECT_EQ(lines[1]["keysRemoved"], (Json{"preferences.unavailableRestorationPath.v1"}));

    // An external open arriving while the restoration loads ends the walk: no favourite is shown.
    storeINI("preferences.currentFolderPath=" + clips + "\npreferences.favoriteLocationPaths=" + path("Favorite") + "\n");
    lines = script(Json::array({{{"call", "restoreCurrentFolderAtLaunch"},
                                 {"arguments", {{"externalOpenWhenLoading", clips}}}}}));
    ASSERT_EQ(lines.size(), 1u);
    // Favorite exists and is the only favourite stored, so it would be shown if the walk went on
    // after the external open.
    EXPECT_NE(lines[0]["result"]["currentFolder"], path("Favorite"));
    EXPECT_EQ(ini().find("preferences.unavailableRestorationPath.v1"), std::string::npos) << ini();
}

TEST_F(AppStateLocationsCommandTest, FileManagerRefusalsAreJournaledAndTestRunsOpenNoWebPage) {
    std::ofstream(m_folder / "clip.mov") << "x";
    const auto lines = script(Json::array({
        {{"call", "revealInFinder"}, {"arguments", {{"urls", Json::array()}}}},
        {{"call", "openFolderInFinder"}, {"arguments", {{"url", path("clip.mov")}}}},
        {{"print", {"finderActionErrorMessage"}}},
        {{"call", "openWebLink"}, {"arguments", {{"page", "support"}}}},
    }), {"--mode", "ui-testing"});
    ASSERT_EQ(lines.size(), 4u);
    // An empty list of URLs is refused outright. The next step is refused for another reason:
    // clip.mov is a file where a folder is expected.
    EXPECT_EQ(lines[0]["result"], false);
    EXPECT_EQ(lines[2]["properties"]["finderActionErrorMessage"],
              "The requested folder could not be opened in the file manager.\n\nCode: TVR-APP-0001");
    EXPECT_EQ(lines[3]["result"], false);
    // In the ui-testing mode the link is turned down before a service is called, so the list is
    // empty as well as the result false.
    EXPECT_EQ(lines[3]["serviceCalls"], Json::array());
    const Json journaled = journal();
    int reported = 0;
    for (const Json& event : journaled["events"]) {
        const std::string text = event.dump();
        // Both texts must occur in the same event for it to count.
        reported += text.find("TVR-APP-0001") != std::string::npos && text.find("filesystem.finder-open") != std::string::npos;
    }
    // One event comes from the empty reveal and one from the file given as a folder, so a later
    // refusal does not replace or absorb an earlier one in the journal.
    EXPECT_EQ(reported, 2);
}

}  // namespace
}  // namespace tovrin
