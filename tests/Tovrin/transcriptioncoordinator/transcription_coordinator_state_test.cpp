// The coordinator's state without any store: observable writes and their
// signals, the stored estimator, the completion fraction of an activity and
// the folder's pending continuous requests.
#include "coordinator_test_support.h"


namespace tovrin {
namespace {

using test::CoordinatorFixture;

// Counts one signal's emissions.
struct Spy {
    int n = 0;
    template <typename Signal>
    Spy(TranscriptionCoordinator* c, Signal signal) {
        // The lambda keeps this spy's address and the connection names no context object, so the
        // spy must stay where it is for as long as the coordinator may emit.
        QObject::connect(c, signal, [this] { ++n; });
    }
    int count() const { return n; }
};

class CoordinatorState : public CoordinatorFixture {};

// A plain setter compares the new value with the stored one and signals only on a difference. The
// counts are running totals, so each expectation covers all the writes made before it.
TEST_F(CoordinatorState, EqualWritesNotifyNobodyAndChangesNotifyOnce) {
    auto& c = *coordinator;
    Spy folders(&c, &TranscriptionCoordinator::enabledDirectoriesChanged);
    Spy statuses(&c, &TranscriptionCoordinator::statusByPathChanged);
    Spy active(&c, &TranscriptionCoordinator::activePathChanged);
    Spy exclusions(&c, &TranscriptionCoordinator::automaticExclusionPathsChanged);
    Spy error(&c, &TranscriptionCoordinator::storeErrorMessageChanged);
    Spy rescan(&c, &TranscriptionCoordinator::isManualRescanRunningChanged);
    Spy corpus(&c, &TranscriptionCoordinator::latestCorpusChangeChanged);

    c.setEnabledDirectories({"/b", "/a"});
    // The member order does not matter, so this write equals the first and the count stays at 1;
    // the added "/c" below raises it to 2.
    c.setEnabledDirectories({"/a", "/b"});  // same members, other order
    EXPECT_EQ(folders.count(), 1);
    c.setEnabledDirectories({"/a", "/b", "/c"});
    EXPECT_EQ(folders.count(), 2);

    c.setActivePath(std::nullopt);
    EXPECT_EQ(active.count(), 0) << "absent to absent";
    c.setActivePath("/a/x.wav");
    c.setActivePath("/a/x.wav");
    EXPECT_EQ(active.count(), 1);

    c.setAutomaticExclusionPaths({});
    EXPECT_EQ(exclusions.count(), 0);
    c.setStoreErrorMessage("broken");
    c.setStoreErrorMessage("broken");
    EXPECT_EQ(error.count(), 1);
    // The flag starts out false, so this write changes nothing. Of the three writes only the step
    // from false to true signals.
    c.setManualRescanRunning(false);
    c.setManualRescanRunning(true);
    c.setManualRescanRunning(true);
    EXPECT_EQ(rescan.count(), 1);

    const TranscriptCorpusChange change{3, TranscriptCorpusChangeReason::transcriptUpserted,
                                        TranscriptCorpusAffectedScope::directories({"/a"}),
                                        TranscriptCorpusChangePhase::settled};
    c.setLatestCorpusChange(change);
    // A second object with the same contents, so the comparison has to go by value.
    c.setLatestCorpusChange(TranscriptCorpusChange{3, TranscriptCorpusChangeReason::transcriptUpserted,
                                                   TranscriptCorpusAffectedScope::directories({"/a"}),
                                                   TranscriptCorpusChangePhase::settled});
    EXPECT_EQ(corpus.count(), 1) << "equal in every field";

    // setStatus always notifies, equal or not, and then calls back.
    std::vector<std::pair<std::string, TranscriptStatus::Kind>> calls;
    c.setStatusDidChange([&](const std::string& path, const TranscriptStatus& s) { calls.emplace_back(path, s.kind()); });
    c.setStatus(TranscriptStatus::queued(), "/a/x.wav");
    c.setStatus(TranscriptStatus::queued(), "/a/x.wav");
    // Writing nothing removes the entry, and the callback receives a status of kind none in its
    // place. It is the third signal, after the two equal queued writes.
    c.setStatus(std::nullopt, "/a/x.wav");
    EXPECT_EQ(statuses.count(), 3);
    using K = TranscriptStatus::Kind;
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, K>>{{"/a/x.wav", K::queued}, {"/a/x.wav", K::queued},
                                                             {"/a/x.wav", K::none}}));
    EXPECT_TRUE(c.statusByPath().empty());
}

