// What the inspector shows, from described selections: the choice and
// order of sections with their flags, the size summary, the current chapter,
// the Moment Watch rows and the ranges under the playhead.
#include "Tovrin/appstate/inspector_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

// Fixed locale for every expectation here: "3,660.0 sec" and "1.5 kB" need US digit grouping and
// decimal points, whatever locale the machine running the tests has.
const QLocale kEnglish(QStringLiteral("en_US"));

// Flattens the sections into one string such as "Info:info, Output:output", so a single comparison
// checks which sections appear, their flags and their order. A section without a title or flag
// throws in at() rather than being skipped.
std::string titles(const Json& described) {
    std::string text;
    for (const Json& section : described.at("sections")) {
        if (!text.empty()) text += ", ";
        text += section.at("title").get<std::string>() + ":" + section.at("flag").get<std::string>();
    }
    return text;
}

// Finds a row's value by its label, taking the first match, so the tests here don't depend on the
// order of the rows.
Json row(const Json& rows, const std::string& label) {
    for (const Json& entry : rows)
        if (entry.at("label") == label) return entry.at("value");
    // Null stands for "no such row", which lets expectations be written as nullptr. A row that is
    // present with a null value gives the same result, so the two can't be told apart through this
    // helper.
    return nullptr;
}

// One row of the choice table: a name used only in the failure trace, the described selection as
// JSON text, and the expected sections in the exact form titles() builds.
struct ChoiceCase {
    const char* name;
    const char* fixture;
    const char* sections;
};

// Most rows sit next to one that differs in a single condition, which shows what decides a
// section. Chapters need the viewer: the same kind of list is ignored in the browser. Zero outline
// entries with 12 pages give Pages without Outline, and three entries without a page count give
// the reverse. At a watch, selected index 5 in a list of one match counts as no selection and
// falls back to Info, while an open viewer takes priority over the watch. Keep such pairs together
// when adding a rule.
const ChoiceCase kChoices[] = {
    {"nothing selected in a folder", R"({"destination": "folder"})",
     "Info:info, Folder Intelligence:intelligence, Output:output"},
    {"nothing selected at a watch", R"({"destination": "watch", "watch": {}})", "Info:info"},
    {"one folder", R"({"items": [{"name": "Outtakes", "kind": "folder"}]})",
     "Info:info, Folder Intelligence:intelligence, Output:output"},
    {"one image in the browser", R"({"items": [{"name": "a.png", "kind": "image"}], "provenance": true})", "Info:info"},
    {"one video in the browser", R"({"items": [{"name": "a.mov", "kind": "video"}]})",
     "Info:info, Transcription:intelligence"},
    {"video viewer with chapters and provenance",
     R"({"viewerMode": "video", "items": [{"name": "a.mov", "kind": "video"}], "chapters": [0, 11.96, 30],
         "currentTime": 12, "provenance": true})",
     "Info:info, Transcription:intelligence, Chapters:outline, Playback:viewer, Made From:provenance"},
    {"audio viewer, empty chapter list", R"({"viewerMode": "audio", "items": [{"name": "a.wav", "kind": "audio"}]})",
     "Info:info, Transcription:intelligence, Playback:viewer"},
    {"chapters do not show in the browser",
     R"({"items": [{"name": "a.mov", "kind": "video"}], "chapters": [0, 5]})", "Info:info, Transcription:intelligence"},
    {"document with pages and no headings",
     R"({"viewerMode": "document", "items": [{"name": "a.pdf", "kind": "document"}],
         "documentOutline": {"entries": 0, "pageCount": 12}})",
     "Info:info, Pages:pages, Viewer:viewer"},
    {"document with headings and no page count",
     R"({"viewerMode": "document", "items": [{"name": "a.md", "kind": "document"}], "documentOutline": {"entries": 3}})",
     "Info:info, Outline:outline, Viewer:viewer"},
    {"document with headings and pages",
     R"({"viewerMode": "document", "items": [{"name": "a.pdf", "kind": "document"}],
         "documentOutline": {"entries": 3, "pageCount": 2}})",
     "Info:info, Outline:outline, Pages:pages, Viewer:viewer"},
    {"document outline in the browser is not shown",
     R"({"items": [{"name": "a.pdf", "kind": "document"}], "documentOutline": {"entries": 3, "pageCount": 2}})",
     "Info:info"},
    {"several without media", R"({"items": [{"name": "a.png", "kind": "image"}, {"name": "b.md", "kind": "document"}]})",
     "Info:info"},
    {"several with audio", R"({"items": [{"name": "a.png", "kind": "image"}, {"name": "b.wav", "kind": "audio"}]})",
     "Info:info, Transcription:intelligence"},
    {"watch, one Moment selected",
     R"({"destination": "watch", "watch": {"matches": [{"mediaPath": "/m/a.mov", "start": 1, "end": 2}], "selected": [0]}})",
     "Moment:info, Match:intelligence"},
    {"watch, one whole-file tag match",
     R"({"destination": "watch", "watch": {"matches": [{"mediaPath": "/m/a.mov", "wholeFile": true}], "selected": [0]}})",
     "File:info, Match:intelligence"},
    {"watch, the selected Moment left the results",
     R"({"destination": "watch", "watch": {"matches": [{"mediaPath": "/m/a.mov", "start": 1, "end": 2}], "selected": [5]}})",
     "Info:info"},
    {"watch, two Moments",
     R"({"destination": "watch", "watch": {"matches": [{"mediaPath": "/m/a.mov", "start": 1, "end": 2},
                                                       {"mediaPath": "/m/a.mov", "start": 3, "end": 4}],
                                           "selected": [0, 1]}})",
     "Moments:info"},
    {"viewer open over a watch shows the file",
     R"({"destination": "watch", "viewerMode": "video", "items": [{"name": "a.mov", "kind": "video"}], "watch": {}})",
     "Info:info, Transcription:intelligence, Playback:viewer"},
};

