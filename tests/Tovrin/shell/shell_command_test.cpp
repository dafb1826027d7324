// tovrin-dev shell end to end: the pane layout, the shortcut table with its
// Linux sequences, the titles and the outside actions' parameters, and the
// pane scaffold's pictures.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace tovrin {
namespace {

// Each call gets its own folder, so nothing saved by one run reaches the next. A wrong exit code
// is recorded without stopping the test. Empty output becomes a JSON null, which lets a caller
// check that a refused command printed nothing; output that is not JSON throws and fails the test.
nlohmann::json run(const std::vector<std::string>& args, int expectedExit = 0) {
    test::TempFolder folder;
    const auto result = test::runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, folder.path());
    EXPECT_EQ(result.exitCode, expectedExit) << result.err;
    if (result.out.empty()) return nullptr;
    return nlohmann::json::parse(result.out);
}

TEST(ShellCommand, PaneLayoutTakesAnyWidth) {
    // The center is laid out 770 wide, which leaves 230 of the 1000 beside it. The overlay
    // inspector takes no layout width but covers 230 on the trailing side, so 770 - 230 = 540
    // stays exposed.
    const auto compact = run({"shell", "pane-layout", "--width", "1000", "--library", "on", "--inspector", "on",
                              "--preferred", "360"});
    EXPECT_EQ(compact.at("tier"), "compact");
    EXPECT_EQ(compact.at("libraryPlacement"), "inline");
    EXPECT_EQ(compact.at("inspectorPlacement"), "overlay");
    EXPECT_EQ(compact.at("centerLayoutWidth"), 770);
    EXPECT_EQ(compact.at("exposedCenterWidth"), 540);
    EXPECT_EQ(compact.at("overlayPanes"), nlohmann::json::array({"inspector"}));
    EXPECT_EQ(compact.at("contentOcclusion"), (nlohmann::json{{"leading", 0}, {"trailing", 230}}));

    // The word nan is accepted as a width and falls to the minimum tier with an empty center. It
    // is echoed as a string because JSON has no number for it.
    const auto nan = run({"shell", "pane-layout", "--width", "nan", "--library", "on", "--inspector", "off",
                          "--preferred", "nan"});
    EXPECT_EQ(nan.at("input").at("width"), "nan");
    EXPECT_EQ(nan.at("tier"), "minimum");
    EXPECT_EQ(nan.at("centerLayoutWidth"), 0);
    EXPECT_EQ(nan.at("overlayPanes"), nlohmann::json::array({"library"}));
    // A width below zero must not give a negative center; it ends at 0.
    const auto negative = run({"shell", "pane-layout", "--width", "-20", "--library", "off", "--inspector", "off",
                               "--preferred", "300"});
    EXPECT_EQ(negative.at("exposedCenterWidth"), 0);

    // The two refusals exit differently: a pane switch other than on or off gives 2, a width that
    // is not a number gives 1.
    run({"shell", "pane-layout", "--width", "900", "--library", "yes", "--inspector", "on", "--preferred", "1"}, 2);
    run({"shell", "pane-layout", "--width", "wide", "--library", "on", "--inspector", "on", "--preferred", "1"}, 1);
}

