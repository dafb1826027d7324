// The Moment menu's entries (titles, order, separators, enablement and the
// actions they run) and the edit request's title. The editor's time codes
// and the range its two fields give are tested with the time codes.
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

namespace tovrin {
namespace {

using Kind = TaggedMomentMenuEntry::Kind;

// The menu as shown: each title, "-" for a separator.
std::vector<std::string> shown(const TaggedMomentMenuContent& content) {
    // Titles and separators go into one list, so a single comparison checks wording, order and
    // grouping together. A separator's own title is never read.
    std::vector<std::string> out;
    for (const auto& entry : taggedMomentMenuEntries(content))
        out.push_back(entry.kind == Kind::separator ? "-" : entry.title);
    return out;
}

// A Moment from 10 s to 20 s with every action and offer; the cases take
// away what they test.
TaggedMomentMenuContent fullContent() {
    // The remove count and the output range count keep their defaults. The expected titles "Remove
    // Moment" and "Export Moment" rest on them, so a changed default would show up as a plural.
    TaggedMomentMenuContent content;
    content.primaryRange = MomentInterval(10, 20);
    content.tags = {{"T1", "Alpha"}, {"T2", "Beta"}};
    content.selectAll = TaggedMomentMenuContent::SelectAllOffer{"Chorus", [] {}};
    content.combine = TaggedMomentMenuContent::CombineOffer{MomentInterval(10, 25.5), [] {}};
    content.playhead = 15;
    // The functions do nothing but they are set, and that is what lists an entry such as Edit. A
    // case takes an entry away by assigning nullptr. onShowMoments takes a tag id and so cannot
    // join this chain.
    content.onPlay = content.onExport = content.onMerge = content.onEdit = content.onTrimStart =
        content.onTrimEnd = content.onSplit = content.onRemove = [] {};
    content.onShowMoments = [](const std::string&) {};
    return content;
}

// Each case holds a change to the full content and the complete list expected after it. Whole
// lists are compared, so a case also fails when its change disturbs an entry it does not mention.
TEST(TaggedMomentMenuContentTest, EntriesTitlesOrderAndSeparators) {
    using Setup = std::function<void(TaggedMomentMenuContent&)>;
    const std::vector<std::string> playheadItems{"Set Moment Start to Playhead", "Set Moment End to Playhead",
                                                 "Split Moment at Playhead"};
    // std::erase drops every equal string and stays silent when there is none. Passing "-" would
    // therefore drop both separators at once, so a list that loses just one of them has to be
    // spelt out in full.
    const auto without = [](std::vector<std::string> all, const std::vector<std::string>& gone) {
        for (const auto& title : gone) std::erase(all, title);
        return all;
    };
    // Two separators make three groups. Times are minutes and seconds, with a fraction where there
    // is one: 10 s reads 00:10 and 25.5 s reads 00:25.5.
    const std::vector<std::string> everything{"Play from 00:10",
                                              "Export Moment",
                                              "Merge\u2026",
                                              "-",
                                              "Select All \u201cChorus\u201d in This File",
                                              "Show \u201cAlpha\u201d Moments",
                                              "Show \u201cBeta\u201d Moments",
                                              "-",
                                              "Combine into One Moment (00:10\u201300:25.5)",
                                              "Edit\u2026",
                                              "Set Moment Start to Playhead",
                                              "Set Moment End to Playhead",
                                              "Split Moment at Playhead",
                                              "Remove Moment"};
    struct Case {
        const char* name;
        Setup setup;
        std::vector<std::string> shown;
    };
    // In the second row 65.25 s is one minute and 5.25 s, hence 01:05.25, and one separator stays
    // although the middle group is gone. The two rows on export and merge show that these entries
    // depend on each other: clearing either function removes both.
    const Case cases[] = {
        {"everything for one range", [](auto&) {}, everything},
        {"nothing but the two actions always there",
         [](auto& c) { c = TaggedMomentMenuContent{}; c.primaryRange = MomentInterval(65.25, 70); },
         {"Play from 01:05.25", "-", "Remove Moment"}},
        {"no output ranges reads as one", [](auto& c) { c.outputRangeCount = 0; }, everything},
        {"three output ranges: merge first",
         [](auto& c) { c.outputRangeCount = 3; },
         [&] {
             // With several ranges the two entries swap places: index 1, the export in the full
             // list, becomes the merge, and index 2 becomes the export. Both then carry the count.
             auto titles = everything;
             titles[1] = "Merge 3 Moments\u2026";
             titles[2] = "Export 3 Moments";
             return titles;
         }()},
        {"export without merge: neither", [](auto& c) { c.onMerge = nullptr; },
         without(everything, {"Export Moment", "Merge\u2026"})},
        {"merge without export: neither", [](auto& c) { c.onExport = nullptr; },
         without(everything, {"Export Moment", "Merge\u2026"})},
        {"no Moments to remove", [](auto& c) { c.removeCount = 0; },
         [&] {
             // A remove count of zero is written out like any plural. This differs from an output
             // range count of zero, which reads as one.
             auto titles = everything;
             titles.back() = "Remove 0 Moments";
             return titles;
         }()},
        {"two Moments to remove", [](auto& c) { c.removeCount = 2; },
         [&] {
             auto titles = everything;
             titles.back() = "Remove 2 Moments";
             return titles;
         }()},
        {"no select all and no tags: the group and its separator go",
         [](auto& c) { c.selectAll.reset(); c.tags.clear(); },
         {"Play from 00:10", "Export Moment", "Merge\u2026", "-", "Combine into One Moment (00:10\u201300:25.5)",
          "Edit\u2026", "Set Moment Start to Playhead", "Set Moment End to Playhead", "Split Moment at Playhead",
          "Remove Moment"}},
        {"tags without their action: select all alone", [](auto& c) { c.onShowMoments = nullptr; },
         without(everything, {"Show \u201cAlpha\u201d Moments", "Show \u201cBeta\u201d Moments"})},
        {"tags alone", [](auto& c) { c.selectAll.reset(); },
         without(everything, {"Select All \u201cChorus\u201d in This File"})},
        {"a playhead without its actions: no playhead items",
         [](auto& c) { c.onTrimStart = c.onTrimEnd = c.onSplit = nullptr; }, without(everything, playheadItems)},
        {"actions without a playhead: no playhead items", [](auto& c) { c.playhead.reset(); },
         without(everything, playheadItems)},
        {"only the split", [](auto& c) { c.onTrimStart = c.onTrimEnd = nullptr; },
         without(everything, {"Set Moment Start to Playhead", "Set Moment End to Playhead"})},
        {"no combine, no edit", [](auto& c) { c.combine.reset(); c.onEdit = nullptr; },
         without(everything, {"Combine into One Moment (00:10\u201300:25.5)", "Edit\u2026"})},
    };
    for (const Case& c : cases) {
        // The setup changes the content in place, so it is built anew for each case. Shared
        // content would carry a removed action into the rows that follow.
        TaggedMomentMenuContent content = fullContent();
        c.setup(content);
        EXPECT_EQ(shown(content), c.shown) << c.name;
    }
}

// The actions append their names to one list while the entries run in menu order. The final list
// thus shows that each entry reaches its own function and that no entry runs a second one.
TEST(TaggedMomentMenuContentTest, EachEntryRunsItsOwnAction) {
    std::vector<std::string> ran;
    TaggedMomentMenuContent content = fullContent();
    // The returned function outlives the call that made it, so it copies the pointer to the
    // literal and refers to the list, which lives until the test ends. Capturing the name by
    // reference would leave it dangling.
    const auto record = [&](const char* name) { return [&ran, name] { ran.push_back(name); }; };
    content.onPlay = record("play");
    content.onExport = record("export");
    content.onMerge = record("merge");
    // The select-all and combine offers may be absent. Writing through the arrow is valid here
    // because fullContent filled both.
    content.selectAll->perform = record("selectAll");
    // The action receives the tag's id, not its title, so the entry titled with Alpha records
    // "show T1".
    content.onShowMoments = [&](const std::string& id) { ran.push_back("show " + id); };
    content.combine->perform = record("combine");
    content.onEdit = record("edit");
    content.onTrimStart = record("trimStart");
    content.onTrimEnd = record("trimEnd");
    content.onSplit = record("split");
    content.onRemove = record("remove");
    // Two output ranges put the merge before the export, and the recorded order below follows
    // that.
    content.outputRangeCount = 2;
    // The return value tells whether an action ran: true for the entries with a function, false
    // for the separators.
    for (const auto& entry : taggedMomentMenuEntries(content))
        EXPECT_EQ(runTaggedMomentMenuEntry(content, entry), entry.kind != Kind::separator) << entry.title;
    // Fourteen entries leave twelve records, since the two separators add nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"play", "merge", "export", "selectAll", "show T1", "show T2", "combine",
                                             "edit", "trimStart", "trimEnd", "split", "remove"}));

    // Play and remove are listed without their actions, and then run nothing.
    const TaggedMomentMenuContent bare;
    // Each entry must return false here. Calling an empty std::function would throw
    // std::bad_function_call instead.
    for (const auto& entry : taggedMomentMenuEntries(bare))
        EXPECT_FALSE(runTaggedMomentMenuEntry(bare, entry)) << entry.title;
}

