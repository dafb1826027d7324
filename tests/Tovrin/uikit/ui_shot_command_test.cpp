// tovrin-dev ui shot end to end: every registered view drawn offscreen to a
// PNG of the asked size.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace tovrin {
namespace {

// Runs tovrin-dev as a separate process and judges the pictures it leaves behind. shoot turns each
// Shot into a command line, loads the PNG that was written, compares its size with the JSON the
// command printed, and returns the images by name; listViews reads the registered names from the
// command's output. The tests then check names, sizes and pairs of pictures that must differ,
// which shows that a state reached the drawing. A failed shot is left out of the result, so a
// picture that a test looks up may be absent.
struct Shot {
    std::string widget;
    int width, height;  // 0: the view's own size
    // Appended to the command line as they are; shoot also uses their number in the file name and
    // the first one in the result's key.
    std::vector<std::string> extra;
};

// Draws each view and checks the picture; returns them by widget (and flag).
std::map<std::string, QImage> shoot(const std::vector<Shot>& shots) {
    test::TempFolder folder;
    std::map<std::string, QImage> pictures;
    for (const auto& c : shots) {
        SCOPED_TRACE(c.widget);
        // The number of extra arguments keeps two shots of one view apart: jobs.panel gives
        // jobs.panel0.png, and with --dark jobs.panel1.png. Each picture is loaded before the next
        // shot runs, so the returned images do not need the files.
        const std::string out = (folder / (c.widget + std::to_string(c.extra.size()) + ".png")).string();
        std::vector<std::string> args{"ui", "shot", "--widget", c.widget, "--out", out};
        // Only the width decides: with 0 neither size argument is passed, whatever the height
        // says.
        if (c.width) args.insert(args.end(), {"--width", std::to_string(c.width), "--height", std::to_string(c.height)});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = test::runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, folder.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // A view that fails is recorded and skipped, so the rest are still drawn; its key is then
        // missing from the map.
        if (result.exitCode != 0) continue;
        const auto printed = nlohmann::json::parse(result.out);
        const QImage image(QString::fromStdString(out));
        EXPECT_FALSE(image.isNull());
        // The printed size is held against the file itself, which also covers shots that asked for
        // no size.
        EXPECT_EQ(printed.at("width").get<int>(), image.width());
        EXPECT_EQ(printed.at("height").get<int>(), image.height());
        if (c.width) { EXPECT_EQ(image.size(), QSize(c.width, c.height)); }
        // Drawn, not blank: more than two colours.
        std::set<QRgb> colours;
        // Every third pixel in both directions is enough to find three colours and costs about a
        // ninth of the reads. An image that did not load has height 0, yields no colours and fails
        // as well.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 2U);
        // Gives keys such as jobs.panel and jobs.panel--dark; arguments after the first do not
        // enter the key.
        pictures[c.widget + (c.extra.empty() ? "" : c.extra.front())] = image;
    }
    return pictures;
}

// The names `tovrin-dev ui views` lists.
void listViews(std::set<std::string>& names) {
    test::TempFolder folder;
    const auto listed = test::runTovrinDev({"ui", "views"}, {}, folder.path());
    // An ASSERT returns from the function it stands in and needs that function to be void, which
    // is why the names come back through a reference. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; without it they would go on with an empty set.
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto views = nlohmann::json::parse(listed.out);
    for (const auto& view : views.at("views")) names.insert(view.at("name").get<std::string>());
}

TEST(UiShotCommand, TheViewsTheIssueNamesAreRegistered) {
    std::set<std::string> names;
    ASSERT_NO_FATAL_FAILURE(listViews(names));
    // EXPECT rather than ASSERT, so one run names every view that is missing.
    for (const char* required : {"jobs.button", "jobs.panel", "jobs.row.running", "jobs.row.completed", "jobs.row.failed",
                                 "transcript.rows", "transcript.badges", "browser.folder-drop", "design.demo",
                                 "settings.background.off", "settings.background.on", "settings.background.approval",
                                 "settings.background.failed", "settings.background.unavailable"})
        EXPECT_TRUE(names.contains(required)) << required;
}

TEST(UiShotCommand, TheJobsViewsAreDrawnAtTheAskedSize) {
    auto pictures = shoot({{"jobs.button", 0, 0, {}},
                           {"jobs.panel", 0, 0, {}},
                           {"jobs.row.running", 0, 0, {}},
                           {"jobs.row.completed", 0, 0, {}},
                           {"jobs.row.failed", 520, 240, {}},
                           {"jobs.panel", 0, 0, {"--dark"}}});
    // One fixed pixel near the corner is compared, so the two schemes must differ there and not
    // merely somewhere in the picture.
    EXPECT_NE(pictures["jobs.panel"].pixel(5, 5), pictures["jobs.panel--dark"].pixel(5, 5));
}

TEST(UiShotCommand, TheTranscriptBrowserAndDesignViewsAreDrawnAtTheAskedSize) {
    shoot({{"transcript.rows", 600, 300, {}},
           {"transcript.badges", 0, 0, {}},
           {"browser.folder-drop", 300, 60, {}},
           {"design.demo", 900, 1300, {}}});
}

TEST(UiShotCommand, TheMatchPicturesAndTagLabelsAreDrawn) {
    auto pictures = shoot({{"search.match-frames", 0, 0, {}},
                           {"search.tag-labels", 0, 0, {}},
                           {"transcript.rows.tag-match", 0, 0, {}}});
    // The fixture frame's ground colour: the frames had arrived when the shot was taken.
    const QImage& frames = pictures["search.match-frames"];
    bool ground = false;
    // Reads pixel by pixel, unlike the sampling in shoot, and both loops stop at the first hit.
    for (int y = 0; y < frames.height() && !ground; ++y)
        for (int x = 0; x < frames.width() && !ground; ++x) ground = frames.pixel(x, y) == qRgb(50, 55, 60);
    EXPECT_TRUE(ground);
}

TEST(UiShotCommand, TheTagControlShotsAreDrawn) {
    auto pictures = shoot({{"viewer.tag-ranges.narrow", 0, 0, {}},
                           {"tags.pending-badge", 0, 0, {}},
                           {"browser.tag-badge.overlay", 0, 0, {}},
                           {"browser.tag-badge.inline", 0, 0, {}}});
    // No size was asked for, so the 150 comes from the view itself.
    EXPECT_EQ(pictures["viewer.tag-ranges.narrow"].width(), 150) << "a lane narrower than 160";
}

TEST(UiShotCommand, TheMatchTableGridAndCardShotsAreDrawn) {
    auto pictures = shoot({{"search.table.exact", 0, 0, {}},
                           {"search.table.exact-related", 0, 0, {}},
                           {"search.table.related-only", 0, 0, {}},
                           {"search.table.selected-focused", 0, 0, {}},
                           {"search.grid.exact", 0, 0, {}},
                           {"search.grid.sections", 0, 0, {}},
                           {"search.card.time-badge", 0, 0, {}}});
    // The titles and the selection change the picture, not only the size.
    EXPECT_NE(pictures["search.table.exact"], pictures["search.table.exact-related"]);
    EXPECT_NE(pictures["search.table.exact"], pictures["search.table.selected-focused"]);
}

TEST(UiShotCommand, TheBackgroundIntelligencePanelIsDrawnInTheStateItsFixtureReached) {
    // The approval fixture turns the switch on before the picture: its change
    // must have ended, so the two pictures differ.
    auto pictures = shoot({{"settings.background.off", 0, 0, {}}, {"settings.background.approval", 0, 0, {}}});
    EXPECT_EQ(pictures["settings.background.off"].size(), QSize(560, 420));
    EXPECT_NE(pictures["settings.background.off"], pictures["settings.background.approval"]);
}

TEST(UiShotCommand, TheTranscriptionSettingsViewsAreRegisteredAndThePageStatesDiffer) {
    std::set<std::string> names;
    ASSERT_NO_FATAL_FAILURE(listViews(names));
    // All these names are checked, but only the three page states below are drawn; each shot
    // starts a process of its own.
    for (const char* required :
         {"settings.transcription", "settings.transcription.loading", "settings.transcription.error",
          "settings.transcription.folders.empty", "settings.transcription.folders.list",
          "settings.transcription.cleanup.forgetting", "settings.transcription.cleanup.checking",
          "settings.transcription.cleanup.deleting", "settings.transcription.cleanup.could-not-start",
          "settings.transcription.cleanup.complete", "settings.transcription.cleanup.incomplete",
          "settings.error-banner", "settings.transcription.alert.delete", "settings.transcription.alert.rescan",
          "settings.transcription.alert.forget"})
        EXPECT_TRUE(names.contains(required)) << required;
    // Loaded, still loading and failing are three pictures.
    auto pictures = shoot({{"settings.transcription", 0, 0, {}},
                           {"settings.transcription.loading", 0, 0, {}},
                           {"settings.transcription.error", 0, 0, {}}});
    EXPECT_NE(pictures["settings.transcription"], pictures["settings.transcription.loading"]);
    EXPECT_NE(pictures["settings.transcription"], pictures["settings.transcription.error"]);
}

TEST(UiShotCommand, TheTranscriptionSettingsSectionViewsAreRegisteredAndTheirStatesDiffer) {
    std::set<std::string> names;
    ASSERT_NO_FATAL_FAILURE(listViews(names));
    for (const char* required :
         {"settings.transcription.engine.undetermined", "settings.transcription.engine.installed",
          "settings.transcription.engine.not-installed", "settings.transcription.engine.preparing",
          "settings.transcription.engine.rescanning", "settings.transcription.overview.empty",
          "settings.transcription.overview.loaded", "settings.transcription.overview.backfilling",
          "settings.transcription.overview.details", "settings.intelligence.moment-watches.empty",
          "settings.intelligence.moment-watches"})
        EXPECT_TRUE(names.contains(required)) << required;
    // The model rows' three states, and the tiles without and with figures, are pictures of their own.
    const std::vector<std::string> states = {
        "settings.transcription.engine.undetermined", "settings.transcription.engine.installed",
        "settings.transcription.engine.not-installed", "settings.transcription.overview.empty",
        "settings.transcription.overview.loaded"};
    std::vector<Shot> shots;
    for (const std::string& view : states) shots.push_back({view, 0, 0, {}});
    auto pictures = shoot(shots);
    // A failed shot has no entry, and looking it up with operator[] would add a null image. That
    // differs from a drawn one, so the comparisons below would pass for a state that was never
    // drawn.
    ASSERT_EQ(pictures.size(), states.size());
    // j starts after i, so each pair is compared once and no view with itself: 10 pairs for 5
    // states.
    for (std::size_t i = 0; i < states.size(); ++i)
        for (std::size_t j = i + 1; j < states.size(); ++j)
            EXPECT_NE(pictures[states[i]], pictures[states[j]]) << states[i] << " and " << states[j];
}

TEST(UiShotCommand, TheMomentWatchBuilderSectionViewsAreRegisteredAndTheirStatesDiffer) {
    std::set<std::string> names;
    ASSERT_NO_FATAL_FAILURE(listViews(names));
    // One list serves the name check, the shots and the comparisons, so a view added here goes
    // through all three; these nine give 36 pairs. A name listed twice would fail the size check,
    // because the map holds it once.
    const std::vector<std::string> views = {
        "moment-watch.builder.scopes",          "moment-watch.builder.scopes.no-transcription",
        "moment-watch.builder.boundaries",      "moment-watch.builder.boundaries.tag-mode",
        "moment-watch.builder.boundaries.invalid", "moment-watch.builder.preview.value",
        "moment-watch.builder.preview.loading", "moment-watch.builder.preview.failed",
        "moment-watch.builder.preview.unavailable"};
    for (const std::string& required : views) EXPECT_TRUE(names.contains(required)) << required;
    std::vector<Shot> shots;
    for (const std::string& view : views) shots.push_back({view, 0, 0, {}});
    auto pictures = shoot(shots);
    ASSERT_EQ(pictures.size(), views.size());
    // Each state is a picture of its own.
    for (std::size_t i = 0; i < views.size(); ++i)
        for (std::size_t j = i + 1; j < views.size(); ++j)
            EXPECT_NE(pictures[views[i]], pictures[views[j]]) << views[i] << " and " << views[j];
}

TEST(UiShotCommand, AnUnknownViewOrSizeIsRefused) {
    test::TempFolder folder;
    const auto unknown = test::runTovrinDev({"ui", "shot", "--widget", "nope", "--out", (folder / "x.png").string()}, {},
                                            folder.path());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("no view named nope"), std::string::npos);
    // An explicit 0 is an error on the command line, whereas shoot leaves the arguments out when
    // its width is 0.
    const auto tiny = test::runTovrinDev(
        {"ui", "shot", "--widget", "jobs.panel", "--out", (folder / "x.png").string(), "--width", "0", "--height", "5"},
        {}, folder.path());
    EXPECT_EQ(tiny.exitCode, 2);
    // Both calls name the same file, so this one check covers both: neither left a picture.
    EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
}

}  // namespace
}  // namespace tovrin