TEST(InspectorSectionsTest, SectionsFollowSelectionDestinationAndViewer) {
    for (const ChoiceCase& c : kChoices) {
        // Names the row in a failure. EXPECT_EQ doesn't stop the loop, so one run reports each row
        // that differs.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(describeInspectorFixture(Json::parse(c.fixture), kEnglish)), c.sections);
    }
}

// A directory is reported in just two situations: the browsed folder when nothing is selected, and
// the folder's path joined with the item's name when exactly one folder is selected ("/L/I" and
// "Out" give "/L/I/Out"). A watch, a file or two folders give null.
TEST(InspectorSectionsTest, InspectedDirectoryFollowsTheSelection) {
    const struct {
        const char* fixture;
        // Json rather than a string, so one column can hold either a path or null.
        Json directory;
    } cases[] = {
        {R"({"folder": "/L/I"})", "/L/I"},
        {R"({"folder": "/L/I", "destination": "watch", "watch": {}})", nullptr},
        {R"({"folder": "/L/I", "items": [{"name": "Out", "kind": "folder"}]})", "/L/I/Out"},
        {R"({"folder": "/L/I", "items": [{"name": "a.mov", "kind": "video"}]})", nullptr},
        {R"({"folder": "/L/I", "items": [{"name": "Out", "kind": "folder"}, {"name": "B", "kind": "folder"}]})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // at() throws on a missing key, so inspectedDirectory has to be present even when its
        // value is null.
        EXPECT_EQ(describeInspectorFixture(Json::parse(c.fixture), kEnglish).at("inspectedDirectory"), c.directory);
    }
}

// The description has both headings and pages, so Pages appears beside sections that must be
// persisted.
TEST(InspectorSectionsTest, OnlyPagesIsNotPersisted) {
    const Json described = describeInspectorFixture(
        Json::parse(R"({"viewerMode": "document", "items": [{"name": "a.pdf", "kind": "document"}],
                        "documentOutline": {"entries": 1, "pageCount": 2}})"),
        kEnglish);
    // Comparing the flag with the title test checks both directions: Pages must be false and the
    // other sections must be true.
    for (const Json& section : described.at("sections"))
        EXPECT_EQ(section.at("persisted").get<bool>(), section.at("title") != "Pages") << section.dump();
}