// Three rules are pinned separately. The start can move to a playhead before the end, the end to a
// playhead after the start and not past a known duration, and a split needs a playhead between the
// two. A playhead 0.0004 s from an edge counts as being on it for setting that edge; one 0.0006 s
// from the start does not.
TEST(TaggedMomentMenuContentTest, PlayheadEntriesAreEnabledByTheControllersRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double start, end;
        // An empty duration means unknown. The rows with 0, -1 and infinity expect the same
        // answers as an unknown one.
        std::optional<double> playhead, duration;
        bool setStart, setEnd, split;
    };
    // At 10.0004 the start counts as already there, yet the split is still allowed, because the
    // tolerance does not apply to it. A playhead at 25 is 0.0005 s past a duration of 24.9995 and
    // may become the end; past a duration of 24 it is a full second over and may not.
    const Case cases[] = {
        {"inside", 10, 20, 15, std::nullopt, true, true, true},
        {"at the start", 10, 20, 10, std::nullopt, false, false, false},
        {"within the tolerance of the start", 10, 20, 10.0004, std::nullopt, false, true, true},
        {"just outside the tolerance of the start", 10, 20, 10.0006, std::nullopt, true, true, true},
        {"at the end", 10, 20, 20, std::nullopt, false, false, false},
        {"within the tolerance of the end", 10, 20, 19.9996, std::nullopt, true, false, true},
        {"just past the end of a 20 s file", 10, 20, 20.0004, 20.0, false, false, false},
        {"past the end, no known duration", 10, 20, 25, std::nullopt, false, true, false},
        {"past a known duration", 10, 20, 25, 24.0, false, false, false},
        {"less than a millisecond past the duration", 10, 20, 25, 24.9995, false, true, false},
        {"a zero duration limits nothing", 10, 20, 25, 0.0, false, true, false},
        {"a negative duration limits nothing", 10, 20, 25, -1.0, false, true, false},
        {"an endless duration limits nothing", 10, 20, 25, inf, false, true, false},
        {"before the Moment", 10, 20, 5, 60.0, true, false, false},
        {"a negative playhead", 10, 20, -1, 60.0, false, false, false},
        {"a playhead that is not a number", 10, 20, nan, 60.0, false, false, false},
        {"an endless playhead", 10, 20, inf, std::nullopt, false, false, false},
        {"no playhead", 10, 20, std::nullopt, 60.0, false, false, false},
        {"zero length, at its point", 10, 10, 10, 60.0, false, false, false},
        {"zero length, before it", 10, 10, 9, 60.0, true, false, false},
        {"zero length, after it", 10, 10, 10.5, 60.0, false, true, false},
    };
    for (const Case& c : cases) {
        TaggedMomentMenuContent content = fullContent();
        content.primaryRange = MomentInterval(c.start, c.end);
        content.playhead = c.playhead;
        content.mediaDuration = c.duration;
        // Entries that share a kind, such as the two separators, overwrite each other, so the map
        // keeps the answer of the last one.
        std::map<Kind, bool> enabled;
        for (const auto& entry : taggedMomentMenuEntries(content))
            enabled[entry.kind] = taggedMomentMenuEntryEnabled(content, entry);
        // The content's own answer must agree with the menu entry's. It is asked before the skip
        // below, so it is also checked without a playhead, where it must be false.
        EXPECT_EQ(content.canSetEndToPlayhead(), c.setEnd) << c.name;
        // The skip matters because operator[] inserts false for a kind that was not listed. The
        // checks below would then pass without showing whether the entry was absent or merely
        // disabled.
        if (!c.playhead) {
            // Not offered at all without one.
            EXPECT_FALSE(enabled.contains(Kind::trimStart) || enabled.contains(Kind::split)) << c.name;
            continue;
        }
        EXPECT_EQ(enabled[Kind::trimStart], c.setStart) << c.name;
        EXPECT_EQ(enabled[Kind::trimEnd], c.setEnd) << c.name;
        EXPECT_EQ(enabled[Kind::split], c.split) << c.name;
        // Everything else is always enabled; separators never.
        EXPECT_TRUE(enabled[Kind::play] && enabled[Kind::export_] && enabled[Kind::edit] && enabled[Kind::remove])
            << c.name;
        EXPECT_FALSE(enabled[Kind::separator]) << c.name;
    }
}