// The revision counts finished changes. A rebuild that is still going on carries the current
// number without raising it.
TEST_F(CoordinatorState, CorpusChangesCountSettledOnesAndCallBack) {
    std::vector<std::int64_t> revisions;
    coordinator->setCorpusDidChange([&](const TranscriptCorpusChange& change) { revisions.push_back(change.revision); });
    const auto scope = TranscriptCorpusAffectedScope::allDirectories();
    coordinator->publishCorpusChange(TranscriptCorpusChangeReason::indexRebuild, scope, TranscriptCorpusChangePhase::rebuilding);
    coordinator->publishCorpusChange(TranscriptCorpusChangeReason::transcriptUpserted, scope, TranscriptCorpusChangePhase::settled);
    coordinator->publishCorpusChange(TranscriptCorpusChangeReason::transcriptRemoved, scope, TranscriptCorpusChangePhase::settled);
    // The rebuilding change goes out with 0 and the two settled ones with 1 and 2: the number is
    // raised before the callback runs, so a listener sees the revision its change produced.
    EXPECT_EQ(revisions, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(coordinator->corpusRevision(), 2u);
    ASSERT_TRUE(coordinator->latestCorpusChange());
    EXPECT_EQ(coordinator->latestCorpusChange()->reason, TranscriptCorpusChangeReason::transcriptRemoved);
}

TEST(CoordinatorEstimator, StoredValueOrTheEnginesDefault) {
    // Declared before the settings so that it is destroyed after them: QSettings still writes
    // pending changes to its file when it goes away.
    test::TempFolder folder;
    QSettings settings(QString::fromStdString((folder / "t.conf").string()), QSettings::IniFormat);
    const QString key = TranscriptionCoordinator::kETAEstimatorKey;
    const auto standard = TranscriptionETAEstimator::defaultEstimator(60);

    EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(nullptr, 60), standard) << "no store";
    EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(&settings, 60), standard) << "no value";
    EXPECT_EQ(standard.successfulSampleCount, 0);
    EXPECT_EQ(standard.realtimeMultiplier, 60);
    EXPECT_EQ(standard.smoothingFactor, 0.25);

    struct Case {
        const char* name;
        // The stored type matters as well as the contents. JSON kept as text is passed over for
        // the default, while the same kind of JSON kept as bytes is read.
        QVariant value;
        TranscriptionETAEstimator expected;
    };
    // Stored values are taken as they are once they can be read: the multiplier of -4 is neither
    // clamped nor replaced.
    const std::vector<Case> cases{
        {"not JSON", QByteArray("{nope"), standard},
        {"JSON of something else", QByteArray("[1,2]"), standard},
        {"text, not data", QString(R"({"successfulSampleCount":3,"realtimeMultiplier":20,"smoothingFactor":0.5})"), standard},
        {"valid, used unchanged", QByteArray(R"({"successfulSampleCount":3,"realtimeMultiplier":-4,"smoothingFactor":0.5})"),
         TranscriptionETAEstimator{3, -4, 0.5}},
    };
    for (const auto& c : cases) {
        settings.setValue(key, c.value);
        EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(&settings, 60), c.expected) << c.name;
    }
    // The default follows the engine's speed.
    settings.remove(key);
    EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(&settings, 1.74).realtimeMultiplier, 1.74);
}

