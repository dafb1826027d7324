/*
 * Tests the plan behind the drag probe: which launches show it, the payload files it offers, when
 * a press turns into a drag, and the text of its log lines. The launch test feeds rows of
 * arguments and environments to one function and compares the root it returns. The payload test
 * works on real files in a temporary folder, while the press test walks one object through its
 * states in order. The log lines are compared byte for byte, newline included, so a change of
 * wording fails here first.
 */
#include "Tovrin/shell/ui_test_drag_probe_plan.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// One UUID in two spellings. The folders below carry the lower-case form and the environment the
// upper-case one, so the row that is accepted also shows that the two need not match in case.
constexpr const char* kProbeUpperToken = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
constexpr const char* kProbeLowerToken = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, the same as
// an empty file.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

TEST(DragProbePlanTest, OnlyAnEnabledUITestingLaunchShowsTheProbe) {
    test::TempFolder folder;
    const std::string ui = (folder / "TovrinUITests" / kProbeLowerToken).string();
    const std::string demo = (folder / "TovrinDemoStudio" / kProbeLowerToken).string();
    fs::create_directories(ui);
    fs::create_directories(demo);
    const LaunchEnvironment uiTesting{{"HOME", "/nonexistent-home"}, {"TOVRIN_UI_TEST_ROOT", ui}, {"TOVRIN_UI_TEST_TOKEN", kProbeUpperToken}};
    // Takes the environment by value, so the shared base stays unchanged from row to row. A null
    // value leaves the variable out, while "" sets it to nothing: the "absent" and "empty" rows
    // rely on that difference.
    const auto with = [](LaunchEnvironment environment, const char* value) {
        if (value) environment[kDragProbeVariable] = value;
        return environment;
    };
    // The value has to be exactly "enabled": another case, a trailing space or "1" is refused. The
    // production and Demo Studio rows carry the right value and are refused for their launch mode.
    // A configuration that does not resolve must come back as no value; an exception would fail
    // the test.
    const struct Row {
        const char* name;
        std::vector<std::string> arguments;
        LaunchEnvironment environment;
        bool shown;
    } rows[] = {
        {"enabled", {"tovrin", "--ui-testing"}, with(uiTesting, "enabled"), true},
        {"absent", {"tovrin", "--ui-testing"}, with(uiTesting, nullptr), false},
        {"empty", {"tovrin", "--ui-testing"}, with(uiTesting, ""), false},
        {"capitalised", {"tovrin", "--ui-testing"}, with(uiTesting, "Enabled"), false},
        {"with a space", {"tovrin", "--ui-testing"}, with(uiTesting, "enabled "), false},
        {"one", {"tovrin", "--ui-testing"}, with(uiTesting, "1"), false},
        {"production", {"tovrin"}, with(uiTesting, "enabled"), false},
        {"Demo Studio", {"tovrin", "--demo-studio"},
         {{"HOME", "/nonexistent-home"}, {"TOVRIN_DEMO_STUDIO_ROOT", demo}, {"TOVRIN_DEMO_STUDIO_TOKEN", kProbeUpperToken},
          {kDragProbeVariable, "enabled"}},
         false},
        {"a configuration that does not resolve", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", ui}, {"TOVRIN_UI_TEST_TOKEN", "not-a-uuid"}, {kDragProbeVariable, "enabled"}}, false},
        {"an empty environment", {"tovrin", "--ui-testing"}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto configuration = dragProbeConfiguration(row.arguments, row.environment);
        // Stops at the first row that disagrees; the trace names it.
        ASSERT_EQ(configuration.has_value(), row.shown);
        if (configuration) { EXPECT_EQ(configuration->rootURL, fs::path(ui)); }
    }
}

TEST(DragProbePlanTest, ThePayloadsAreWrittenAfreshAndFailuresAreIgnored) {
    test::TempFolder root;
    fs::create_directories(root / "Drag Probe");
    // The old text is 47 bytes and the payload 18. Writing over it without truncating would leave
    // 29 old bytes at the end, which the content and size checks below would catch.
    std::ofstream(root / "Drag Probe/probe-row-1.txt") << "left by an earlier run, longer than the payload";
    const DragProbePayloadFiles files = writeDragProbePayloads(root.path());
    EXPECT_EQ(files.simple, root / "Drag Probe/probe-simple.txt");
    EXPECT_EQ(files.rows[0], root / "Drag Probe/probe-row-0.txt");
    EXPECT_EQ(files.rows[1], root / "Drag Probe/probe-row-1.txt");
    for (const fs::path& file : {files.simple, files.rows[0], files.rows[1]}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(contents(file), "drag probe payload");
        EXPECT_EQ(fs::file_size(file), 18u);
    }

    // A root that is a file: nothing is made, nothing thrown.
    std::ofstream(root / "plain") << "x";
    // The paths are still returned, though nothing exists at them, so a caller cannot tell from
    // the result alone that writing failed.
    const DragProbePayloadFiles none = writeDragProbePayloads(root / "plain");
    EXPECT_FALSE(fs::exists(none.simple));
    EXPECT_EQ(contents(root / "plain"), "x");
}

TEST(DragProbePlanTest, APressBeginsOneDragOnlyPastFourPoints) {
    // The order of calls matters: one object goes through idle, pressed, dragging and released.
    DragProbePress press;
    EXPECT_FALSE(press.beginsDrag({50, 50}));  // idle
    press.press({10, 10});
    EXPECT_TRUE(press.isPressed());
    EXPECT_FALSE(press.beginsDrag({14, 10}));   // exactly 4
    // From (10, 10) to (13, 13) is 3 on each axis but 4.24 in a straight line, so the distance is
    // measured along the line; a limit per axis would refuse this point. The call that returns
    // true also ends the press, as the next two checks show.
    EXPECT_TRUE(press.beginsDrag({13, 13}));    // 4.24
    EXPECT_FALSE(press.isPressed());
    EXPECT_FALSE(press.beginsDrag({40, 40}));   // once per press
    press.press({0, 0});
    press.release();
    EXPECT_FALSE(press.beginsDrag({40, 40}));
}

TEST(DragProbePlanTest, TheLinesKeepTheirExactForms) {
    // The extremes are here for their printing: row -1 keeps its sign, and the mask
    // 18446744073709551615 is the largest unsigned 64-bit value, which a signed conversion would
    // print as -1.
    const std::pair<std::string, const char*> rows[] = {
        {DragProbeLine::sourceMouseDown(), "probe-source-mouse-down\n"},
        {DragProbeLine::sourceDragBegan(), "probe-source-drag-began\n"},
        {DragProbeLine::sourceMouseUp(), "probe-source-mouse-up\n"},
        {DragProbeLine::sourceSessionBegan(), "probe-source-session-began\n"},
        {DragProbeLine::sourceSessionEnded(2), "probe-source-session-ended operation=2\n"},
        {DragProbeLine::sourceSessionEnded(0), "probe-source-session-ended operation=0\n"},
        {DragProbeLine::tableMouseDown(-1, 0), "probe-table-mouse-down row=-1 selected=0\n"},
        {DragProbeLine::tableMouseDown(1, 2), "probe-table-mouse-down row=1 selected=2\n"},
        {DragProbeLine::writer(0), "probe-writer row=0\n"},
        {DragProbeLine::tableSessionBegan(), "probe-table-session-began\n"},
        {DragProbeLine::tableSessionEnded(1), "probe-table-session-ended operation=1\n"},
        {DragProbeLine::entered(0, 18446744073709551615u), "probe-entered urls=0 mask=18446744073709551615\n"},
        {DragProbeLine::entered(2, 3), "probe-entered urls=2 mask=3\n"},
        {DragProbeLine::exited(), "probe-exited\n"},
        {DragProbeLine::prepared(1), "probe-prepared urls=1\n"},
        {DragProbeLine::performed(1), "probe-performed urls=1\n"},
    };
    for (const auto& [line, expected] : rows) EXPECT_EQ(line, expected);
}