TEST(ShellCommand, ShortcutsPrintTheTableWithItsLinuxKeysAndNoClash) {
    const auto printed = run({"shell", "shortcuts"});
    const auto& entries = printed.at("shortcuts");
    // Stops the test on a wrong count, because front() below needs a non-empty array. Adding or
    // removing a shortcut means changing this number, and the row count in the help test may have
    // to follow.
    ASSERT_EQ(entries.size(), 47U);
    EXPECT_TRUE(printed.at("clashes").empty());
    EXPECT_EQ(entries.front().at("action"), "Save Moment Watch");
    // Qt has separate keys for the main Return and the keypad Enter, so the entry needs both
    // sequences.
    EXPECT_EQ(entries.front().at("linux").at("sequences"), nlohmann::json::array({"Ctrl+Return", "Ctrl+Enter"}));
    // Looks entries up by action, so their order in the table is free except for the first. Two
    // entries with the same action would leave only the later one here, and at() throws for an
    // action that is missing.
    std::map<std::string, nlohmann::json> byAction;
    for (const auto& entry : entries) byAction[entry.at("action").get<std::string>()] = entry;
    // An entry whose Linux keys differ from its own modifiers: control+command+t becomes Ctrl+D.
    // Such an entry is marked overridden and has to carry a reason.
    const auto& favorite = byAction.at("Toggle Favorite");
    EXPECT_EQ(favorite.at("modifiers"), nlohmann::json::array({"control", "command"}));
    EXPECT_EQ(favorite.at("modifierSymbols"), "\u2303\u2318");
    EXPECT_EQ(favorite.at("identifier"), "control+command+t");
    EXPECT_EQ(favorite.at("linux").at("sequence"), "Ctrl+D");
    EXPECT_TRUE(favorite.at("linux").at("overridden").get<bool>());
    EXPECT_FALSE(favorite.at("linux").at("reason").get<std::string>().empty());
    EXPECT_EQ(byAction.at("Back").at("alternate"), "Esc");
    // The shown text joins the main sequence and the alternate with "or", so it differs from the
    // sequence alone.
    EXPECT_EQ(byAction.at("Back").at("linux").at("text"), "Alt+Left or Esc");
    EXPECT_EQ(byAction.at("Previous Item").at("linux").at("text"), "\u2190");
    EXPECT_EQ(byAction.at("Merge\u2026").at("linux").at("text"), "Ctrl+Shift+E");
    EXPECT_EQ(byAction.at("Move Entry Up").at("scopes"), nlohmann::json::array({"mergeReview"}));
}

TEST(ShellCommand, TitlesAndIntentsPrintEveryBuilderAndParameter) {
    // No title is passed here, so the merge title with images builds its own from the count: 3
    // gives "3 Moments", and one image adds "with 1 Image".
    const auto titles = run({"shell", "titles", "--count", "3", "--images", "1", "--delimiter", "|"});
    EXPECT_EQ(titles.at("exportMomentsTitle"), "Export 3 Moments");
    EXPECT_EQ(titles.at("mergeMomentsTitle"), "Merge 3 Moments\u2026");
    EXPECT_EQ(titles.at("removeMomentsTitle"), "Remove 3 Moments");
    EXPECT_EQ(titles.at("showSavedFilesInFinderTitle"), "Show 3 saved files in File Manager");
    EXPECT_EQ(titles.at("mergeWithImagesTitle"), "Merge 3 Moments with 1 Image");
    EXPECT_EQ(titles.at("delimiterDisplayName"), "Pipe");
    // The argument is a real tab character, not a backslash followed by t.
    EXPECT_EQ(run({"shell", "titles", "--count", "1", "--title", "Clip", "--delimiter", "\t"}).at("delimiterDisplayName"),
              "Tab");

    const auto intents = run({"shell", "intents"});
    const auto& actions = intents.at("actions");
    // Must stop the test on a wrong size, since indexing a const JSON array past its end is
    // undefined behaviour.
    ASSERT_EQ(actions.size(), 3U);
    EXPECT_EQ(actions[0].at("type"), "TranscribeOnceIntent");
    EXPECT_EQ(actions[0].at("parameters")[0].at("accepted").at("mediaKinds"), nlohmann::json::array({"audio", "video"}));
    EXPECT_EQ(actions[0].at("parameters")[1].at("title"), "Replace Existing Transcripts");
    // A default keeps the JSON type of its parameter: a boolean here, the name of a case for the
    // format below.
    EXPECT_EQ(actions[0].at("parameters")[1].at("default"), false);
    EXPECT_EQ(actions[1].at("parameters")[1].at("default"), "plainText");
    // Array comparison is ordered, so moving a case fails as well as renaming one.
    EXPECT_EQ(actions[1].at("parameters")[1].at("cases"),
              nlohmann::json::array({"plainText", "srt", "webVTT", "json"}));
    EXPECT_EQ(actions[2].at("parameters")[0].at("title"), "File or Folder");
    EXPECT_EQ(actions[2].at("parameters")[0].at("accepted").at("items"), "anyPath");
    EXPECT_TRUE(actions[2].at("opensApplicationWhenRun").get<bool>());
}

