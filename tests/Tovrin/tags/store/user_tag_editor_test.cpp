// The tag editor on a real tag database and real files: loading a
// selection (targets, pending sources, duration, folder tags), the lists
// derived from its fields, adding and removing tags, and combining,
// retiming and splitting Moments through the controller's pipeline.
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/timecode/time_code.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/test_gate.h"
#include "tests/support/tool_runner.h"

#include <fstream>

#include <utime.h>

namespace tovrin {
namespace {

using test::TagStoreTest;

// Gives each test its own controller on the fixture's store and helpers that turn asynchronous
// loads and changes into steps. The launcher is declared before the controller, so it is destroyed
// after it.
class UserTagEditorTest : public TagStoreTest {
protected:
    TaskLauncher m_launcher{4};
    std::unique_ptr<UserTagController> m_controller;
    test::TestGate m_gate;

    // The base class goes first because the controller is built on the store it prepares.
    void SetUp() override {
        TagStoreTest::SetUp();
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
    }
    // Opens the gate even when a test stopped early on a failed assertion. A task still blocked at
    // the gate could otherwise hold up the destruction of the controller and launcher.
    void TearDown() override { m_gate.open(); }

    UserTagEditor& editor() { return m_controller->inspector(); }

    // Selects and waits for the load, folder step included, to end.
    void selectAndWait(std::vector<UserTagSelection> selection, UserTagEditor::DurationLoader loader = {}) {
        UserTagEditor& e = editor();
        // Without a loader argument the editor keeps the one set by an earlier call in the same
        // test, or its own default if there was none.
        if (loader) e.setDurationLoader(std::move(loader));
        bool finished = false;
        auto connection = QObject::connect(&e, &UserTagEditor::loadFinished, [&] { finished = true; });
        e.select(std::move(selection));
        ASSERT_TRUE(test::runEventsUntil([&] { return finished; }));
        // The lambda refers to a local variable, so the connection must not outlive this call.
        QObject::disconnect(connection);
    }
    // Starts a change with a completion callback and runs events until it is called. The result
    // says whether the change ended at all, not whether it succeeded; tests read errorMessage()
    // for that.
    bool settleChange(const std::function<void(std::function<void()>)>& start) {
        bool done = false;
        start([&] { done = true; });
        return test::runEventsUntil([&] { return done; });
    }
    // Answers with the same duration for any path, so the empty or fake media files in these tests
    // need not be readable. An absent value stands for a duration that could not be read.
    static UserTagEditor::DurationLoader fixed(std::optional<double> seconds) {
        return [seconds](const fs::path&) { return seconds; };
    }
    static UserTagSelection whole(const std::string& path) { return {path, UserTagExtent::wholeFile()}; }
    static UserTagSelection moment(const std::string& path, double start, double end) {
        return {path, UserTagExtent::range(MomentInterval(start, end))};
    }
    // Counts stored rows, which tells a registered file from one the editor has merely observed.
    std::int64_t storedSources() { return std::stoll(value("SELECT COUNT(*) FROM user_tag_sources")); }
    static std::vector<std::string> names(const std::vector<UserTag>& tags) {
        std::vector<std::string> out;
        for (const UserTag& tag : tags) out.push_back(tag.name.display());
        return out;
    }
};

// ---- Load -----------------------------------------------------------------

TEST_F(UserTagEditorTest, LoadsSelectionsIntoTargetsSourcesAndDuration) {
    const UserTag beach = tag("Beach");
    const UserTagSource clip = tagged(observe(file("Clips/clip.mov")), {beach});
    const std::string fresh = file("Clips/new.mov");
    const std::string png = m_dir.path().string() + "/Clips/still.png";
    // A real image is needed for the case in which a Moment is refused because of the kind of
    // file, although its range 0 to 1 would fit the 30 seconds the loader reports.
    test::runFfmpeg("-f lavfi -i color=c=red:s=4x4 -frames:v 1 " + test::shellQuote(png));

    // The field duration is what the loader answers, and mediaDuration is what the editor should
    // publish from it. The two differ when several items are selected, when the load is refused,
    // and when nothing could be read.
    struct Case {
        const char* name;
        std::vector<UserTagSelection> selection;
        std::optional<double> duration;
        std::size_t targets;
        std::size_t pending;
        std::optional<std::string> message;
        std::optional<double> mediaDuration;
    };
    const std::string invalid = UserTagEditor::kInvalidRangeLoadMessage;
    // Selecting a file twice gives one target but two pending sources, one per selected item. An
    // end may pass the duration by up to a millisecond: with 10.1 seconds, 10.1005 and 10.101
    // load, while 10.102 is refused and leaves both lists empty. Without a known duration there is
    // no limit to compare with, so the Moment from 1 to 2 loads.
    const std::vector<Case> cases = {
        {"same file twice", {whole(clip.path), whole(clip.path)}, 30, 1, 2, std::nullopt, std::nullopt},
        {"untagged file", {whole(fresh)}, 30, 1, 1, std::nullopt, 30},
        {"moment just inside", {moment(clip.path, 2, 10.1005)}, 10.1, 1, 1, std::nullopt, 10.1},
        // 10.101 - 10.1 is 0.0010000000000012 in doubles: one millisecond, not more.
        {"moment one millisecond past", {moment(clip.path, 2, 10.101)}, 10.1, 1, 1, std::nullopt, 10.1},
        {"moment outside", {moment(clip.path, 2, 10.102)}, 10.1, 0, 0, invalid, std::nullopt},
        {"moment on an image", {moment(png, 0, 1)}, 30, 0, 0, invalid, std::nullopt},
        {"unreadable duration, whole file", {whole(clip.path)}, std::nullopt, 1, 1, std::nullopt, std::nullopt},
        {"unreadable duration, moment", {moment(clip.path, 1, 2)}, std::nullopt, 1, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectAndWait(c.selection, fixed(c.duration));
        EXPECT_FALSE(editor().isLoading());
        EXPECT_EQ(editor().targets().size(), c.targets);
        EXPECT_EQ(editor().pendingSources().size(), c.pending);
        EXPECT_EQ(editor().errorMessage(), c.message);
        EXPECT_EQ(editor().mediaDuration(), c.mediaDuration);
    }

    selectAndWait({whole(clip.path), whole(clip.path)});
    // A file that is already stored comes back under its stored id, for both entries of the
    // selection.
    EXPECT_EQ(editor().pendingSources()[0].id, clip.id);
    EXPECT_EQ(editor().pendingSources()[1].id, clip.id);
    EXPECT_TRUE(test::hasTag(editor().state(), "Beach"));

    selectAndWait({whole(fresh)});
    // A new file gets an id as soon as it is observed, and its target already uses that id
    // although no row exists yet.
    EXPECT_EQ(editor().targets()[0].sourceID, editor().pendingSources()[0].id);
    EXPECT_EQ(storedSources(), 1);  // observed only
}

TEST_F(UserTagEditorTest, ReadsDurationFromMediaOrLeavesItAbsent) {
    const std::string video = m_dir.path().string() + "/clip.mp4";
    test::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -pix_fmt yuv420p " + test::shellQuote(video));
    const std::string garbage = file("broken.mov", "not a movie");

    // No loader is set in this test, so the editor's default one reads the file. canonical()
    // resolves symbolic links in the path of the temporary directory.
    selectAndWait({whole(fs::canonical(video).string())});
    ASSERT_TRUE(editor().mediaDuration());
    // At 10 frames a second the tolerance of 0.2 is two frames, which leaves room for how the
    // container rounds its length.
    EXPECT_NEAR(*editor().mediaDuration(), 2.0, 0.2);

    selectAndWait({whole(garbage)});
    EXPECT_FALSE(editor().mediaDuration());
    // For a whole file an unreadable duration is no error: the target loads and the duration just
    // stays absent.
    EXPECT_FALSE(editor().errorMessage());
    EXPECT_EQ(editor().targets().size(), 1u);
}

TEST_F(UserTagEditorTest, SummariesAndRangeFieldsFollowTheSelection) {
    const std::string a = file("a.mov"), b = file("b.mov");
    // An interval of no length reads as a point in time. Several items are counted as selected,
    // duplicates included, so a, b and a make 3. One Moment among them is enough for the text to
    // speak of Moments.
    const std::vector<std::pair<std::vector<UserTagSelection>, std::string>> cases = {
        {{whole(a)}, "Entire file \u00b7 a.mov"},
        {{moment(a, 65, 65)}, "Moment at " + preciseTimeCode(65)},
        {{moment(a, 2, 4.5)}, preciseTimeCode(2) + "\u2013" + preciseTimeCode(4.5)},
        {{whole(a), whole(b), whole(a)}, "3 selected files"},
        {{whole(a), moment(b, 1, 2)}, "2 selected Moments"},
        {{}, "0 selected files"},
    };
    for (const auto& [selection, summary] : cases) {
        SCOPED_TRACE(summary);
        // The text comes from the selection alone, without a load, so it can be checked even for
        // an empty selection.
        EXPECT_EQ(UserTagEditor::selectionSummaryText(selection), summary);
    }
    selectAndWait({moment(a, 65, 65)}, fixed(100));
    EXPECT_EQ(editor().rangeStart(), preciseTimeCode(65));
    EXPECT_EQ(editor().rangeEnd(), preciseTimeCode(65));
}

TEST_F(UserTagEditorTest, SupersededLoadPublishesNothing) {
    // Closed before the controller exists, so the first load is certain to be stuck waiting for
    // the store when the second selection arrives.
    m_gate.close();
    UserTagController gated(m_launcher, nullptr, [this] {
        m_gate.pass();
        return m_store;
    });
    // The fixture writes through m_store directly and does not pass the gate, so the rows can be
    // prepared while it is closed.
    const UserTag beach = tag("Beach");
    const UserTagSource first = tagged(observe(file("first.mov")), {beach});
    const std::string second = file("second.mov");
    UserTagEditor& e = gated.inspector();
    e.setDurationLoader(fixed(5));
    int finished = 0;
    QObject::connect(&e, &UserTagEditor::loadFinished, [&] { ++finished; });
    e.select({whole(first.path)});
    e.select({whole(second)});
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return finished > 0; }));
    ASSERT_EQ(e.targets().size(), 1u);
    // The first file is stored and the second is not. A result of the first load would therefore
    // show up as this id and as a source in the state.
    EXPECT_NE(e.targets()[0].sourceID, first.id);
    EXPECT_EQ(e.pendingSources()[0].path, second);
    EXPECT_TRUE(e.state().sources.empty());
    EXPECT_FALSE(e.isLoading());
    // The overtaken load must not announce its end either, otherwise a listener would take it for
    // the end of the current one.
    EXPECT_EQ(finished, 1);
}