// The title quotes a tag when there is exactly one name. No names and two names both fall back to
// the plain title.
TEST(TaggedMomentMenuContentTest, EditTitleNamesASingleTag) {
    MomentEditRequest request;
    EXPECT_EQ(request.title(), "Edit Moment");
    request.tagNames = {"Interview"};
    EXPECT_EQ(request.title(), "Edit \u201cInterview\u201d Moment");
    request.tagNames = {"A", "B"};
    EXPECT_EQ(request.title(), "Edit Moment");
}

TEST(TaggedMomentMenuContentTest, AnEditRequestIsTheSameWhateverOrderItsTagsCameIn) {
    const std::string alpha = "0A1B2C3D-0000-4000-8000-000000000001";
    const std::string beta = "9F2E0000-0000-4000-8000-0000000000FF";
    // Beta comes first here although its id sorts after alpha's, so the expected id can only come
    // from sorting.
    MomentEditRequest one{"/m/a b.mov", {beta, alpha}, {"Beta", "Alpha"}, MomentInterval(12, 20.5), 60.0};
    MomentEditRequest other = one;
    // The names stay as they were. Equality ignores the order of the tag ids but not that of the
    // names, as a row of the table below shows.
    other.tagIDs = {alpha, beta};
    // The id joins the file, the range and the sorted tag ids with bars. Whole seconds keep a
    // decimal, so 12 is written 12.0.
    EXPECT_EQ(one.id(), "/m/a b.mov|12.0-20.5|" + alpha + "," + beta);
    EXPECT_EQ(one.id(), other.id());
    EXPECT_EQ(one, other);
    // Lower-case UUID text is the same tag; the id writes it upper-case.
    other.tagIDs = {"9f2e0000-0000-4000-8000-0000000000ff", alpha};
    EXPECT_EQ(other.id(), one.id());
    EXPECT_EQ(other, one);

    // Every change must break equality, but some must leave the id alone. The two therefore cannot
    // stand in for each other.
    struct Change {
        const char* what;
        std::function<void(MomentEditRequest&)> apply;
        bool sameID;  // only the title's names and the duration stay out of the id
    };
    const Change changes[] = {
        {"another file", [](MomentEditRequest& r) { r.url = "/m/b.mov"; }, false},
        {"one tag fewer", [&](MomentEditRequest& r) { r.tagIDs = {alpha}; }, false},
        {"names in another order", [](MomentEditRequest& r) { r.tagNames = {"Alpha", "Beta"}; }, true},
        {"another start", [](MomentEditRequest& r) { r.range = MomentInterval(3.25, 20.5); }, false},
        {"a duration unknown", [](MomentEditRequest& r) { r.duration.reset(); }, true},
        {"another duration", [](MomentEditRequest& r) { r.duration = 61.0; }, true},
    };
    for (const Change& c : changes) {
        MomentEditRequest changed = one;
        c.apply(changed);
        EXPECT_NE(changed, one) << c.what;
        EXPECT_EQ(changed.id() == one.id(), c.sameID) << c.what;
    }
    MomentEditRequest small = one;
    // A very small time is written with an exponent, so 0.00001 becomes 1e-05 in the id.
    small.range = MomentInterval(0.00001, 3.25);
    EXPECT_EQ(small.id(), "/m/a b.mov|1e-05-3.25|" + alpha + "," + beta);
}

}  // namespace
}  // namespace tovrin