// Covers a wrong root type, unknown enum words, a missing name, a string where a list belongs, a
// watch destination without a watch, a reversed range and an unreadable date. Several rows give a
// watch without choosing that destination and must still throw, so the watch block is checked even
// when it would not be shown. A range with equal ends is not an error; another test here uses 7 to
// 7.
TEST(InspectorSectionsTest, InvalidDescriptionsAreRefused) {
    for (const char* fixture : {R"([])", R"({"destination": "elsewhere"})", R"({"viewerMode": "slides"})",
                                R"({"items": [{"name": "a", "kind": "hologram"}]})", R"({"items": [{"kind": "video"}]})",
                                R"({"items": "a.mov"})", R"({"destination": "watch"})",
                                R"({"watch": {"matches": [{"mediaPath": "/a", "start": 5, "end": 1}]}})",
                                R"({"watch": {"matches": [{"mediaPath": "/a", "firstObservedAt": "yesterday"}]}})",
                                R"({"items": [{"name": "a.mov"}], "focused": 3})",
                                R"({"watch": {"freshness": "ancient"}})"}) {
        SCOPED_TRACE(fixture);
        // The exception type matters: a different exception fails the row, just as no exception
        // does.
        EXPECT_THROW(describeInspectorFixture(Json::parse(fixture), kEnglish), json::DecodingError);
    }
}

// The summary has up to three parts. The size reads "Not available" when nothing was measured. The
// file count appears only while some files are unmeasured, so 3 of 3 omits it, and so does a
// selection of folders alone. The folder note appears once there is at least one folder. Units
// step by 1000: 999 stays in bytes and 1,500 becomes 1.5 kB.
TEST(InspectorSectionsTest, MeasuredSizeSummary) {
    const struct {
        // Same order as the arguments of measuredSizeSummary. All four share one type, so swapped
        // values would still compile.
        std::int64_t bytes, measured, files, folders;
        const char* text;
    } cases[] = {
        {0, 0, 4, 2, "Not available \u00b7 0 of 4 files measured \u00b7 folder contents not measured"},
        {3'000'000, 3, 3, 0, "3.0 MB"},
        {1'500, 2, 5, 0, "1.5 kB \u00b7 2 of 5 files measured"},
        {999, 1, 1, 1, "999 bytes \u00b7 folder contents not measured"},
        {0, 0, 0, 3, "Not available \u00b7 folder contents not measured"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(measuredSizeSummary(c.bytes, c.measured, c.files, c.folders, kEnglish), c.text);
    }
    // The same summary through the whole description: b.png has no size, so it counts as a file
    // but not as measured, giving 1 of 2. The folder adds only the note and is not counted among
    // the files.
    const Json described = describeInspectorFixture(
        Json::parse(R"({"items": [{"name": "a.mov", "kind": "video", "size": 2000}, {"name": "b.png", "kind": "image"},
                                  {"name": "Out", "kind": "folder"}]})"),
        kEnglish);
    EXPECT_EQ(described.at("rows").at("sizeSummary"),
              "2.0 kB \u00b7 1 of 2 files measured \u00b7 folder contents not measured");
}