TEST_F(UserTagEditorTest, SelectionKeySeparatesCraftedPaths) {
    // These pairs would collide if path, numbers and kind were simply joined. "/m/a1" with 2 and
    // "/m/a" with 12 both give "/m/a12", and a line break inside a path looks like one between two
    // paths.
    const std::vector<std::pair<std::vector<UserTagSelection>, std::vector<UserTagSelection>>> pairs = {
        {{moment("/m/a1", 2, 30)}, {moment("/m/a", 12, 30)}},
        {{whole("/m/a\nb")}, {whole("/m/a"), whole("b")}},
        {{whole("/m/afile")}, {{"/m/a", UserTagExtent::wholeFile()}}},
    };
    for (const auto& [left, right] : pairs) EXPECT_NE(UserTagEditor::selectionKey(left), UserTagEditor::selectionKey(right));
    // Negative zero equals zero but is printed with a sign, so it must not lead to a different key
    // for the same range.
    EXPECT_EQ(UserTagEditor::selectionKey({moment("/m/a", -0.0, 1)}), UserTagEditor::selectionKey({moment("/m/a", 0, 1)}));
    EXPECT_EQ(UserTagEditor::selectionKey({}), "");
}

TEST_F(UserTagEditorTest, AdoptKeepsOrReloadsWithTypedTexts) {
    const UserTag beach = tag("Beach");
    const UserTagSource clip = tagged(observe(file("clip.mov")), {beach});
    selectAndWait({moment(clip.path, 1, 2)}, fixed(30));
    // Both texts differ from what a fresh load would fill in: the draft starts elsewhere, and the
    // selected Moment ends at 2 seconds, not 3.
    editor().setDraft("Sun");
    editor().setRangeEnd("00:03");

    // This archive still contains the target's source, so the editor can take it over as it
    // stands, without loading.
    UserTagArchive covering = editor().state();
    // The extra tag exists in this archive and not in the database. That it is gone at the end
    // proves that the state was read from the store again.
    covering.tags.push_back({Uuid::random(), UserTagName::make("Extra"), 1, 1});
    editor().adopt(covering);
    EXPECT_FALSE(editor().isLoading());
    EXPECT_EQ(editor().state(), covering);

    bool finished = false;
    QObject::connect(&editor(), &UserTagEditor::loadFinished, [&] { finished = true; });
    // With the target's source gone the editor has to load anew. The typed texts must hold both
    // while loading and after it, so a reload in the background does not undo the user's typing.
    editor().adopt(UserTagArchive{});  // lacks the target's source
    EXPECT_TRUE(editor().isLoading());
    EXPECT_EQ(editor().draft(), "Sun");
    EXPECT_EQ(editor().rangeEnd(), "00:03");
    ASSERT_TRUE(test::runEventsUntil([&] { return finished; }));
    EXPECT_EQ(editor().draft(), "Sun");
    EXPECT_EQ(editor().rangeEnd(), "00:03");
    EXPECT_FALSE(test::hasTag(editor().state(), "Extra"));
}

