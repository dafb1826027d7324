// The tag editor's Moment actions over a real tag database: what a row's
// menu holds for chosen and unchosen rows, the group header's menu, range
// actions handed to the application (point Moments widened, targets in
// order across tags), the trims' refusals, removal and combining.
#include "Tovrin/tags/tag_controller/tagged_moment_actions.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/event_wait.h"

namespace tovrin {
namespace {

using Group = TaggedMomentActions::Group;

// One call of onRangeAction as it arrived. The handler set in SetUp appends these, so a test can
// run several callbacks and then check them by index.
struct HandedAction {
    TaggedRangeAction action;
    std::filesystem::path url;
    std::vector<MomentInterval> ranges;
    std::optional<double> duration;
};

// The actions object is built from the controller's editor and the choice, so it is declared after
// both: members are destroyed in reverse order, and it goes before what it was given.
class TaggedMomentActionsTest : public test::TagStoreTest {
protected:
    TaskLauncher m_launcher{4};
    std::unique_ptr<UserTagController> m_controller;
    std::unique_ptr<TaggedMomentChoice> m_choice;
    std::unique_ptr<TaggedMomentActions> m_actions;
    // These initialisers write to the database before SetUp runs. The rows outlast the reopening
    // in SetUp because the database file stays the same.
    UserTag alpha = seeded("Alpha");
    UserTag beta = seeded("Beta");
    UserTagSource clip;
    std::vector<HandedAction> handed;
    std::vector<std::optional<Uuid>> browsed;

    // The order matters. The base SetUp replaces m_store, so the controller has to be made after
    // it, and the Moments are inserted before select() so that the load finds them.
    void SetUp() override {
        TagStoreTest::SetUp();
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
        // After these inserts Alpha holds 1..2, 3..4 and the point 5..5, and Beta holds 0..10 and
        // 3..4. The range under both tags gives ties between tags, and the point is what gets
        // widened.
        clip = tagged(observe(file("clip.mov")), {alpha}, MomentInterval(1, 2));
        addMoment(alpha, MomentInterval(3, 4));
        addMoment(alpha, MomentInterval(5, 5));
        addMoment(beta, MomentInterval(0, 10));
        addMoment(beta, MomentInterval(3, 4));
        m_controller->onRangeAction = [this](const TaggedRangeAction& action, const std::filesystem::path& url,
                                             const std::vector<MomentInterval>& ranges, std::optional<double> duration) {
            handed.push_back({action, url, ranges, duration});
        };
        m_controller->onBrowse = [this](const std::optional<Uuid>& id) { browsed.push_back(id); };
        m_choice = std::make_unique<TaggedMomentChoice>();
        m_actions = std::make_unique<TaggedMomentActions>(editor(), *m_choice);
        m_actions->setPlayhead(3.5);
        select({{clip.path, UserTagExtent::wholeFile()}});
    }