TEST(ShellCommand, UiShotDrawsThePaneScaffoldWithAndWithoutItsBackground) {
    test::TempFolder folder;
    std::map<std::string, QImage> pictures;
    for (const std::string name : {"shell.paneScaffold", "shell.paneScaffold.background"}) {
        const std::string out = (folder / (name + ".png")).string();
        const auto result = test::runTovrinDev({"ui", "shot", "--widget", name, "--out", out},
                                               {{"QT_QPA_PLATFORM", "offscreen"}}, folder.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        pictures[name] = QImage(QString::fromStdString(out));
        // A missing or unreadable file loads as a null image. Stopping here keeps the pixel
        // comparison after the loop from reading outside an empty picture.
        ASSERT_FALSE(pictures[name].isNull());
    }
    // Below the header, the plain scaffold shows the window; the other its content surface.
    const QPoint inContent(300, 200);
    EXPECT_NE(pictures["shell.paneScaffold"].pixel(inContent), pictures["shell.paneScaffold.background"].pixel(inContent));
}

TEST(ShellCommand, HelpContentPrintsATopicWithTheShownKeysOfTheTable) {
    const auto table = run({"shell", "shortcuts"});
    // The keys come from the shortcuts command and are compared with the output of the help
    // command, so the two cannot drift apart unnoticed.
    std::map<std::string, std::string> shownKeys;
    for (const auto& entry : table.at("shortcuts"))
        shownKeys[entry.at("action").get<std::string>()] = entry.at("linux").at("text").get<std::string>();

    const auto shortcuts = run({"shell", "help-content", "--topic", "keyboardShortcuts"});
    EXPECT_EQ(shortcuts.at("title"), "Keyboard Shortcuts");
    EXPECT_EQ(shortcuts.at("summary"), "Use these shortcuts to work in Tovrin without leaving the keyboard.");
    const auto& items = shortcuts.at("sections").at(0).at("items");
    EXPECT_EQ(items.at(1).at("detail"), "Use Ctrl+Return to save a valid changed Watch while its editor is open.");
    const auto& groups = shortcuts.at("shortcutGroups");
    ASSERT_EQ(groups.size(), 3U);
    std::size_t rows = 0;
    for (const auto& group : groups)
        for (const auto& row : group.at("shortcuts")) {
            // Every row names an action of the table and shows that entry's keys.
            const std::string action = row.at("action").get<std::string>();
            // Checked before the lookup so that an unknown action is reported by name instead of
            // as an exception from at().
            ASSERT_TRUE(shownKeys.contains(action)) << action << " is not in the shortcut table";
            EXPECT_EQ(row.at("keys"), shownKeys.at(action)) << action;
            ++rows;
        }
    // One fewer than the 47 entries of the table, so at least one entry has no row of its own in
    // the help.
    EXPECT_EQ(rows, 46U);
    EXPECT_EQ(groups.at(1).at("shortcuts").at(0).at("keys"), "Alt+Left or Esc");

    const auto tags = run({"shell", "help-content", "--topic", "tags"});
    EXPECT_TRUE(tags.at("shortcutGroups").empty());
    EXPECT_EQ(tags.at("sections").at(0).at("items").at(0).at("title"), "Tag files");
    // An unknown topic exits with 2 and leaves standard output empty, which run() turns into the
    // null compared here.
    EXPECT_EQ(run({"shell", "help-content", "--topic", "shortcuts"}, 2), nullptr);
}

TEST(ShellCommand, UiShotDrawsEveryHelpTopicAndTheGridReflows) {
    test::TempFolder folder;
    // The number of size arguments is part of the file name: the keyboard shortcuts page is
    // written once with 0 and once with 4, so the wide picture does not replace the default one.
    const auto shot = [&](const std::string& name, const std::vector<std::string>& size) {
        const std::string out = (folder / (name + std::to_string(size.size()) + ".png")).string();
        std::vector<std::string> args{"ui", "shot", "--widget", name, "--out", out};
        args.insert(args.end(), size.begin(), size.end());
        const auto result = test::runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, folder.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return QImage(QString::fromStdString(out));
    };
    for (const char* topic : {"gettingStarted", "browseAndView", "searchAndTranscribe", "tags", "keyboardShortcuts",
                              "privacyAndData"}) {
        const QImage page = shot(std::string("help.") + topic, {});
        // This is the default size, as no size arguments were given. A picture that failed to load
        // has size 0 by 0 and fails here too.
        EXPECT_EQ(page.size(), QSize(760, 600)) << topic;
    }
    const QImage wide = shot("help.keyboardShortcuts", {"--width", "1200", "--height", "900"});
    EXPECT_EQ(wide.size(), QSize(1200, 900));
}

TEST(ShellCommand, GettingStartedOpensOnTheFirstLaunchOnlyAndNeverInTheConfinedModes) {
    test::TempFolder config;
    // Unlike run(), every launch here shares one configuration folder, so a flag saved by one
    // process is seen by the next. The two fixed variables are set last and win over the values
    // passed in.
    const auto launch = [&](std::vector<std::string> flags, std::map<std::string, std::string> env = {}) {
        std::vector<std::string> args{"shell", "getting-started"};
        args.insert(args.end(), flags.begin(), flags.end());
        env["QT_QPA_PLATFORM"] = "offscreen";
        env["XDG_CONFIG_HOME"] = config.path().string();
        const auto result = test::runTovrinDev(args, env, config.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return nlohmann::json::parse(result.out);
    };
    const auto file = config / "Tovrin" / "com.tovrin.mac.conf";

    // The automation and demo modes, and a hosted test run, never present it.
    for (const auto& [flags, env] : std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>>{
             {{"--ui-testing"}, {}}, {{"--demo-studio"}, {}}, {{}, {{"TOVRIN_TEST_HOSTED", "1"}}}}) {
        // These launches come before the first normal one and use the same folder. A confined
        // launch that saved the flag would therefore show here as a non-null value and would also
        // keep the next launch from presenting.
        const auto confined = launch(flags, env);
        EXPECT_FALSE(confined.at("enabled"));
        EXPECT_FALSE(confined.at("presented"));
        EXPECT_TRUE(confined.at("presentedFlag").is_null());
    }

    const auto first = launch({});
    EXPECT_TRUE(first.at("presented"));
    EXPECT_TRUE(first.at("helpWindowOpen"));
    EXPECT_EQ(first.at("helpWindowTitle"), "Tovrin Help");
    EXPECT_EQ(first.at("topic"), "gettingStarted");
    EXPECT_EQ(first.at("defaults"), file.string());
    EXPECT_TRUE(first.at("presentedFlag"));

    // Nothing but the flag saved by the first launch differs, so this shows that it was written to
    // disk and read back.
    const auto second = launch({});
    EXPECT_FALSE(second.at("presented"));
    EXPECT_FALSE(second.at("helpWindowOpen"));

    // Removing the key brings it back.
    {
        // The inner block matters: destroying the QSettings writes the removal to the file before
        // the next process reads it.
        QSettings defaults(QString::fromStdString(file.string()), QSettings::IniFormat);
        defaults.remove("preferences.help.getting-started.presented.v1");
    }
    EXPECT_TRUE(launch({}).at("presented"));
}

}  // namespace
}  // namespace tovrin