// ---- Derived lists -------------------------------------------------------------

TEST_F(UserTagEditorTest, TokensGroupsAndSourceTagsOfOneAndTwoFiles) {
    const UserTag a = tag("Alpha"), b = tag("Bravo");
    const UserTagSource one = tagged(observe(file("one.mov")), {a});
    // Puts Bravo on seconds 3 to 4 of the first file. The tag is then on the file's Moment but not
    // on the file as a whole, the difference the following lists depend on.
    m_store->write([&](Connection& db) {
        insertAssignment(db, {b.id, {one.id, UserTagExtent::range(MomentInterval(3, 4))}, 700'000'100});
    });
    const UserTagSource two = tagged(observe(file("two.mov")), {a, b});

    selectAndWait({whole(one.path)}, fixed(30));
    ASSERT_EQ(editor().tokens().size(), 1u);
    // A token carries the number of targets that have the tag and the number of targets
    // altogether. Bravo gets none here because the selected target is the whole file.
    EXPECT_EQ(editor().tokens()[0], (UserTagEditor::Token{a, 1, 1}));
    EXPECT_EQ(editor().sharedTagIDs(), std::set<Uuid>{a.id});
    // Unlike the tokens, this set takes in tags found on any part of the single source, so Bravo
    // belongs to it.
    EXPECT_EQ(editor().sourceTagIDs(), (std::set<Uuid>{a.id, b.id}));
    ASSERT_EQ(editor().rangeGroups().size(), 1u);
    EXPECT_EQ(editor().rangeGroups()[0], (UserTagEditor::RangeGroup{b, {MomentInterval(3, 4)}}));
    const auto groups = editor().scopedGroups();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].title, "In this video");
    EXPECT_EQ(names(groups[0].tags), std::vector<std::string>{"Bravo"});

    selectAndWait({whole(one.path), whole(two.path)}, fixed(30));
    ASSERT_EQ(editor().tokens().size(), 2u);
    EXPECT_EQ(editor().tokens()[0], (UserTagEditor::Token{a, 2, 2}));
    // Bravo counts 1 of 2: the second file carries it as a whole, while the Moment in the first
    // file does not count for that file's target.
    EXPECT_EQ(editor().tokens()[1], (UserTagEditor::Token{b, 1, 2}));
    // With two files there is no single source, so the lists that describe one file are empty and
    // the group "In this video" goes away.
    EXPECT_FALSE(editor().singleSourceID());
    EXPECT_TRUE(editor().sourceTagIDs().empty());
    EXPECT_TRUE(editor().rangeGroups().empty());
    for (const auto& group : editor().scopedGroups()) EXPECT_NE(group.title, "In this video");
}