    UserTagEditor& editor() { return m_controller->inspector(); }
    void addMoment(const UserTag& t, const MomentInterval& range) {
        m_store->write([&](Connection& db) { insertAssignment(db, {t.id, {clip.id, UserTagExtent::range(range)}, 700'000'200}); });
    }
    // Loads a selection, waits for the editor to finish, then brings the choice in line with the
    // new groups. Take group references again after a call.
    void select(std::vector<UserTagSelection> selection) {
        UserTagEditor& e = editor();
        // A fixed length of 10 seconds whatever the path, so the few bytes in clip.mov need not be
        // real media. It is also the bound for widening a point Moment.
        e.setDurationLoader([](const fs::path&) { return std::optional<double>(10); });
        bool finished = false;
        // Connected before select() so that the signal cannot be missed, and disconnected after
        // the wait because the lambda refers to the local flag, which is gone once this method
        // returns.
        auto connection = QObject::connect(&e, &UserTagEditor::loadFinished, [&] { finished = true; });
        e.select(std::move(selection));
        ASSERT_TRUE(test::runEventsUntil([&] { return finished; }));
        QObject::disconnect(connection);
        m_choice->setSingleFileURL(TaggedMomentActions::singleFileURL(e));
        m_choice->pruneMomentSelection(e.rangeGroups());
    }
    // Returns a reference to the element in the editor's groups. It throws for a tag without
    // Moments because gtest's fatal assertions need a function returning void.
    const Group& group(const UserTag& t) {
        for (const Group& g : editor().rangeGroups())
            if (g.tag.id == t.id) return g;
        throw std::runtime_error("no group");
    }
    // Control adds the range to those already chosen, so repeated calls build up a choice, also
    // across tags.
    void choose(const UserTag& t, const MomentInterval& range) {
        m_choice->chooseRange(t.id, Qt::ControlModifier, range.startSeconds(), range.endSeconds());
    }
    // An edit's rows may be readable before the controller is done. Waiting here makes what it
    // records, such as undoActionName, ready to check.
    void settle() { ASSERT_TRUE(test::runEventsUntil([&] { return !m_controller->isBusy(); })); }
};

// A row outside the choice gets a menu for itself alone; a chosen row gets one for the whole
// choice. The single-Moment commands go away once there are several targets, and combining needs
// several targets of one tag.
TEST_F(TaggedMomentActionsTest, RowMenuOfChosenAndUnchosenRows) {
    struct Case {
        const char* name;
        std::vector<std::pair<UserTag*, MomentInterval>> chosen;
        UserTag* rowTag;
        MomentInterval row;
        std::int64_t count;
        bool perMoment;  // playhead, edit, trims and split
        // From the earliest start to the latest end of the targets: 1..2, 3..4 and 5..5 give 1..5,
        // gaps included. Empty where no combine entry is expected.
        std::optional<MomentInterval> combined;
    };
    const std::vector<Case> cases = {
        {"unchosen row while others are chosen",
         {{&alpha, MomentInterval(1, 2)}, {&alpha, MomentInterval(5, 5)}}, &alpha, MomentInterval(3, 4), 1, true,
         std::nullopt},
        {"chosen row alone", {{&alpha, MomentInterval(3, 4)}}, &alpha, MomentInterval(3, 4), 1, true, std::nullopt},
        {"three chosen of the row's tag",
         {{&alpha, MomentInterval(1, 2)}, {&alpha, MomentInterval(3, 4)}, {&alpha, MomentInterval(5, 5)}}, &alpha,
         MomentInterval(3, 4), 3, false, MomentInterval(1, 5)},
        {"three chosen across two tags",
         {{&alpha, MomentInterval(1, 2)}, {&alpha, MomentInterval(3, 4)}, {&beta, MomentInterval(0, 10)}}, &alpha,
         MomentInterval(3, 4), 3, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_choice->resetMomentSelection();
        for (const auto& [t, range] : c.chosen) choose(*t, range);
        const TaggedMomentMenuContent content =
            m_actions->momentMenuContent(group(*c.rowTag), c.row.startSeconds(), c.row.endSeconds());
        EXPECT_EQ(content.primaryRange, c.row);
        EXPECT_EQ(content.removeCount, c.count);
        EXPECT_EQ(content.outputRangeCount, c.count);
        // Just the tag of the clicked row, also in the case whose chosen Moments span Alpha and
        // Beta.
        EXPECT_EQ(content.tags, (std::vector<TaggedMomentMenuContent::TagEntry>{{c.rowTag->id.string(),
                                                                                  c.rowTag->name.display()}}));
        EXPECT_EQ(content.playhead, c.perMoment ? std::optional<double>(3.5) : std::nullopt);
        EXPECT_EQ(static_cast<bool>(content.onEdit), c.perMoment);
        EXPECT_EQ(static_cast<bool>(content.onTrimStart), c.perMoment);
        EXPECT_EQ(static_cast<bool>(content.onTrimEnd), c.perMoment);
        EXPECT_EQ(static_cast<bool>(content.onSplit), c.perMoment);
        EXPECT_EQ(content.combine ? std::optional(content.combine->combined) : std::nullopt, c.combined);
        EXPECT_EQ(content.mediaDuration, std::optional<double>(10));
        ASSERT_TRUE(content.selectAll);
        EXPECT_EQ(content.selectAll->tagName, c.rowTag->name.display());
        EXPECT_TRUE(content.onExport && content.onMerge && content.onShowMoments && content.onPlay && content.onRemove);
    }
}

// The menu is opened on Alpha's 5..5, which is itself chosen, so export and merge receive all four
// chosen Moments, sorted by start and not by the order of choosing.
TEST_F(TaggedMomentActionsTest, RangeActionsPadPointsAndKeepTargetOrderAcrossTags) {
    // Chosen in another order: Beta 3..4, Alpha 5..5, Alpha 3..4, Beta 0..10.
    choose(beta, MomentInterval(3, 4));
    choose(alpha, MomentInterval(5, 5));
    choose(alpha, MomentInterval(3, 4));
    choose(beta, MomentInterval(0, 10));
    const TaggedMomentMenuContent content = m_actions->momentMenuContent(group(alpha), 5, 5);
    content.onExport();
    content.onMerge();
    content.onPlay();
    ASSERT_EQ(handed.size(), 3u);
    // Tag ids are random, so which tag sorts first differs from run to run. The handed ranges
    // cannot tell, as both are 3..4.
    const bool alphaFirst = alpha.id.string() < beta.id.string();
    // The starts 0, 3, 3 and 5 set the order. One second is added on each side of the point, so
    // 5..5 arrives as 4..6.
    const std::vector<MomentInterval> ordered{MomentInterval(0, 10), MomentInterval(3, 4), MomentInterval(3, 4),
                                              MomentInterval(4, 6)};  // 5..5 widened within 10 s
    EXPECT_EQ(handed[0].action.kind, TaggedRangeAction::Kind::export_);
    EXPECT_EQ(handed[0].ranges, ordered);
    EXPECT_EQ(handed[0].url, clip.path);
    EXPECT_EQ(handed[0].duration, std::optional<double>(10));
    EXPECT_EQ(handed[1].action.kind, TaggedRangeAction::Kind::merge);
    EXPECT_EQ(handed[1].ranges, ordered);
    // The two 3..4 Moments by tag id text: the removal targets show which came first.
    EXPECT_EQ(m_choice->sortedChosenRanges()[1].tagID, alphaFirst ? alpha.id : beta.id);
    // Play acts on the row alone, widened.
    EXPECT_EQ(handed[2].action.kind, TaggedRangeAction::Kind::play);
    EXPECT_EQ(handed[2].ranges, std::vector<MomentInterval>{MomentInterval(4, 6)});

    // Beta is passed although the row is Alpha's: the argument decides which tag is shown, not the
    // row, and no ranges go with it.
    content.onShowMoments(beta.id.string());
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[3].action, TaggedRangeAction::showMoments(beta.id));
    EXPECT_TRUE(handed[3].ranges.empty());
}

// Both cases keep the tag groups and take away something the range actions depend on: the
// application's handler, or a selection that stands for one file. Two ranges of the same path
// count as two entries.
TEST_F(TaggedMomentActionsTest, WithoutTheCallbackOrASingleFileRangeActionsAreAbsent) {
    struct Case {
        const char* name;
        bool callback;
        std::vector<UserTagSelection> selection;
    };
    const std::vector<Case> cases = {
        {"no onRangeAction", false, {{clip.path, UserTagExtent::wholeFile()}}},
        {"two entries of one file", true,
         {{clip.path, UserTagExtent::range(MomentInterval(1, 2))}, {clip.path, UserTagExtent::range(MomentInterval(3, 4))}}},
    };
    // Kept so that the second case can put back the handler which the first one clears.
    const auto handler = m_controller->onRangeAction;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_controller->onRangeAction = c.callback ? handler : nullptr;
        select(c.selection);
        ASSERT_FALSE(editor().rangeGroups().empty());
        const Group& g = group(beta);
        const TaggedMomentMenuContent content = m_actions->momentMenuContent(g, 0, 10);
        EXPECT_FALSE(content.selectAll);
        EXPECT_FALSE(content.onExport || content.onMerge || content.onShowMoments);
        content.onPlay();  // present, does nothing
        EXPECT_TRUE(handed.empty());
        // The header menu keeps only the files of the tag.
        const auto entries = m_actions->groupMenuEntries(g);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].title, "Show Files Tagged \u201cBeta\u201d");
        EXPECT_TRUE(m_actions->runGroupMenuEntry(g, entries[0]));
        EXPECT_EQ(browsed.back(), std::optional(beta.id));
    }
}

