// The production bindings on real stores: the Moment Watch database opened
// lazily by the store access, tag names bound from a tag database, and
// first-observed dates from a library database.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/library/library_records.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tovrin {
namespace {

// Waits (bounded) for a reply answered on another thread.
template <typename T>
std::variant<T, std::exception_ptr> await(const std::function<void(MomentWatchReply<T>)>& call) {
    auto promise = std::make_shared<std::promise<std::variant<T, std::exception_ptr>>>();
    auto future = promise->get_future();
    call(MomentWatchReply<T>([promise](std::variant<T, std::exception_ptr> outcome) { promise->set_value(std::move(outcome)); }));
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("no answer");
    return future.get();
}

void rethrowIfFailed(const std::variant<std::monostate, std::exception_ptr>& outcome) {
    if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
}

TEST(MomentWatchStoreAccess, AFailedOpenIsNotRememberedAndOneStoreServesEveryOperation) {
    test::TempFolder dir;
    std::atomic<int> opens = 0;
    std::atomic<bool> failNext = true;
    auto access = std::make_shared<MomentWatchStoreAccess>(
        [&]() -> std::unique_ptr<MomentWatchStore> {
            ++opens;
            if (failNext.exchange(false)) throw std::runtime_error("unable to open database file");
            return MomentWatchStore::open(dir / "moment-watches.sqlite");
        },
        [] { return test::at(1'800'000'000); });

    auto first = await<MomentWatchBoundOperations::Records>([&](auto reply) { access->loadRecords(reply); });
    ASSERT_EQ(first.index(), 1u);
    EXPECT_THROW(std::rethrow_exception(std::get<1>(first)), std::runtime_error);

    const auto watch = test::watchDefinition("Talks", {"/media/talks"});
    rethrowIfFailed(await<std::monostate>([&](auto reply) { access->create(watch, reply); }));
    rethrowIfFailed(await<std::monostate>([&](auto reply) { access->rename(watch.id(), "  Renamed ", reply); }));
    auto copy = await<MomentWatchDefinition>([&](auto reply) { access->duplicate(watch.id(), reply); });
    ASSERT_EQ(copy.index(), 0u);
    const MomentWatchDefinition duplicate = std::get<0>(copy);
    EXPECT_NE(duplicate.id(), watch.id());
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
    EXPECT_EQ(rows[1].definition.valid()->updatedAt(), test::at(1'800'000'000));

    // The database's own refusals come back unchanged.
    auto missing = await<std::monostate>([&](auto reply) { access->deleteStoredRecord("no-such-row", reply); });
    auto refused = await<std::monostate>([&](auto reply) { access->reorder({watch.id().lowercase()}, reply); });
    for (const auto& outcome : {missing, refused}) {
        ASSERT_EQ(outcome.index(), 1u);
        EXPECT_THROW(std::rethrow_exception(std::get<1>(outcome)), MomentWatchStoreError);
    }
    rethrowIfFailed(await<std::monostate>([&](auto reply) { access->delete_(watch.id(), reply); }));
    EXPECT_EQ(opens.load(), 2);
}

class TagBindingTest : public ::testing::Test {
protected:
    TagBindingTest() {
        UserTagArchive archive;
        archive.tags = {UserTag{m_travel, UserTagName::make("Travel"), 0, 0},
                        UserTag{m_work, UserTagName::make("Work"), 0, 0}};
        archive.aliases = {{"trips", m_travel}};
        m_store->restore(archive);
    }

    MomentWatchDefinition withQuery(const std::string& query,
                                    std::optional<TranscriptMomentRule::TagBindings> bindings = std::nullopt) {
        TranscriptMomentRule rule(2, 1, query);
        rule.setTagBindings(std::move(bindings));
        const auto base = test::watchDefinition("Tagged");
        return MomentWatchDefinition(base.id(), base.name(), base.scopes(), rule, base.resultPolicy(), base.createdAt(),
                                     base.updatedAt());
    }

    test::TempFolder m_dir;
    std::shared_ptr<UserTagStore> m_store = UserTagStore::open(m_dir / "user-tags.sqlite");
    Uuid m_travel = Uuid::random();
    Uuid m_work = Uuid::random();
    int m_provided = 0;
    MomentWatchController::TagStoreProvider m_provider = [this] {
        ++m_provided;
        return m_store;
    };
};

TEST_F(TagBindingTest, BindsUnboundNamesFromTagsAndAliases) {
    using Bindings = std::optional<TranscriptMomentRule::TagBindings>;
    const Uuid elsewhere = Uuid::random();
    struct Case {
        const char* name;
        std::string query;
        Bindings before;
        Bindings after;
    };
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
        EXPECT_EQ(prepared.rule().query(), c.query) << c.name;
    }
}

TEST_F(TagBindingTest, LeavesDefinitionsWithoutTagClausesOrWithoutAProviderIdentical) {
    for (const auto& definition : {withQuery("budget"), withQuery("budget AND"), withQuery("budget", TranscriptMomentRule::TagBindings{{"x", m_work}})}) {
        EXPECT_EQ(MomentWatchController::bindTagNames(definition, m_provider), definition);
    }
    EXPECT_EQ(m_provided, 0);  // the tag database is not even asked for
    const auto tagged = withQuery("tag:travel");
    EXPECT_EQ(MomentWatchController::bindTagNames(tagged, {}), tagged);
}

TEST_F(TagBindingTest, AFailingProviderFailsThePreparation) {
    const auto failing = [] () -> std::shared_ptr<UserTagStore> { throw std::runtime_error("tag database locked"); };
    EXPECT_THROW(MomentWatchController::bindTagNames(withQuery("tag:travel"), failing), std::runtime_error);
}

class FirstObservedTest : public ::testing::Test {
protected:
    FirstObservedTest() {
        const std::string folder = m_library.setCapability("transcription", true, "/m/A", {}, test::at(1'700'000'000));
        m_library.write([&](Connection& db) {
            LibraryAsset asset{"x", m_observed, m_observed, std::nullopt, m_observed};
            asset.insert(db);
            LibraryAssetLocation location;
            location.locationID = "lx";
            location.assetID = "x";
            location.directoryID = folder;
            location.canonicalPath = "/m/A/x.mov";
            location.firstSeenAt = m_observed;
            location.lastSeenAt = m_observed;
            location.availability = LibraryDirectoryAvailability::available;
            location.insert(db);
        });
    }

    SystemTime m_observed = test::at(1'710'000'000);
    LibraryStore m_library = LibraryStore::openInMemory();
};

TEST_F(FirstObservedTest, EachMatchTakesItsFilesDateOrNone) {
    MomentPage page;
    page.matches = {test::moment("/m/A/x.mov", 0, 5), test::moment("/m/A/gone.mov", 1, 2), test::moment("/m/A/x.mov", 9, 12)};
    page.matches[1].firstObservedAt = test::at(1'600'000'000);  // the engine's date does not survive
    page.nextCursor = MomentPageCursor{"/m/A", "/m/A/x.mov"};
    const MomentPage before = page;

    MomentWatchController::fillFirstObservedDates(page, m_library);
    ASSERT_EQ(page.matches.size(), 3u);
    EXPECT_EQ(page.matches[0].firstObservedAt, std::optional<SystemTime>(m_observed));
    EXPECT_EQ(page.matches[1].firstObservedAt, std::nullopt);
    EXPECT_EQ(page.matches[2].firstObservedAt, std::optional<SystemTime>(m_observed));
    EXPECT_EQ(page.nextCursor, before.nextCursor);
    EXPECT_EQ(page.matches[1].interval, before.matches[1].interval);

    MomentPage empty;
    empty.nextCursor = before.nextCursor;
    MomentWatchController::fillFirstObservedDates(empty, m_library);
    EXPECT_EQ(empty, (MomentPage{{}, before.nextCursor}));
}

}  // namespace
}  // namespace tovrin