// A retired tag's assignments count for the tag that took its place. The
// store's archives never carry them (validation refuses an assignment of a
// retired id), so the state comes as the controller hands one over.
TEST_F(UserTagEditorTest, DerivedListsFollowRedirectsToTheTagThatTookThePlace) {
    const UserTag kept = tag("Harbour"), other = tag("Pier");
    const UserTagSource one = tagged(observe(file("one.mov")), {kept});
    const UserTagSource two = tagged(observe(file("two.mov")), {other});
    selectAndWait({whole(one.path), whole(two.path)}, fixed(30));
    ASSERT_EQ(editor().targets().size(), 2u);

    const Uuid retired = Uuid::random();
    UserTagArchive state = editor().state();
    // Maps the retired id to the tag that replaced it; the derived lists have to look ids up here
    // before counting or grouping.
    state.redirects = {{retired, kept.id}};
    // The second file carries the retired id on the whole file and on a Moment.
    state.assignments.push_back({retired, {two.id, UserTagExtent::wholeFile()}, 700'000'200});
    state.assignments.push_back({retired, {two.id, UserTagExtent::range(MomentInterval(1, 2))}, 700'000'300});
    // Replaces the state in place, so the lists can be read at once without running events.
    editor().adoptState(state);

    struct Expected {
        const char* what;
        std::function<bool()> holds;
    };
    // The first file has the kept tag itself and the second has it through the retired id, which
    // makes 2 of 2. Without following the redirect the kept tag would count 1 of 2. Each condition
    // carries a name, and all of them are evaluated even if one fails.
    const std::vector<Expected> expectations = {
        {"the kept tag counts both files",
         [&] {
             const auto& tokens = editor().tokens();
             return std::any_of(tokens.begin(), tokens.end(),
                                [&](const auto& t) { return t.tag.id == kept.id && t.count == 2 && t.total == 2; });
         }},
        {"no token of the retired id",
         [&] {
             const auto& tokens = editor().tokens();
             return std::none_of(tokens.begin(), tokens.end(), [&](const auto& t) { return t.tag.id == retired; });
         }},
        {"the kept tag is shared by both", [&] { return editor().sharedTagIDs().contains(kept.id); }},
        {"the retired id is never shared", [&] { return !editor().sharedTagIDs().contains(retired); }},
    };
    for (const auto& e : expectations) EXPECT_TRUE(e.holds()) << e.what;

    // On the second file alone its Moment groups under the kept tag.
    selectAndWait({whole(two.path)}, fixed(30));
    // The new selection loaded its state from the store, which knows nothing of the redirect, so
    // the prepared state has to be handed over again.
    editor().adoptState(state);
    ASSERT_EQ(editor().rangeGroups().size(), 1u);
    EXPECT_EQ(editor().rangeGroups()[0], (UserTagEditor::RangeGroup{kept, {MomentInterval(1, 2)}}));
    EXPECT_TRUE(editor().sourceTagIDs().contains(kept.id));
    EXPECT_FALSE(editor().sourceTagIDs().contains(retired));
    // Pier comes from the file's own assignment and Harbour from the redirected one.
    EXPECT_EQ(names(editor().wholeFileTags()), (std::vector<std::string>{"Harbour", "Pier"}));
}