TEST(InspectorSectionsTest, CurrentChapterWalksBackWithTolerance) {
    // The anchor has no media time and sits between two chapters on purpose: walking back from
    // 11.90 has to step over it to reach A. It still takes up a position, so B is expected at
    // index 2, not 1.
    std::vector<DocumentOutline::Entry> chapters{{"A", 1, DocumentOutline::MediaTime{0}, 0},
                                                 {"Anchor", 1, DocumentOutline::Anchor{"x"}, 1},
                                                 {"B", 1, DocumentOutline::MediaTime{11.96}, 2},
                                                 {"C", 1, DocumentOutline::MediaTime{30}, 3}};
    const struct {
        double t;
        // Empty means that no chapter has started yet, as at time -1.
        std::optional<std::size_t> index;
    } cases[] = {{12.0, 2}, {11.90, 0}, {11.91, 2}, {0, 0}, {-1, std::nullopt}, {29.95, 3}, {1e9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(currentChapterIndex(chapters, c.t), c.index);
    }
    // With no timed entry to land on, the walk ends without a result, just as it does for an empty
    // list.
    EXPECT_EQ(currentChapterIndex({{"Only anchor", 1, DocumentOutline::Anchor{"x"}, 0}}, 10), std::nullopt);
    EXPECT_EQ(currentChapterIndex({}, 10), std::nullopt);
    // At 11.9 the second chapter is still out of tolerance, so the first one, index 0, is shown as
    // "Chapter 1".
    const Json described = describeInspectorFixture(
        Json::parse(R"({"viewerMode": "video", "items": [{"name": "a.mov", "kind": "video"}],
                        "chapters": [0, 11.96, 30], "currentTime": 11.9})"),
        kEnglish);
    EXPECT_EQ(described.at("rows").at("currentChapter"), "Chapter 1");
}

TEST(InspectorSectionsTest, OneMomentRows) {
    const Json described = describeInspectorFixture(Json::parse(R"({"destination": "watch", "watch": {
        "name": "Harbour", "query": "harbour AND boats", "matches": [
            {"mediaPath": "/m/Opening.mov", "start": 65, "end": 3725,
             "evidence": [{"summary": "the harbour"}, {"summary": "at dawn"}], "firstObservedAt": "2026-01-02T03:04:05Z"}],
        "selected": [0]}})"),
                                                    kEnglish);
    const Json& rows = described.at("rows");
    EXPECT_EQ(rows.at("sourceName"), "Opening.mov");
    // 65 seconds is 01:05, and 3725 seconds is one hour, two minutes and five seconds. The hour
    // part shows only on the side that reaches an hour.
    EXPECT_EQ(row(rows.at("moment"), "Extent"), "01:05 \u2013 01:02:05");
    // 3725 - 65 = 3660, shown with one decimal and the locale's thousands separator.
    EXPECT_EQ(row(rows.at("moment"), "Length"), "3,660.0 sec");
    EXPECT_EQ(row(rows.at("moment"), "Path"), "/m/Opening.mov");
    EXPECT_EQ(row(rows.at("match"), "Watch"), "Harbour");
    EXPECT_EQ(row(rows.at("match"), "Rule"), "harbour AND boats");
    EXPECT_EQ(row(rows.at("match"), "Evidence"), "2 transcript segments");
    // The evidence summaries are joined in their given order with a space between them.
    EXPECT_EQ(row(rows.at("match"), "Why It Matched"), "the harbour at dawn");
    // Checks only that the row has a value; the formatted date text is not pinned.
    EXPECT_FALSE(row(rows.at("match"), "First Seen").is_null());
}