// The fraction is the sum of weight times clamped completion, divided by the sum of the weights.
// With estimates 30 and 10 and only b finished, that is 10 / 40 = 0.25.
TEST(CoordinatorActivityFraction, ClampsCompletionAndWeighsByEstimate) {
    using F = TranscriptionCoordinator;
    // No files means no fraction at all, which callers must tell apart from 0, meaning nothing
    // finished yet.
    EXPECT_EQ(F::activityFraction({}, {}, {}), std::nullopt);
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::map<std::string, double> estimates;
        std::map<std::string, double> completion;
        double expected;
    };
    // Without any estimates the files weigh the same, so one finished file of two gives 0.5, and
    // the file missing from the completion map adds 0 while its weight still counts.
    const std::vector<Case> cases{
        {"above 1 counts as 1", {"a"}, {}, {{"a", 1.7}}, 1.0},
        {"below 0 counts as 0", {"a"}, {}, {{"a", -0.2}}, 0.0},
        {"missing completion is 0", {"a", "b"}, {}, {{"a", 1}}, 0.5},
        {"weighted by estimate", {"a", "b"}, {{"a", 30}, {"b", 10}}, {{"b", 1}}, 0.25},
        // b has no estimate: it weighs the median of the known ones (10 and 30 → 20).
        {"missing estimate takes the median", {"a", "b", "c"}, {{"a", 10}, {"c", 30}}, {{"b", 1}}, 20.0 / 60.0},
    };
    for (const auto& c : cases) {
        const auto fraction = F::activityFraction(c.paths, c.estimates, c.completion);
        ASSERT_TRUE(fraction) << c.name;
        // Compared with a tolerance because 20 / 60 has no exact binary value.
        EXPECT_NEAR(*fraction, c.expected, 1e-9) << c.name;
    }
}

// Two filters are at work: a1 lies in the right folder but is a one-time request, and a3 is
// continuous but belongs to another folder. Only a2 passes both.
TEST_F(CoordinatorState, PendingContinuousRequestsLeaveOutOneTimeRequests) {
    const Uuid batch = Uuid::random();
    using O = TranscriptionRequestOrigin;
    coordinator->setPendingRequestContexts({
        {"a1", {Uuid::random(), {}, "/m/a.wav", "/m", O::explicitSelection(batch)}},
        {"a2", {Uuid::random(), {}, "/m/b.wav", "/m", O::continuousDirectory()}},
        {"a3", {Uuid::random(), {}, "/n/c.wav", "/n", O::continuousDirectory()}},
    });
    const auto m = coordinator->pendingContinuousRequests("/m");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.begin()->first, "a2");
    EXPECT_TRUE(coordinator->pendingContinuousRequests("/o").empty());
    // Replaces the whole map, so a2 is gone and the folder is left with its one-time request
    // alone.
    coordinator->setPendingRequestContexts({{"a1", {Uuid::random(), {}, "/m/a.wav", "/m", O::explicitSelection(batch)}}});
    EXPECT_TRUE(coordinator->pendingContinuousRequests("/m").empty()) << "only one-time requests pending";
}

TEST(CoordinatorConstruction, OpensNothingAndStartsNothing) {
    test::ensureCoreApplication();
    int opened = 0;
    // Both store factories count their calls, so opening either store during construction would
    // show up in the counter.
    TranscriptionCoordinator c(nullptr, nullptr, nullptr, nullptr, [&]() -> std::shared_ptr<TranscriptStore> {
        ++opened;
        return nullptr;
    }, [&]() -> std::shared_ptr<LibraryStore> {
        ++opened;
        return nullptr;
    }, nullptr, {});
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(c.workerTask());
    // With no store to load from, the estimator still has a usable value, the default for a
    // multiplier of 60.
    EXPECT_TRUE(c.isIdle());
    EXPECT_EQ(c.etaEstimator(), TranscriptionETAEstimator::defaultEstimator(60));
}

}  // namespace
}  // namespace tovrin