TEST_F(UserTagEditorTest, TypedRangeDecidesEffectiveTargetsAndOwnMoment) {
    const UserTag a = tag("Alpha");
    const UserTagSource clip = tagged(observe(file("clip.mov")), {a}, MomentInterval(2, 5));
    selectAndWait({moment(clip.path, 2, 5)}, fixed(10));
    ASSERT_TRUE(editor().isEditingMoment());
    // The stored Moment from 2 to 5 is the range being edited, so it is not also listed among the
    // file's other Moments.
    EXPECT_TRUE(editor().rangeGroups().empty());  // its own range
    EXPECT_EQ(editor().tokens().size(), 1u);

    struct Case {
        std::string end;
        std::optional<MomentInterval> effective;
    };
    // With a duration of 10 seconds, an end half a millisecond past it is accepted and cut back to
    // 10, while one two milliseconds past it makes the range invalid. An end of 6 is used as
    // typed.
    for (const Case& c : std::vector<Case>{{"00:10.0005", MomentInterval(2, 10)}, {"00:10.002", std::nullopt}, {"00:06", MomentInterval(2, 6)}}) {
        SCOPED_TRACE(c.end);
        editor().setRangeEnd(c.end);
        if (c.effective) {
            ASSERT_EQ(editor().effectiveTargets().size(), 1u);
            EXPECT_EQ(editor().effectiveTargets()[0].extent, UserTagExtent::range(*c.effective));
            EXPECT_TRUE(editor().canAddTag("Alpha"));
            // The typed range no longer equals 2 to 5, so the stored Moment now counts as another
            // one.
            ASSERT_EQ(editor().rangeGroups().size(), 1u);  // the stored Moment now listed
        } else {
            // An invalid range leaves no target to act on, so there are no tokens and even an
            // existing tag name cannot be added.
            EXPECT_TRUE(editor().effectiveTargets().empty());
            EXPECT_TRUE(editor().tokens().empty());
            EXPECT_FALSE(editor().canAddTag("Alpha"));
        }
    }
}

TEST_F(UserTagEditorTest, DraftFiltersSuggestionsAndGroups) {
    std::vector<UserTag> tags;
    // The order matters below: index 0 is "Sea", used for the sibling file, and index 7 is
    // "Other", used for the Moment.
    for (const char* name : {"Sea", "Seal", "Season", "Seat", "Seaweed", "Seashore", "Seabird", "Other"}) tags.push_back(tag(name));
    // The file itself has no tag as a whole. "Other" on one of its Moments fills the group for the
    // video, and "Sea" on its sibling fills the one for the folder.
    const UserTagSource mine = tagged(observe(file("Trip/mine.mov")), {}, std::nullopt);
    m_store->write([&](Connection& db) {
        insertAssignment(db, {tags[7].id, {mine.id, UserTagExtent::range(MomentInterval(1, 2))}, 700'000'100});
    });
    const UserTagSource sibling = tagged(observe(file("Trip/sibling.mov")), {tags[0]});
    selectAndWait({whole(mine.path)}, fixed(30));
    EXPECT_EQ(editor().folderTagIDs().count(tags[0].id), 1u);

    struct Case {
        std::string draft;
        std::vector<std::string> suggestions;
        std::size_t groups;
    };
    // A draft of blanks counts as no filter and suggests nothing. With "sea" the group holding
    // "Other" drops out, leaving 1. Six names remain to suggest, in alphabetical order, and the
    // limit of five cuts off "Seaweed".
    const std::vector<Case> cases = {
        {"   ", {}, 2},                                                  // unfiltered groups
        {"se\x01", {}, 0},                                               // a control character: nothing passes
        {"sea", {"Seabird", "Seal", "Seashore", "Season", "Seat"}, 1},  // five of six; "Sea" is a folder tag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft);
        editor().setDraft(c.draft);
        EXPECT_EQ(names(editor().suggestions()), c.suggestions);
        EXPECT_EQ(editor().scopedGroups().size(), c.groups);
    }
    editor().setDraft("");
    const auto groups = editor().scopedGroups();
    ASSERT_EQ(groups.size(), 2u);
    // The group for the video comes first, so the one for the folder is at index 1.
    EXPECT_EQ(groups[1].title, "In this folder");
    EXPECT_EQ(names(groups[1].tags), std::vector<std::string>{"Sea"});
    (void)sibling;
}