// A user tag decides the evidence text: one tag beside two transcript entries still reads
// "Authored tags". Otherwise the entries are counted, with the singular for one and the plural for
// zero. Length is null both for a whole file and for a Moment that starts and ends at 7, although
// the latter still shows an extent.
TEST(InspectorSectionsTest, MomentEvidenceExtentAndLength) {
    const struct {
        const char* match;
        const char* extent;
        Json length;
        const char* evidence;
        bool firstSeen;
    } cases[] = {
        {R"({"mediaPath": "/m/a.mov", "wholeFile": true, "evidence": [{"source": "userTag", "summary": "Interview"}]})",
         "Entire file", nullptr, "Authored tags", false},
        {R"({"mediaPath": "/m/a.mov", "start": 1, "end": 3, "evidence": [{"source": "userTag", "summary": "t"},
             {"summary": "a"}, {"summary": "b"}]})",
         "00:01 \u2013 00:03", "2.0 sec", "Authored tags", false},
        {R"({"mediaPath": "/m/a.mov", "start": 1, "end": 3, "evidence": [{"summary": "one"}]})", "00:01 \u2013 00:03",
         "2.0 sec", "1 transcript segment", false},
        {R"({"mediaPath": "/m/a.mov", "start": 7, "end": 7, "firstObservedAt": "2026-01-02T03:04:05Z"})",
         "00:07 \u2013 00:07", nullptr, "0 transcript segments", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        // Nested pairs that begin with a string become JSON objects, while Json::array keeps the
        // single match inside a list. The selected index 0 refers to that match.
        Json fixture = {{"destination", "watch"},
                        {"watch", {{"matches", Json::array({Json::parse(c.match)})}, {"selected", {0}}}}};
        const Json rows = describeInspectorFixture(fixture, kEnglish).at("rows");
        EXPECT_EQ(row(rows.at("moment"), "Extent"), c.extent);
        EXPECT_EQ(row(rows.at("moment"), "Length"), c.length);
        EXPECT_EQ(row(rows.at("match"), "Evidence"), c.evidence);
        // First Seen must have a value exactly when the match carries firstObservedAt.
        EXPECT_EQ(!row(rows.at("match"), "First Seen").is_null(), c.firstSeen);
    }
}

// With nothing selected, the rows describe the watch itself. A missing summary and a summary of
// zero are different: the first gives no Moments or Files value, the second gives "0".
TEST(InspectorSectionsTest, WatchSummaryRows) {
    const struct {
        const char* watch;
        const char* state;
        Json moments;
        Json files;
    } cases[] = {
        {R"({"freshness": "refreshing", "scopes": 3, "summary": {"moments": 7, "files": 2}})", "Refreshing", "7", "2"},
        {R"({"freshness": "error"})", "Error", nullptr, nullptr},
        {R"({"freshness": "stale"})", "Stale", nullptr, nullptr},
        {R"({"freshness": "rebuilding", "summary": {"moments": 0, "files": 0}})", "Rebuilding", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watch);
        Json fixture = {{"destination", "watch"}, {"watch", Json::parse(c.watch)}};
        const Json rows = describeInspectorFixture(fixture, kEnglish).at("rows").at("watchSummary");
        EXPECT_EQ(row(rows, "State"), c.state);
        EXPECT_EQ(row(rows, "Moments"), c.moments);
        EXPECT_EQ(row(rows, "Files"), c.files);
    }
    // Freshness and summary are both left out, and the scope count must still be shown.
    const Json rows = describeInspectorFixture(Json::parse(R"({"destination": "watch", "watch": {"scopes": 3}})"),
                                               kEnglish)
                          .at("rows")
                          .at("watchSummary");
    EXPECT_EQ(row(rows, "Saved Scopes"), "3");
}

TEST(InspectorSectionsTest, SeveralMomentsCountOnlyMatchesStillThere) {
    // Index 9 points past the three matches and is dropped, leaving two Moments. Both come from
    // a.mov, so there is one source. The unselected b.mov must add neither a source nor its 100
    // seconds.
    const Json rows = describeInspectorFixture(Json::parse(R"({"destination": "watch", "watch": {
        "name": "W", "query": "q", "matches": [
            {"mediaPath": "/m/a.mov", "start": 0, "end": 2.2, "evidence": [{"summary": "x"}]},
            {"mediaPath": "/m/a.mov", "start": 10, "end": 13.5, "evidence": [{"summary": "y"}]},
            {"mediaPath": "/m/b.mov", "start": 0, "end": 100}],
        "selected": [0, 1, 9]}})"),
                                               kEnglish)
                          .at("rows")
                          .at("moments");
    EXPECT_EQ(row(rows, "Selected"), "2 Moments");
    EXPECT_EQ(row(rows, "Sources"), "1");
    // 2.2 + 3.5 = 5.7, the sum of the two selected lengths; the gap between them is not counted.
    EXPECT_EQ(row(rows, "Total Length"), "5.7 sec");
    EXPECT_EQ(row(rows, "Watch"), "W");
    EXPECT_EQ(row(rows, "Rule"), "q");
}

