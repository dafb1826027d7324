// The Moment menu's entries, the edit request's title, the editor's time
// codes both ways and the range its two fields give.
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

using Kind = TaggedMomentMenuEntry::Kind;

std::vector<Kind> kinds(const TaggedMomentMenuContent& content) {
    std::vector<Kind> out;
    for (const auto& entry : taggedMomentMenuEntries(content)) out.push_back(entry.kind);
    return out;
}

TEST(TaggedMomentMenuContentTest, OnlyPresentActionsAreOfferedInGroups) {
    TaggedMomentMenuContent content;
    EXPECT_TRUE(taggedMomentMenuEntries(content).empty());

    content.onPlay = [] {};
    content.onRemove = [] {};
    EXPECT_EQ(kinds(content), (std::vector<Kind>{Kind::play, Kind::separator, Kind::remove}));

    content.tags = {{"T1", "Alpha"}, {"T2", "Beta"}};
    content.onExport = content.onMerge = content.onEdit = content.onTrimStart = content.onTrimEnd = content.onSplit =
        [] {};
    // Tags without their action are not offered.
    EXPECT_EQ(kinds(content), (std::vector<Kind>{Kind::play, Kind::export_, Kind::merge, Kind::separator, Kind::edit,
                                                 Kind::trimStart, Kind::trimEnd, Kind::split, Kind::separator,
                                                 Kind::remove}));
    std::string shown;
    content.onShowMoments = [&](const std::string& id) { shown = id; };
    const auto entries = taggedMomentMenuEntries(content);
    ASSERT_EQ(entries[4].kind, Kind::showMoments);
    EXPECT_EQ(entries[4].title, "Show \u201cAlpha\u201d Moments");
    EXPECT_TRUE(runTaggedMomentMenuEntry(content, entries[5]));
    EXPECT_EQ(shown, "T2");
    EXPECT_FALSE(runTaggedMomentMenuEntry(TaggedMomentMenuContent{}, entries[0]));
}

TEST(TaggedMomentMenuContentTest, CountsNameTheirEntries) {
    TaggedMomentMenuContent content;
    content.onExport = content.onRemove = [] {};
    content.outputRangeCount = 3;
    content.removeCount = 2;
    const auto entries = taggedMomentMenuEntries(content);
    EXPECT_EQ(entries.front().title, "Export 3 Clips");
    EXPECT_EQ(entries.back().title, "Remove 2 Moments");
}

TEST(TaggedMomentMenuContentTest, EditTitleNamesASingleTag) {
    MomentEditRequest request;
    EXPECT_EQ(request.title(), "Edit Moment");
    request.tagNames = {"Interview"};
    EXPECT_EQ(request.title(), "Edit \u201cInterview\u201d Moment");
    request.tagNames = {"A", "B"};
    EXPECT_EQ(request.title(), "Edit Moment");
}

TEST(TaggedMomentMenuContentTest, PreciseTimeCodes) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},        {7, "00:07"},           {65.25, "01:05.25"},     {59.9996, "01:00"},
        {0.001, "00:00.001"}, {3600.001, "1:00:00.001"}, {3725.5, "1:02:05.5"}, {-3, "00:00"},
        {nan, "00:00"},      {inf, "00:00"},         {-inf, "00:00"},         {12.1, "00:12.1"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(preciseTimeCode(seconds), text) << seconds;
}

TEST(TaggedMomentMenuContentTest, TimeCodesReadBack) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"7", 7.0},           {"01:05.25", 65.25},   {" 1:05.25 ", 65.25}, {"1:00:00.001", 3600.001},
        {"90", 90.0},         {"0.5", 0.5},          {"", std::nullopt},   {"1:60", std::nullopt},
        {"1::2", std::nullopt}, {"1:2:3:4", std::nullopt}, {"1.5:00", std::nullopt}, {"-1", std::nullopt},
        {"1.", std::nullopt}, {".5", std::nullopt},  {"1,5", std::nullopt}, {"1e3", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(parsePreciseTimeCode(text), seconds) << text;
    for (double seconds : {0.0, 1.5, 65.25, 3725.125})
        EXPECT_EQ(parsePreciseTimeCode(preciseTimeCode(seconds)), seconds) << seconds;
}

TEST(TaggedMomentMenuContentTest, FieldsGiveARangeOrTheirMessage) {
    const std::string invalid = "Choose a start before the end, within the media\u2019s playable duration.";
    const std::string unreadable = "Enter times as minutes:seconds, for example 01:05.25.";
    struct Case {
        const char* start;
        const char* end;
        std::optional<double> duration;
        std::variant<MomentInterval, std::string> result;
    };
    const Case cases[] = {
        {"00:02", "00:04.5", 10.0, MomentInterval(2, 4.5)},
        {"00:02", "00:10", 10.0, MomentInterval(2, 10)},
        {"00:02", "00:10.001", 10.0, invalid},
        {"00:02", "01:00", std::nullopt, MomentInterval(2, 60)},
        {"00:02", "01:00", 0.0, MomentInterval(2, 60)},  // an unknown length limits nothing
        {"00:04", "00:04", 10.0, invalid},
        {"00:05", "00:04", 10.0, invalid},
        {"soon", "00:04", 10.0, unreadable},
        {"00:01", "", 10.0, unreadable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(momentRangeFromFields(c.start, c.end, c.duration), c.result) << c.start << " " << c.end;
}

}  // namespace
}  // namespace tovrin