TEST_F(UserTagEditorTest, SeveralMomentsAndFoldersDescribeTheSelection) {
    const std::string a = file("One/a.mov"), b = file("Two/b.mov");
    std::vector<UserTagSelection> six;
    // The Moments alternate between two files in different folders, and their ranges run from 0 to
    // 1 up to 5 to 6, well inside the 30 seconds.
    for (int i = 0; i < 6; ++i) six.push_back(moment(i % 2 ? a : b, i, i + 1));
    selectAndWait(six, fixed(30));
    // The first four ranges are written out in the order of the selection and the other two are
    // counted, without naming the files they belong to.
    EXPECT_EQ(editor().momentRangesSummary(),
              preciseTimeCode(0) + "\u2013" + preciseTimeCode(1) + ", " + preciseTimeCode(1) + "\u2013" +
                  preciseTimeCode(2) + ", " + preciseTimeCode(2) + "\u2013" + preciseTimeCode(3) + ", " +
                  preciseTimeCode(3) + "\u2013" + preciseTimeCode(4) + ", and 2 more");
    const UserTag shared = tag("Shared");
    tagged(observe(file("One/c.mov")), {shared});
    selectAndWait({moment(a, 1, 2), moment(b, 1, 2)}, fixed(30));
    const auto groups = editor().scopedGroups();
    ASSERT_EQ(groups.size(), 1u);
    // The title is plural because the two files lie in different folders, even though the tag was
    // found in just one of them.
    EXPECT_EQ(groups[0].title, "In these folders");
}

// ---- Actions ---------------------------------------------------------------------

TEST_F(UserTagEditorTest, AddingRegistersANewFileOnceAndUndoesAsOne) {
    const std::string fresh = file("fresh.mov");
    selectAndWait({whole(fresh)}, fixed(30));
    // Remembered before anything is stored, to show that registering the file keeps the id it was
    // observed under. Targets that already use this id stay valid.
    const Uuid observedID = editor().pendingSources()[0].id;
    ASSERT_TRUE(settleChange([&](auto done) { editor().addTag("Beach", editor().effectiveTargets(), done); }));
    EXPECT_FALSE(editor().errorMessage());
    EXPECT_EQ(storedSources(), 1);
    EXPECT_EQ(m_controller->undoActionName(), std::string("Add Tag"));
    ASSERT_EQ(editor().tokens().size(), 1u);
    const Uuid storedID = editor().targets()[0].sourceID;
    EXPECT_EQ(editor().pendingSources()[0].id, storedID);
    EXPECT_EQ(storedID, observedID);

    ASSERT_TRUE(settleChange([&](auto done) { editor().addTag("Sunny", editor().effectiveTargets(), done); }));
    // The second tag finds the file registered and adds no second row.
    EXPECT_EQ(storedSources(), 1);
    EXPECT_EQ(editor().tokens().size(), 2u);

    for (int i = 0; i < 2; ++i) {
        m_controller->undo();
        // Undo runs asynchronously, so the first must have settled before the next one starts.
        ASSERT_TRUE(test::runEventsUntil([&] { return !m_controller->isBusy(); }));
    }
    EXPECT_FALSE(m_controller->canUndo());
    // Registration and first tag form one change: undoing "Sunny" keeps the source, undoing
    // "Beach" removes it.
    EXPECT_EQ(storedSources(), 0);  // the registration went with the first tag
}

TEST_F(UserTagEditorTest, FailedAddLeavesNoRegisteredSource) {
    const std::string fresh = file("fresh.mov");
    selectAndWait({whole(fresh)}, fixed(30));
    const auto targets = editor().targets();
    // A control character makes the name invalid. The new file was part of the same change, so it
    // must not stay behind in the database.
    ASSERT_TRUE(settleChange([&](auto done) { editor().addTag("bad\x01name", editor().effectiveTargets(), done); }));
    EXPECT_EQ(editor().errorMessage(), std::string(UserTagController::kChangeFailedMessage));
    EXPECT_EQ(storedSources(), 0);
    EXPECT_EQ(editor().targets(), targets);
}

TEST_F(UserTagEditorTest, AddRechecksFilesAgainstTheDisk) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> touch;
        bool added;
    };
    // The touch happens between load and add, so the editor's knowledge of the file is out of date
    // by then. Both a modified and a removed file must be refused as stale, not stored with old
    // facts.
    const std::vector<Case> cases = {
        {"unchanged", [](const std::string&) {}, true},
        {"modified", [](const std::string& path) {
             // Sets the access and modification times to a moment long past. Content and size stay
             // the same, so the modification time alone has to reveal the change.
             struct utimbuf times{1'000'000, 1'000'000};
             ::utime(path.c_str(), &times);
         }, false},
        {"removed", [](const std::string& path) { fs::remove(path); }, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a file of its own, so that none of them finds a source registered by an
        // earlier one.
        const std::string path = file("check" + std::to_string(index++) + ".mov");
        selectAndWait({whole(path)}, fixed(30));
        c.touch(path);
        ASSERT_TRUE(settleChange([&](auto done) { editor().addTag("Beach", editor().effectiveTargets(), done); }));
        EXPECT_EQ(!editor().errorMessage(), c.added);
        if (!c.added) {
            EXPECT_EQ(editor().errorMessage(), std::string(UserTagController::kStaleChangeMessage));
        }
    }
    // One row, from the unchanged file: the two refused additions registered nothing.
    EXPECT_EQ(storedSources(), 1);
}