// A range with length includes its start and excludes its end: 10 is inside 10-20 and 20 is not. A
// point gets a window of one second on each side, so 5 covers 4 up to but not including 6. That
// window is cut at the end of the file: for 59.5 in a 60-second file, time 60 is outside. A point
// therefore needs a finite duration above zero, while 10-20 at 15 holds even with duration 0. A
// NaN or infinite time is in no range.
TEST(InspectorSectionsTest, RangeContainsPosition) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double start, end, time, duration;
        bool contained;
    } cases[] = {
        {10, 20, 9.99, 60, false}, {10, 20, 10, 60, true},  {10, 20, 19.99, 60, true}, {10, 20, 20, 60, false},
        {5, 5, 3.99, 60, false},   {5, 5, 4, 60, true},     {5, 5, 5.99, 60, true},    {5, 5, 6, 60, false},
        {0.5, 0.5, 0, 60, true},   {0.5, 0.5, 1.49, 60, true}, {59.5, 59.5, 59.99, 60, true},
        {59.5, 59.5, 60, 60, false}, {5, 5, 5, 0, false},   {5, 5, 5, nan, false},     {5, 5, 5, inf, false},
        {70, 70, 69.5, 60, false},  // past the duration: no window, and a point holds nothing
        {10, 20, nan, 60, false},  {10, 20, inf, 60, false}, {10, 20, 15, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end << " at " << c.time << " of " << c.duration);
        // The interval is built from two times and knows no path, so matching the file is left to
        // activeRangesAt.
        EXPECT_EQ(rangeContainsPosition(MomentInterval(c.start, c.end), {"/m/a.mov", c.time, c.duration}), c.contained);
    }
}

TEST(InspectorSectionsTest, ActiveRangesOnlyForTheOnePlayingFile) {
    // The first two overlap, so one time can make both active; the third is a point and relies on
    // the one-second window.
    const std::set<MomentInterval> intervals{MomentInterval(10, 20), MomentInterval(15, 30), MomentInterval(40, 40)};
    const InspectorPlaybackPosition at16{"/m/a.mov", 16, 60};
    EXPECT_EQ(activeRangesAt(intervals, {"/m/a.mov"}, at16),
              (std::set<MomentInterval>{MomentInterval(10, 20), MomentInterval(15, 30)}));
    // Ranges light up only when exactly one path is given and it is the playing file. Two paths
    // give nothing even though one of them matches, because an interval alone doesn't say which
    // file it belongs to.
    EXPECT_TRUE(activeRangesAt(intervals, {"/m/b.mov"}, at16).empty());
    EXPECT_TRUE(activeRangesAt(intervals, {"/m/a.mov", "/m/b.mov"}, at16).empty());
    EXPECT_TRUE(activeRangesAt(intervals, {}, at16).empty());
    // A default position stands for nothing playing and must activate no range.
    EXPECT_TRUE(activeRangesAt(intervals, {"/m/a.mov"}, InspectorPlaybackPosition{}).empty());
    // 39.5 lies before the point at 40 but inside its window from 39 to 41, and the other two
    // ranges have already ended.
    EXPECT_EQ(activeRangesAt(intervals, {"/m/a.mov"}, {"/m/a.mov", 39.5, 60}),
              (std::set<MomentInterval>{MomentInterval(40, 40)}));
    // A NaN time is never equal to itself, so the observer re-reads it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE((InspectorPlaybackPosition{"/m/a.mov", nan, 1}), (InspectorPlaybackPosition{"/m/a.mov", nan, 1}));
    // Default positions do compare equal, so staying idle doesn't look like a change.
    EXPECT_EQ((InspectorPlaybackPosition{}), (InspectorPlaybackPosition{}));
}

}  // namespace
}  // namespace tovrin
