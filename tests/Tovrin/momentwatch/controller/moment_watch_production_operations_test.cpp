// The production bindings on real stores: the Moment Watch database opened
// lazily by the store access, tag names bound from a tag database, and
// first-observed dates from a library database.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/library/library_records.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcripts.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/room_to_spare.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tovrin {
namespace {

// Waits (bounded) for a reply answered on another thread.
template <typename T>
std::variant<T, std::exception_ptr> await(const std::function<void(MomentWatchReply<T>)>& call) {
    // A promise cannot be copied, but the reply's callback may be, so it is shared. The callback's
    // reference also keeps it alive if the answer comes after the wait below has given up.
    auto promise = std::make_shared<std::promise<std::variant<T, std::exception_ptr>>>();
    auto future = promise->get_future();
    call(MomentWatchReply<T>([promise](std::variant<T, std::exception_ptr> outcome) { promise->set_value(std::move(outcome)); }));
    // A lost reply ends as an exception after the time limit instead of blocking the test run.
    if (future.wait_for(test::eventWait()) != std::future_status::ready) throw std::runtime_error("no answer");
    return future.get();
}

// Index 1 of an outcome holds the exception and index 0 the value. Rethrowing makes a failed step
// end the test with its own error.
void rethrowIfFailed(const std::variant<std::monostate, std::exception_ptr>& outcome) {
    if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
}

TEST(MomentWatchStoreAccess, AFailedOpenIsNotRememberedAndOneStoreServesEveryOperation) {
    test::TempFolder dir;
    // Both are atomic because the opener may run on a thread other than the test's.
    std::atomic<int> opens = 0;
    std::atomic<bool> failNext = true;
    auto access = std::make_shared<MomentWatchStoreAccess>(
        [&]() -> std::unique_ptr<MomentWatchStore> {
            ++opens;
            // exchange returns the old value and stores false, so the first open throws and later
            // ones go through.
            if (failNext.exchange(false)) throw std::runtime_error("unable to open database file");
            return MomentWatchStore::open(dir / "moment-watches.sqlite");
        },
        [] { return test::at(1'800'000'000); });

    // The first operation meets the failing open, and its error arrives through the reply, not as
    // an exception thrown from the call.
    auto first = await<MomentWatchBoundOperations::Records>([&](auto reply) { access->loadRecords(reply); });
    ASSERT_EQ(first.index(), 1u);
    EXPECT_THROW(std::rethrow_exception(std::get<1>(first)), std::runtime_error);

    const auto watch = test::watchDefinition("Talks", {"/media/talks"});
    // This create needs the database opened again. It can succeed only if the earlier failure was
    // not kept as the result of opening.
    rethrowIfFailed(await<std::monostate>([&](auto reply) { access->create(watch, reply); }));
    // The spaces around the name are there on purpose: the record read back below is called
    // Renamed, so the name is trimmed on the way.
    rethrowIfFailed(await<std::monostate>([&](auto reply) { access->rename(watch.id(), "  Renamed ", reply); }));
    auto copy = await<MomentWatchDefinition>([&](auto reply) { access->duplicate(watch.id(), reply); });
    ASSERT_EQ(copy.index(), 0u);
    const MomentWatchDefinition duplicate = std::get<0>(copy);
    EXPECT_NE(duplicate.id(), watch.id());
    // The new order names both stored watches and puts the copy first, which the loaded rows then
    // confirm.
    rethrowIfFailed(await<std::monostate>([&](auto reply) {
        access->reorder({duplicate.id().lowercase(), watch.id().lowercase()}, reply);
    }));
    auto records = await<MomentWatchBoundOperations::Records>([&](auto reply) { access->loadRecords(reply); });
    ASSERT_EQ(records.index(), 0u);
    const auto& rows = std::get<0>(records);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, duplicate.id().lowercase());
    EXPECT_EQ(rows[1].id, watch.id().lowercase());
    ASSERT_TRUE(rows[1].definition.valid());
    EXPECT_EQ(rows[1].definition.valid()->name(), "Renamed");
    // The rename stamps the watch with the clock handed to the store access, which is fixed here
    // so that the value can be compared exactly.
    EXPECT_EQ(rows[1].definition.valid()->updatedAt(), test::at(1'800'000'000));

    // The database's own refusals come back unchanged.
    auto missing = await<std::monostate>([&](auto reply) { access->deleteStoredRecord("no-such-row", reply); });
    // Two watches are stored and the order names one of them, so it is refused.
    auto refused = await<std::monostate>([&](auto reply) { access->reorder({watch.id().lowercase()}, reply); });
    for (const auto& outcome : {missing, refused}) {
        ASSERT_EQ(outcome.index(), 1u);
        EXPECT_THROW(std::rethrow_exception(std::get<1>(outcome)), MomentWatchStoreError);
    }
    rethrowIfFailed(await<std::monostate>([&](auto reply) { access->delete_(watch.id(), reply); }));
    // Two opens in all: the one that failed and the one whose store then served every later
    // operation.
    EXPECT_EQ(opens.load(), 2);
}

class TagBindingTest : public ::testing::Test {
protected:
    // The members are initialized before this body runs, so the store is open and both ids exist
    // when the archive is restored. The alias trips leads to the same tag as the name Travel.
    TagBindingTest() {
        UserTagArchive archive;
        archive.tags = {UserTag{m_travel, UserTagName::make("Travel"), 0, 0},
                        UserTag{m_work, UserTagName::make("Work"), 0, 0}};
        archive.aliases = {{"trips", m_travel}};
        m_store->restore(archive);
    }

    // The definition is rebuilt around the new rule while its other parts come from a base watch.
    // Bindings left out mean that none were ever made, which differs from an empty map.
    MomentWatchDefinition withQuery(const std::string& query,
                                    std::optional<TranscriptMomentRule::TagBindings> bindings = std::nullopt) {
        TranscriptMomentRule rule(2, 1, query);
        rule.setTagBindings(std::move(bindings));
        const auto base = test::watchDefinition("Tagged");
        return MomentWatchDefinition(base.id(), base.name(), base.scopes(), rule, base.resultPolicy(), base.createdAt(),
                                     base.updatedAt());
    }

    // Declaration order matters here: the store opens its file inside the folder, so the folder
    // must be made first, and in destruction the store is released before it.
    test::TempFolder m_dir;
    std::shared_ptr<UserTagStore> m_store = UserTagStore::open(m_dir / "user-tags.sqlite");
    Uuid m_travel = Uuid::random();
    Uuid m_work = Uuid::random();
    int m_provided = 0;
    // The provider counts how often it is asked, so a test can show that the tag database was not
    // needed.
    MomentWatchController::TagStoreProvider m_provider = [this] {
        ++m_provided;
        return m_store;
    };
};

TEST_F(TagBindingTest, BindsUnboundNamesFromTagsAndAliases) {
    using Bindings = std::optional<TranscriptMomentRule::TagBindings>;
    // This id belongs to no tag in the store, so a binding to it can survive only by being left
    // alone, not by being looked up again.
    const Uuid elsewhere = Uuid::random();
    struct Case {
        const char* name;
        std::string query;
        Bindings before;
        Bindings after;
    };
    // In the first case travel finds the tag Travel regardless of case, work finds Work, and trips
    // goes through its alias to the Travel id. The keys are the names as the query writes them.
    const std::vector<Case> cases = {
        {"names and aliases", "tag:travel OR tag:work OR tag:trips budget", std::nullopt,
         Bindings({{"travel", m_travel}, {"work", m_work}, {"trips", m_travel}})},
        {"a bound key keeps its tag", "tag:travel budget", Bindings({{"travel", elsewhere}}),
         Bindings({{"travel", elsewhere}})},
        {"no tag exists yet: an empty map, not none", "tag:unknown budget", std::nullopt,
         Bindings(TranscriptMomentRule::TagBindings{})},
        {"unknown names stay unbound", "tag:unknown OR tag:work", std::nullopt, Bindings({{"work", m_work}})},
    };
    for (const auto& c : cases) {
        const auto prepared = MomentWatchController::bindTagNames(withQuery(c.query, c.before), m_provider);
        EXPECT_EQ(prepared.rule().tagBindings(), c.after) << c.name;
        // Binding adds to the rule but does not rewrite the query text.
        EXPECT_EQ(prepared.rule().query(), c.query) << c.name;
    }
}

TEST_F(TagBindingTest, LeavesDefinitionsWithoutTagClausesOrWithoutAProviderIdentical) {
    // None of these queries has a tag clause. The second ends in a dangling AND and must still
    // come back as it is, and the third keeps a binding for a name its query does not use.
    for (const auto& definition : {withQuery("budget"), withQuery("budget AND"), withQuery("budget", TranscriptMomentRule::TagBindings{{"x", m_work}})}) {
        EXPECT_EQ(MomentWatchController::bindTagNames(definition, m_provider), definition);
    }
    EXPECT_EQ(m_provided, 0);  // the tag database is not even asked for
    const auto tagged = withQuery("tag:travel");
    // With an empty provider a tag clause stays unbound and the definition is returned unchanged,
    // not refused.
    EXPECT_EQ(MomentWatchController::bindTagNames(tagged, {}), tagged);
}

TEST_F(TagBindingTest, AFailingProviderFailsThePreparation) {
    // The provider's own exception passes through, so a locked tag database is not taken for one
    // without matching tags.
    const auto failing = [] () -> std::shared_ptr<UserTagStore> { throw std::runtime_error("tag database locked"); };
    EXPECT_THROW(MomentWatchController::bindTagNames(withQuery("tag:travel"), failing), std::runtime_error);
}

// A library that first observed the media file at path at the given time.
std::shared_ptr<LibraryStore> libraryWith(const std::string& folderPath, const std::string& path, SystemTime observed) {
    auto library = std::make_shared<LibraryStore>(LibraryStore::openInMemory());
    // The returned directory id links the location below to this folder.
    const std::string folder = library->setCapability("transcription", true, folderPath, {}, test::at(1'700'000'000));
    library->write([&](Connection& db) {
        LibraryAsset asset{"x", observed, observed, std::nullopt, observed};
        // The asset is inserted before the location that refers to it by its id x.
        asset.insert(db);
        LibraryAssetLocation location;
        location.locationID = "lx";
        location.assetID = "x";
        location.directoryID = folder;
        location.canonicalPath = path;
        location.firstSeenAt = observed;
        location.lastSeenAt = observed;
        location.availability = LibraryDirectoryAvailability::available;
        location.insert(db);
    });
    return library;
}

class FirstObservedTest : public ::testing::Test {
protected:
    SystemTime m_observed = test::at(1'710'000'000);
    // This initializer uses m_observed, so it has to stay declared after it.
    std::shared_ptr<LibraryStore> m_libraryStore = libraryWith("/m/A", "/m/A/x.mov", m_observed);
    LibraryStore& m_library = *m_libraryStore;
};

TEST_F(FirstObservedTest, EachMatchTakesItsFilesDateOrNone) {
    MomentPage page;
    // The first and third match share a file, so both must get its date. The library does not know
    // the second file.
    page.matches = {test::moment("/m/A/x.mov", 0, 5), test::moment("/m/A/gone.mov", 1, 2), test::moment("/m/A/x.mov", 9, 12)};
    page.matches[1].firstObservedAt = test::at(1'600'000'000);  // the engine's date does not survive
    page.nextCursor = MomentPageCursor{"/m/A", "/m/A/x.mov"};
    const MomentPage before = page;

    MomentWatchController::fillFirstObservedDates(page, m_library);
    ASSERT_EQ(page.matches.size(), 3u);
    EXPECT_EQ(page.matches[0].firstObservedAt, std::optional<SystemTime>(m_observed));
    EXPECT_EQ(page.matches[1].firstObservedAt, std::nullopt);
    EXPECT_EQ(page.matches[2].firstObservedAt, std::optional<SystemTime>(m_observed));
    // Filling in dates touches nothing else: the cursor and the interval of the match that lost
    // its date are as before.
    EXPECT_EQ(page.nextCursor, before.nextCursor);
    EXPECT_EQ(page.matches[1].interval, before.matches[1].interval);

    // A page without matches is left as it is, its cursor included.
    MomentPage empty;
    empty.nextCursor = before.nextCursor;
    MomentWatchController::fillFirstObservedDates(empty, m_library);
    EXPECT_EQ(empty, (MomentPage{{}, before.nextCursor}));
}

TEST(MomentWatchProductionController, EvaluatesOverTheCoordinatorsIndexAndKeepsWatchesInItsDatabase) {
    test::TempFolder dir;
    auto transcripts = std::make_shared<TranscriptStore>(dir / "transcripts.sqlite");
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    document.durationSeconds = 20;
    document.segments.push_back({0, 0, 2, std::nullopt, "the budget review"});
    document.segments.push_back({1, 12, 2, std::nullopt, "unrelated"});
    // One of the two segments contains the word budget, which is why the counts below are one
    // segment, one Moment and one file.
    transcripts->indexTranscript("/m/a/talk.mov", "/m/a", document, SystemTime(std::chrono::seconds(100)),
                                 SystemTime(std::chrono::seconds(200)), document.effectiveCompletion());
    // The coordinator reads the transcript store made above. Its library provider throws, so the
    // dates expected below have to come from the library given to the controller.
    TranscriptionCoordinator coordinator(
        nullptr, nullptr, nullptr, test::schedulerWithRoomToSpare(), [transcripts] { return transcripts; },
        []() -> std::shared_ptr<LibraryStore> { throw std::runtime_error("not used"); }, nullptr,
        TranscriptionCoordinator::defaultBookmarkResolver);
    // The watch's folder has to be enabled, or the evaluation would find nothing it may search.
    coordinator.setEnabledDirectories({"/m/a"});
    const SystemTime observed = test::at(1'710'000'000);
    auto library = libraryWith("/m/a", "/m/a/talk.mov", observed);
    const auto database = dir / "moment-watches.sqlite";
    // The database path is captured by value and each controller opens its own store from it, so
    // what the second one finds has come from disk.
    const auto makeStore = [database] { return MomentWatchStore::open(database); };
    const auto watch = test::watchDefinition("Budget", {"/m/a"}, "budget");

    {
        MomentWatchController controller(coordinator, library, {}, makeStore);
        // The outer optional tells whether the callback has run, and the pointer inside it is null
        // on success.
        std::optional<std::exception_ptr> created;
        controller.create(watch, [&](std::exception_ptr error) { created = error; });
        // The wait covers both the callback and a current state, because saving the watch and
        // evaluating it are separate steps.
        ASSERT_TRUE(test::runUntil([&] {
            const auto* live = controller.state(watch.id());
            return created && live && live->freshness == MomentWatchFreshness::current();
        }));
        ASSERT_EQ(*created, nullptr);
        const MomentWatchLiveState& live = *controller.state(watch.id());
        EXPECT_EQ(live.summary, (MomentWatchExactSummary{1, 1, 1}));
        ASSERT_EQ(live.matches.size(), 1u);
        EXPECT_EQ(live.matches[0].mediaPath, "/m/a/talk.mov");
        EXPECT_EQ(live.matches[0].firstObservedAt, std::optional<SystemTime>(observed));
        // The transcript is indexed but no such media file exists on disk, so the match is shown
        // and its path is noted as unreachable.
        EXPECT_EQ(live.unreachableMediaPaths, std::set<std::string>{"/m/a/talk.mov"});
        EXPECT_EQ(live.coverage, MomentWatchCoverage::available());
    }

    // Another controller over the same database loads and evaluates it; without
    // a library the engine's dates stay (none for a transcript match).
    MomentWatchController again(coordinator, nullptr, {}, makeStore);
    bool loaded = false;
    again.load([&] { loaded = true; });
    // The states are read right after this without a further wait, so load must call back only
    // once the evaluation is done.
    ASSERT_TRUE(test::runUntil([&] { return loaded; }));
    EXPECT_EQ(again.orderedIDs(), std::vector<Uuid>{watch.id()});
    ASSERT_NE(again.state(watch.id()), nullptr);
    EXPECT_EQ(again.state(watch.id())->freshness, MomentWatchFreshness::current());
    ASSERT_EQ(again.state(watch.id())->matches.size(), 1u);
    EXPECT_EQ(again.state(watch.id())->matches[0].firstObservedAt, std::nullopt);
}

}  // namespace
}  // namespace tovrin