TEST_F(UserTagEditorTest, RemovesTagsAndMoments) {
    const UserTag a = tag("Alpha");
    const UserTagSource clip = tagged(observe(file("clip.mov")), {a});
    // Alpha is on the whole file and, in addition, on the Moments 1 to 2 and 5 to 6. The steps
    // below remove the Moments first and the tag on the whole file after that.
    m_store->write([&](Connection& db) {
        for (double s : {1.0, 5.0})
            insertAssignment(db, {a.id, {clip.id, UserTagExtent::range(MomentInterval(s, s + 1))}, 700'000'100});
    });
    selectAndWait({whole(clip.path)}, fixed(30));
    // Both Moments go in one call and therefore as one change under one undo name.
    ASSERT_TRUE(settleChange([&](auto done) { editor().removeMoments({{a.id, MomentInterval(1, 2)}, {a.id, MomentInterval(5, 6)}}, done); }));
    EXPECT_EQ(m_controller->undoActionName(), std::string("Remove Moments"));
    EXPECT_TRUE(editor().rangeGroups().empty());
    // removeTag() merely builds the change from the tag and the targets; runChange() is what
    // carries it out.
    ASSERT_TRUE(settleChange([&](auto done) { editor().runChange(UserTagEditor::removeTag(a, editor().effectiveTargets()), done); }));
    EXPECT_EQ(m_controller->undoActionName(), std::string("Remove Tag"));
    EXPECT_TRUE(editor().tokens().empty());
}

TEST_F(UserTagEditorTest, CombinesChosenMomentsOfOneTag) {
    const UserTag a = tag("Alpha");
    const UserTagSource clip = tagged(observe(file("clip.mov")), {});
    // Three Moments: 1 to 2, 3 to 4 and 5 to 6. The middle one is left out of the choice later on.
    m_store->write([&](Connection& db) {
        for (double s : {1.0, 3.0, 5.0})
            insertAssignment(db, {a.id, {clip.id, UserTagExtent::range(MomentInterval(s, s + 1))}, 700'000'100});
    });
    auto sink = std::make_shared<MemoryTraceSink>();
    editor().setSignposter(std::make_shared<Signposter>("com.tovrin.mac", UserTagEditor::kSignpostCategory, sink));
    selectAndWait({whole(clip.path)}, fixed(30));

    // One Moment cannot be combined, and neither can a choice in which one no longer exists.
    // Otherwise the result reaches from the earliest start to the latest end, so 1 to 2 and 5 to 6
    // give 1 to 6.
    EXPECT_FALSE(editor().combinedRange(a.id, {MomentInterval(1, 2)}));
    EXPECT_FALSE(editor().combinedRange(a.id, {MomentInterval(1, 2), MomentInterval(7, 8)}));  // no longer there
    EXPECT_EQ(editor().combinedRange(a.id, {MomentInterval(1, 2), MomentInterval(5, 6)}), MomentInterval(1, 6));

    ASSERT_TRUE(settleChange([&](auto done) { editor().combineMoments(a, {MomentInterval(1, 2), MomentInterval(5, 6)}, done); }));
    // The Moment from 3 to 4 was not chosen and stays, although it lies inside the new one.
    EXPECT_EQ(momentsOf(a.id, clip.id), (std::vector<MomentInterval>{MomentInterval(1, 6), MomentInterval(3, 4)}));
    EXPECT_EQ(m_controller->undoActionName(), std::string("Combine Moments"));
    const auto events = sink->events();
    // One begin and one end event, both from the change itself. Asking for the combined range and
    // loading the selection leave no trace in this sink.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, 'b');
    EXPECT_EQ(events[1].phase, 'e');
    EXPECT_EQ(events[1].name, UserTagEditor::kCombineInterval);
    EXPECT_EQ(events[1].category, "TagEditingPerformance");
}