TEST_F(TaggedMomentActionsTest, GroupMenuSelectsAllAndShowsTheTagsMoments) {
    using Kind = TaggedMomentActions::GroupMenuEntry::Kind;
    const Group& g = group(alpha);
    const auto entries = m_actions->groupMenuEntries(g);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (TaggedMomentActions::GroupMenuEntry{Kind::showFiles, "Show Files Tagged \u201cAlpha\u201d"}));
    EXPECT_EQ(entries[1].kind, Kind::separator);
    EXPECT_EQ(entries[2].title, "Select All \u201cAlpha\u201d in This File");
    EXPECT_EQ(entries[3].title, "Show \u201cAlpha\u201d Moments");
    EXPECT_TRUE(m_actions->runGroupMenuEntry(g, entries[2]));
    EXPECT_EQ(m_choice->chosenRanges().size(), 3u);
    EXPECT_TRUE(m_choice->isExpanded(alpha.id));
    EXPECT_TRUE(m_actions->runGroupMenuEntry(g, entries[3]));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].action, TaggedRangeAction::showMoments(alpha.id));

    // The files entry depends on this callback. Without it the separator moves up to first place.
    m_controller->onBrowse = nullptr;
    EXPECT_EQ(m_actions->groupMenuEntries(g).front().kind, Kind::separator);
}