TEST_F(UserTagEditorTest, RetimeAndSplitAnswerWithTheOutcome) {
    const UserTag a = tag("Alpha");
    const UserTagSource clip = tagged(observe(file("clip.mov")), {a}, MomentInterval(2, 8));
    const std::string other = file("other.mov");
    selectAndWait({whole(clip.path)}, fixed(30));

    std::optional<bool> answer;
    const auto ask = [&](const std::function<void(UserTagEditor::BoolDone)>& start) {
        // Cleared first, so that the wait below cannot be satisfied by the answer to an earlier
        // call.
        answer.reset();
        start([&](bool ok) { answer = ok; });
        return test::runEventsUntil([&] { return answer.has_value(); });
    };
    // A split needs a point strictly inside the Moment, since one at 2 or 8 would leave a piece of
    // no length. NaN compares false with every number, so a check that merely looks for values too
    // small or too large would let it through.
    for (double playhead : {2.0, 8.0, std::nan("")}) {
        ASSERT_TRUE(ask([&](auto done) { editor().splitMoment(a, 2, 8, playhead, done); }));
        EXPECT_FALSE(*answer);
        EXPECT_EQ(editor().errorMessage(), std::string(UserTagController::kSplitOutsideMessage));
    }
    ASSERT_TRUE(ask([&](auto done) { editor().splitMoment(a, 2, 8, 5, done); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(momentsOf(a.id, clip.id), (std::vector<MomentInterval>{MomentInterval(2, 5), MomentInterval(5, 8)}));
    // The title passed in becomes the name of the undo step. The Moments are now 1 to 4 and 5 to
    // 8, and the later steps build on that.
    ASSERT_TRUE(ask([&](auto done) { editor().retimeMoment(a, "Edit Moment", MomentInterval(2, 5), MomentInterval(1, 4), done); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(m_controller->undoActionName(), std::string("Edit Moment"));

    // A change still running: the retime is dropped and says so.
    m_gate.close();
    // This change waits at the gate and keeps the controller busy. Its own outcome does not matter
    // here, hence the random id.
    m_controller->performChange([this](UserTagStore& store) {
        m_gate.pass();
        return store.renameTag(Uuid::random(), "x");
    });
    // The answer has to come while the other change is still blocked, so the retime is turned away
    // at once and not queued behind it.
    ASSERT_TRUE(ask([&](auto done) { editor().retimeMoment(a, "Edit Moment", MomentInterval(1, 4), MomentInterval(1, 3), done); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(editor().errorMessage(), std::string(UserTagController::kBusyChangeMessage));
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_controller->isBusy(); }));

    // Splitting and retiming need a single source. With two files selected both answer false, and
    // the split sets no message.
    selectAndWait({whole(clip.path), whole(other)}, fixed(30));
    ASSERT_TRUE(ask([&](auto done) { editor().splitMoment(a, 1, 4, 2, done); }));
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(editor().errorMessage());
    ASSERT_TRUE(ask([&](auto done) { editor().retimeMoment(a, "Edit Moment", MomentInterval(1, 4), MomentInterval(1, 3), done); }));
    EXPECT_FALSE(*answer);
    // None of the refused calls has touched the database.
    EXPECT_EQ(momentsOf(a.id, clip.id), (std::vector<MomentInterval>{MomentInterval(1, 4), MomentInterval(5, 8)}));
}

// ---- tovrin-dev tags editor ------------------------------------------------------

TEST_F(UserTagEditorTest, DevCommandsLoadActAndPrintTheEditor) {
    const UserTag a = tag("Alpha");
    const UserTagSource clip = tagged(observe(file("clip.mov")), {a}, MomentInterval(2, 8));
    const std::string volumes = (m_dir / "volumes.json").string();
    // Describes the volume at the fixture's root with the UUID the fixture uses, so the command
    // sees the same volume facts as the store that recorded the clip.
    std::ofstream(volumes) << Json{{m_root, {{"uuid", test::kVolumeUUID}, {"supportsPersistentIDs", true}, {"removable", false}}}}.dump();
    const std::string selections = (m_dir / "selections.json").string();
    std::ofstream(selections) << Json::array({Json{{"path", clip.path}}}).dump();
    // Pointing HOME into the temporary directory keeps the command away from the user's own files,
    // and the UTF-8 locale suits the middle dot expected in its output.
    const std::map<std::string, std::string> env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};
    const auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"tags"};
        all.insert(all.end(), args.begin(), args.end());
        for (const std::string& extra : std::vector<std::string>{"--db", m_database.string(), "--volume-facts", volumes, selections})
            all.push_back(extra);
        return test::runTovrinDev(all, env, m_dir.path());
    };
    // The commands run as a separate process on the same database file. The fixture gives up its
    // store and writer first and gets them back through reopen() before the final query.
    m_store.reset();
    m_writer.reset();

    // The draft "al" matches Alpha, so its Moment group stays in the output.
    const auto shown = run({"editor", "--draft", "al"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Json editor = json::parse(shown.out);
    EXPECT_EQ(editor["rangeGroups"].size(), 1u);
    EXPECT_EQ(editor["selectionSummary"], "Entire file \u00b7 clip.mov");
    EXPECT_EQ(editor["canAddTag"], true);

    const auto split = run({"editor-split", "--tag", "Alpha", "--moment", "2:8", "--playhead", "5"});
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(json::parse(split.out)["undoActionName"], "Split Moment");
    // The Moment from 2 to 5 exists because the split before it was stored. A playhead on its
    // start is refused with exit code 1 and the same text the editor shows.
    const auto refused = run({"editor-split", "--tag", "Alpha", "--moment", "2:5", "--playhead", "2"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(UserTagController::kSplitOutsideMessage), std::string::npos);
    reopen();
    // The two halves of the one successful split; the refused one added nothing.
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_tag_assignments WHERE target_kind = 'range'"), "2");
}

}  // namespace
}  // namespace tovrin