// A refusal leaves no work running, so the checks need no waiting: the message is there at once
// and the stored Moments are as before.
TEST_F(TaggedMomentActionsTest, TrimsRefuseWithTheirMessagesAndChangeNothing) {
    struct Case {
        const char* name;
        bool start;
        double playhead;
        const char* message;
    };
    // These act on 3..4. A start at 4 or 6 leaves no length, and an end at 2.5 lies before 3. The
    // start at 3.0004 is inside the Moment, but only 0.4 ms from the present start, and gets the
    // same message.
    const std::vector<Case> cases = {
        {"start at the end", true, 4, UserTagController::kStartAfterEndMessage},
        {"start after the end", true, 6, UserTagController::kStartAfterEndMessage},
        {"start within 0.5 ms of the start", true, 3.0004, UserTagController::kStartAfterEndMessage},
        {"end before the start", false, 2.5, UserTagController::kEndBeforeStartMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three cases expect the same message, so a leftover from the case before could pass for a
        // new one.
        editor().setErrorMessage(std::nullopt);
        if (c.start) m_actions->setMomentStartToPlayhead(alpha, 3, 4, c.playhead);
        else m_actions->setMomentEndToPlayhead(alpha, 3, 4, c.playhead);
        EXPECT_EQ(editor().errorMessage(), std::string(c.message));
        EXPECT_FALSE(m_controller->isBusy());
        EXPECT_EQ(momentsOf(alpha.id, clip.id),
                  (std::vector<MomentInterval>{MomentInterval(1, 2), MomentInterval(3, 4), MomentInterval(5, 5)}));
    }
    // A playhead inside: the start moves there, named "Trim Moment".
    m_actions->setMomentStartToPlayhead(alpha, 3, 4, 3.5);
    // The size is tested first so that index 1 exists. momentsOf() sorts, which keeps the trimmed
    // Moment second, between 1..2 and 5..5.
    ASSERT_TRUE(test::runEventsUntil([&] { return momentsOf(alpha.id, clip.id).size() == 3 &&
                                                  momentsOf(alpha.id, clip.id)[1] == MomentInterval(3.5, 4); }));
    settle();
    EXPECT_EQ(m_controller->undoActionName(), std::string("Trim Moment"));
}

TEST_F(TaggedMomentActionsTest, MenuRemovesTheTargetsAndCombinesOneTagsMoments) {
    choose(alpha, MomentInterval(1, 2));
    choose(alpha, MomentInterval(3, 4));
    choose(alpha, MomentInterval(5, 5));
    const TaggedMomentMenuContent combined = m_actions->momentMenuContent(group(alpha), 1, 2);
    ASSERT_TRUE(combined.combine);
    combined.combine->perform();
    ASSERT_TRUE(test::runEventsUntil([&] { return momentsOf(alpha.id, clip.id) == std::vector{MomentInterval(1, 5)}; }));
    settle();
    EXPECT_EQ(m_controller->undoActionName(), std::string("Combine Moments"));

    // The groups changed: the choice keeps nothing of them.
    m_choice->pruneMomentSelection(editor().rangeGroups());
    EXPECT_TRUE(m_choice->chosenRanges().empty());
    choose(beta, MomentInterval(0, 10));
    choose(alpha, MomentInterval(1, 5));
    const TaggedMomentMenuContent removal = m_actions->momentMenuContent(group(beta), 0, 10);
    EXPECT_EQ(removal.removeCount, 2);
    removal.onRemove();
    ASSERT_TRUE(test::runEventsUntil([&] { return momentsOf(alpha.id, clip.id).empty(); }));
    settle();
    // Beta's 3..4 was not chosen, so it remains. The wait above looks at Alpha only, which is why
    // settle() comes before this check.
    EXPECT_EQ(momentsOf(beta.id, clip.id), std::vector{MomentInterval(3, 4)});
    // The row's own remove button: one Moment.
    m_actions->removeMoment(beta, 3, 4);
    ASSERT_TRUE(test::runEventsUntil([&] { return momentsOf(beta.id, clip.id).empty(); }));
}

}  // namespace
}  // namespace tovrin
