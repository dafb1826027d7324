// The coordinator's state machine with a backend whose reads the test ends.
#include "Tovrin/browser/browser.h"
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

// settle() drives the coordinator through QCoreApplication::processEvents, so the tests need a
// core application but no graphical one.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_file_access_tests");

using namespace tovrin;
namespace fs = std::filesystem;
using Kind = FileAvailabilityFailureReason::Kind;
using StateKind = FileAvailabilityState::Kind;

namespace {

// States by standardised path (local when not set); reads stay open until
// the test finishes them.
class FakeBackend final : public FileAccessBackend {
public:
    // One open read, with the stop token the coordinator handed over and the completion it is
    // waiting for.
    struct Read {
        fs::path url;
        std::stop_token stop;
        Completion done;
    };

    // Keyed by pathKey, so a state set for one spelling of a path answers for every spelling that
    // standardises alike.
    std::map<std::string, FileAvailabilityState> states;
    // Holds only the reads that are open now; started keeps every read ever begun, so tests can
    // count reads that have already ended.
    std::vector<Read> running;
    std::vector<fs::path> started;
    std::vector<fs::path> cancelRequests;
    // Counts calls to availability, which lets a test show that an answer came from the
    // coordinator's own record.
    int probes = 0;
    // A cancelled read ends at once with a cancellation, as the system one does.
    bool cancelEndsRead = true;

    // Replaces an earlier state, so a test can change what the next probe finds while a read is
    // under way.
    void set(const fs::path& url, FileAvailabilityState state) {
        states.insert_or_assign(FileAccessCoordinator::pathKey(url), std::move(state));
    }

    FileAvailabilityState availability(const fs::path& url) override {
        ++probes;
        const auto it = states.find(FileAccessCoordinator::pathKey(url));
        return it == states.end() ? FileAvailabilityState::local() : it->second;
    }
    // Only stores the read. Nothing is completed here, so the coordinator's slot stays taken until
    // finish or cancelPreparation ends it.
    void prepareForReading(const fs::path& url, std::stop_token stop, Completion done) override {
        started.push_back(url);
        running.push_back({url, std::move(stop), std::move(done)});
    }
    // Records the request even when no such read is open. The check before finish matters because
    // finish treats an unknown read as a test failure.
    void cancelPreparation(const fs::path& url) override {
        cancelRequests.push_back(url);
        if (cancelEndsRead && isRunning(url)) finish(url, FileAccessCancelled{});
    }

    // Compares the path exactly as the coordinator passed it, without standardising it.
    bool isRunning(const fs::path& url) const {
        return std::any_of(running.begin(), running.end(), [&](const Read& r) { return r.url == url; });
    }
    // The completion is moved out and the entry erased before it is called, because the call may
    // lead to a new read being added to running, which would make the iterator invalid. The
    // function returns void, as ASSERT_NE requires.
    void finish(const fs::path& url, FilePreparationResult result) {
        const auto it = std::find_if(running.begin(), running.end(), [&](const Read& r) { return r.url == url; });
        ASSERT_NE(it, running.end()) << url;
        auto done = std::move(it->done);
        running.erase(it);
        done(std::move(result));
    }
};

// Runs posted work until none is left.
void settle() {
    // Several passes are made because work handled in one may post more for the next. The count
    // bounds the wait, so a read that is still open cannot hang the test.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

struct Answers {
    std::vector<FileAccessOutcome> got;
    // The callback keeps a pointer to this object, so the object must stay in place and outlive
    // every request given its sink.
    FileAccessCoordinator::Completion sink() {
        return [this](const FileAccessOutcome& outcome) { got.push_back(outcome); };
    }
};

FileAvailabilityState dropboxCloudOnly() {
    return FileAvailabilityState::cloudOnly(CloudProviderIdentity::named("Dropbox"));
}

// Shares the backend and the trace with the coordinator so that a test can steer one and read the
// other. The coordinator is held by pointer so that a test can destroy it while the rest of the
// fixture lives on.
struct Fixture {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<MemoryTraceSink> trace = std::make_shared<MemoryTraceSink>();
    std::unique_ptr<FileAccessCoordinator> access;
    std::vector<quint64> signalledRevisions;

    explicit Fixture(std::int64_t limit = 4)
        : access(std::make_unique<FileAccessCoordinator>(backend, limit,
                                                         Signposter("com.tovrin.mac", "FileAccess", trace))) {
        // Keeps every revision in the order it was signalled, so tests can detect a missing or
        // repeated signal and not just a wrong final number.
        QObject::connect(access.get(), &FileAccessCoordinator::observationsChanged,
                         [this](quint64 revision) { signalledRevisions.push_back(revision); });
    }
};

// Nothing needs to exist at this path, since only the fake backend is asked about it.
const fs::path kVideo = "/clips/trip.mov";

}  // namespace

TEST(FileAccessCoordinator, LocalFileReturnsGivenURLWithoutSlotAndRecordsOnce) {
    Fixture f;
    Answers answers;
    f.access->prepareAccess(kVideo, MediaKind::video, answers.sink());
    // Even when the answer is known at once it is delivered later, through the event loop, so
    // callers may rely on the call returning first.
    EXPECT_TRUE(answers.got.empty()) << "answered inside the call";
    settle();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(std::get<fs::path>(answers.got[0]), kVideo);
    EXPECT_EQ(f.access->stateRevision(), 1u);
    f.access->prepareAccess(kVideo, MediaKind::video, answers.sink());
    settle();
    EXPECT_EQ(answers.got.size(), 2u);
    // The second request finds the same state, so the revision stays at 1 and no second signal is
    // sent, although the caller is answered again.
    EXPECT_EQ(f.access->stateRevision(), 1u);
    EXPECT_EQ(f.signalledRevisions, std::vector<quint64>{1});
    EXPECT_TRUE(f.backend->started.empty());
    EXPECT_EQ(f.access->activeRetrievalCount(), 0);
    EXPECT_EQ(f.access->observedState(kVideo), FileAvailabilityState::local());
}

TEST(FileAccessCoordinator, CloudVideoIsRetrievedOnceWithTwoRecordsBeforeAndOneAfter) {
    Fixture f;
    f.backend->set(kVideo, dropboxCloudOnly());
    Answers answers;
    f.access->prepareAccess(kVideo, MediaKind::video, answers.sink());
    // Both records are made inside the call, before any event runs: first cloud-only, as probed,
    // and then retrieving.
    EXPECT_EQ(f.access->stateRevision(), 2u);
    // The provider found by the probe is carried over into the retrieving state.
    const auto retrieving = FileAvailabilityState::retrieving(CloudProviderIdentity::named("Dropbox"));
    EXPECT_EQ(f.access->observedState(kVideo), retrieving);

    // While it runs, availability is answered without probing.
    const int probes = f.backend->probes;
    EXPECT_EQ(f.access->currentAvailability(kVideo), retrieving);
    EXPECT_EQ(f.backend->probes, probes);

    settle();
    ASSERT_EQ(f.backend->started.size(), 1u);
    EXPECT_EQ(f.access->activeRetrievalCount(), 1);
    EXPECT_EQ(f.access->inFlightWaiterCount(kVideo), 1);
    // The read ends with a path other than the one asked for, and callers must receive that one.
    f.backend->finish(kVideo, fs::path("/coordinated/trip.mov"));
    settle();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(std::get<fs::path>(answers.got[0]), fs::path("/coordinated/trip.mov"));
    EXPECT_EQ(f.access->observedState(kVideo), FileAvailabilityState::local());
    // The third record is local, made when the read succeeds: cloud-only 1, retrieving 2, local 3.
    EXPECT_EQ(f.access->stateRevision(), 3u);
    EXPECT_EQ(f.signalledRevisions, (std::vector<quint64>{1, 2, 3}));
    EXPECT_EQ(f.access->activeRetrievalCount(), 0);
    // Once the read is over there is no count at all, which is different from a count of 0.
    EXPECT_FALSE(f.access->inFlightWaiterCount(kVideo));

    // One retrieval leaves a begin event and an end event, joined by the same id.
    const auto events = f.trace->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, 'b');
    EXPECT_EQ(events[1].phase, 'e');
    for (const auto& event : events) {
        EXPECT_EQ(event.name, "PrepareFileAccess");
        EXPECT_EQ(event.category, "FileAccess");
    }
    EXPECT_EQ(events[0].id, events[1].id);
}

TEST(FileAccessCoordinator, KindsThatAreNeverRetrieved) {
    struct Case {
        const char* name;
        FileAvailabilityState state;
        MediaKind kind;
        std::string expectedText;  // empty: the given URL
    };
    // None of these kinds is time-based, so each outcome follows from the probe alone. Cloud-only,
    // denied and missing files give an error, while the retrieving and unknown states pass the
    // given path through.
    const std::vector<Case> cases = {
        {"cloud PDF", dropboxCloudOnly(), MediaKind::document,
         "Tovrin doesn\xE2\x80\x99t download files. Show it in the file manager to download it, then open it here."},
        {"denied image", FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::permissionDenied)),
         MediaKind::image,
         FileAccessError{FileAvailabilityFailureReason::of(Kind::permissionDenied)}.errorDescription()},
        {"missing folder", FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::missing)),
         MediaKind::folder, "This file is no longer at its expected location."},
        {"retrieving image", FileAvailabilityState::retrieving(std::nullopt), MediaKind::image, ""},
        {"unknown document", FileAvailabilityState::unknown(), MediaKind::other, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const fs::path url = "/docs/file";
        f.backend->set(url, c.state);
        Answers answers;
        f.access->prepareAccess(url, c.kind, answers.sink());
        settle();
        ASSERT_EQ(answers.got.size(), 1u);
        // The text of a successful outcome is empty, which is why an empty expectation also means
        // that the path is checked below.
        EXPECT_EQ(fileAccessOutcomeText(answers.got[0]), c.expectedText);
        if (c.expectedText.empty()) {
            EXPECT_EQ(std::get<fs::path>(answers.got[0]), url);
        }
        if (const auto* error = std::get_if<FileAccessError>(&answers.got[0])) {
            EXPECT_EQ(error->url, url);
        }
        // No read, no slot and no trace event: these requests never enter the retrieval path.
        EXPECT_TRUE(f.backend->started.empty());
        EXPECT_EQ(f.access->activeRetrievalCount(), 0);
        EXPECT_EQ(f.trace->events().size(), 0u);
    }
}

TEST(FileAccessCoordinator, TimeBasedUnavailableFilesAreRetriedExceptMissing) {
    // A file known to be missing fails without a read. For the other reasons the earlier failure
    // may have passed, so a read is tried again.
    for (const Kind reason : {Kind::missing, Kind::offline, Kind::permissionDenied, Kind::corrupt, Kind::cancelled,
                              Kind::providerError}) {
        SCOPED_TRACE(int(reason));
        Fixture f;
        f.backend->set(kVideo, FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(reason)));
        Answers answers;
        f.access->prepareAccess(kVideo, MediaKind::audio, answers.sink());
        settle();
        if (reason == Kind::missing) {
            ASSERT_EQ(answers.got.size(), 1u);
            EXPECT_EQ(std::get<FileAccessError>(answers.got[0]),
                      (FileAccessError{FileAvailabilityFailureReason::of(Kind::missing), kVideo}));
            EXPECT_TRUE(f.backend->started.empty());
        } else {
            // The read is still open, so the earlier failure must not be reported yet.
            EXPECT_TRUE(answers.got.empty());
            EXPECT_EQ(f.backend->started.size(), 1u);
        }
    }
}

TEST(FileAccessCoordinator, FiveVideosWithFourSlots) {
    Fixture f(4);
    std::vector<fs::path> urls;
    Answers answers;
    // Five different files ask for four slots: v0 to v3 begin reading and v4 waits.
    for (int i = 0; i < 5; ++i) {
        urls.push_back("/clips/v" + std::to_string(i) + ".mov");
        f.backend->set(urls.back(), FileAvailabilityState::cloudOnly(std::nullopt));
        f.access->prepareAccess(urls.back(), MediaKind::video, answers.sink());
    }
    settle();
    EXPECT_EQ(f.backend->started, std::vector<fs::path>(urls.begin(), urls.begin() + 4));
    EXPECT_EQ(f.access->activeRetrievalCount(), 4);
    EXPECT_EQ(f.access->pendingSlotWaiterCount(), 1u);

    // Ending v0 frees its slot, which goes straight to v4. The active count therefore stays at 4
    // while the number waiting drops from 1 to 0.
    f.backend->finish(urls[0], urls[0]);
    settle();
    EXPECT_EQ(f.backend->started.size(), 5u);
    EXPECT_EQ(f.backend->started.back(), urls[4]);
    EXPECT_EQ(f.access->activeRetrievalCount(), 4);
    EXPECT_EQ(f.access->pendingSlotWaiterCount(), 0u);
    // Includes v4, which was started only after v0 ended.
    for (int i = 1; i < 5; ++i) f.backend->finish(urls[i], urls[i]);
    settle();
    EXPECT_EQ(answers.got.size(), 5u);
    EXPECT_EQ(f.access->activeRetrievalCount(), 0);
}

TEST(FileAccessCoordinator, ThreeCallersOfOneFileShareOneRead) {
    Fixture f;
    f.backend->set(kVideo, dropboxCloudOnly());
    Answers answers;
    f.access->prepareAccess(kVideo, MediaKind::video, answers.sink());
    // Spellings that standardise alike share the observation and the read.
    f.access->prepareAccess("/clips/./trip.mov", MediaKind::video, answers.sink());
    // The audio request joins the video one: the standardised path decides what is shared, and not
    // the kind.
    f.access->prepareAccess("/clips/x/../trip.mov", MediaKind::audio, answers.sink());
    EXPECT_EQ(f.access->inFlightWaiterCount(kVideo), 3);
    settle();
    EXPECT_EQ(f.backend->started.size(), 1u);
    EXPECT_EQ(f.access->observationsByPath().size(), 1u);
    f.backend->finish(kVideo, fs::path("/read/trip.mov"));
    settle();
    ASSERT_EQ(answers.got.size(), 3u);
    // Each caller gets the path the read returned, whichever spelling it asked with.
    for (const auto& outcome : answers.got) EXPECT_EQ(std::get<fs::path>(outcome), fs::path("/read/trip.mov"));
    EXPECT_FALSE(f.access->inFlightWaiterCount(kVideo));
    // The pair belongs to the read, so three callers still leave one begin and one end.
    EXPECT_EQ(f.trace->events().size(), 2u);
}

TEST(FileAccessCoordinator, OneOfTwoWaitersCancelledLetsTheReadGoOn) {
    Fixture f;
    f.backend->set(kVideo, dropboxCloudOnly());
    Answers first, second;
    const auto request = f.access->prepareAccess(kVideo, MediaKind::video, first.sink());
    f.access->prepareAccess(kVideo, MediaKind::video, second.sink());
    settle();
    // The second caller still wants the file, so cancelling the first only takes the waiter count
    // from 2 to 1. The backend is not told, and the stop token stays untouched.
    request.cancel();
    settle();
    EXPECT_TRUE(f.backend->cancelRequests.empty());
    EXPECT_TRUE(f.backend->isRunning(kVideo));
    EXPECT_FALSE(f.backend->running[0].stop.stop_requested());
    EXPECT_EQ(f.access->inFlightWaiterCount(kVideo), 1);
    EXPECT_TRUE(first.got.empty()) << "a cancelled caller waits for the read";

    f.backend->finish(kVideo, kVideo);
    settle();
    ASSERT_EQ(first.got.size(), 1u);
    // The read succeeded, but the cancelled caller is told of its cancellation while the other
    // gets the path.
    EXPECT_TRUE(std::holds_alternative<FileAccessCancelled>(first.got[0]));
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(std::get<fs::path>(second.got[0]), kVideo);
    EXPECT_FALSE(f.access->inFlightWaiterCount(kVideo));
}

TEST(FileAccessCoordinator, SoleWaiterCancelledDuringTheReadStopsIt) {
    Fixture f;
    f.backend->set(kVideo, dropboxCloudOnly());
    Answers answers;
    const auto request = f.access->prepareAccess(kVideo, MediaKind::video, answers.sink());
    settle();
    ASSERT_TRUE(f.backend->isRunning(kVideo));
    // Copied because finish erases the entry, and the token is checked while the cancelled read is
    // still ending.
    const auto stop = f.backend->running[0].stop;
    // Keeps the read open after the cancel request, which makes the time between asking it to stop
    // and its actual end visible.
    f.backend->cancelEndsRead = false;
    request.cancel();
    settle();
    EXPECT_EQ(f.backend->cancelRequests, std::vector<fs::path>{kVideo});
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_FALSE(f.access->inFlightWaiterCount(kVideo)) << "a new caller starts afresh";
    EXPECT_TRUE(answers.got.empty()) << "nobody is answered before the read returns";

    f.backend->finish(kVideo, FileAccessCancelled{});
    settle();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FileAccessCancelled>(answers.got[0]));
    // Cancelling is not a fault of the file, so it goes back to cloud-only and is not recorded as
    // unavailable.
    EXPECT_EQ(f.access->observedState(kVideo), dropboxCloudOnly());
    EXPECT_EQ(f.access->activeRetrievalCount(), 0);
    EXPECT_EQ(f.trace->events().size(), 2u);
}

TEST(FileAccessCoordinator, CancelledWhileWaitingForASlotEndsWithoutReading) {
    // A single slot: busy.mov takes it and kVideo has to queue.
    Fixture f(1);
    const fs::path busy = "/clips/busy.mov";
    f.backend->set(busy, dropboxCloudOnly());
    f.backend->set(kVideo, dropboxCloudOnly());
    Answers first, second;
    f.access->prepareAccess(busy, MediaKind::video, first.sink());
    const auto request = f.access->prepareAccess(kVideo, MediaKind::video, second.sink());
    settle();
    EXPECT_EQ(f.access->pendingSlotWaiterCount(), 1u);

    request.cancel();
    settle();
    EXPECT_EQ(f.access->pendingSlotWaiterCount(), 1u) << "cancellation does not interrupt the wait for a slot";
    EXPECT_TRUE(second.got.empty());

    // Drops the provider from what the backend reports, so that a new probe can be told apart from
    // the one made when the request began.
    f.backend->set(kVideo, FileAvailabilityState::cloudOnly(std::nullopt));
    f.backend->finish(busy, busy);
    settle();
    // The slot freed by busy.mov reaches the cancelled request, which gives it up without starting
    // a read.
    EXPECT_EQ(f.backend->started, std::vector<fs::path>{busy});
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FileAccessCancelled>(second.got[0]));
    EXPECT_EQ(f.access->observedState(kVideo), FileAvailabilityState::cloudOnly(std::nullopt)) << "a fresh probe";
    EXPECT_EQ(f.access->activeRetrievalCount(), 0);
    EXPECT_EQ(f.access->pendingSlotWaiterCount(), 0u);
    // Two begin and end pairs: the request that never got to read is traced as well.
    EXPECT_EQ(f.trace->events().size(), 4u);
}

TEST(FileAccessCoordinator, ReadErrorsAreMappedAndRecorded) {
    using Domain = FileAccessSystemError::Domain;
    // Pairs what the read returns with what the caller is told and what the coordinator remembers;
    // the last two can differ.
    struct Case {
        const char* name;
        FilePreparationResult result;
        FileAccessError expected;
        FileAvailabilityState observed;
    };
    // Every expected error names kVideo, because the coordinator must say which file failed.
    const auto error = [](FileAvailabilityFailureReason reason) { return FileAccessError{std::move(reason), kVideo}; };
    const auto unavailable = [](FileAvailabilityFailureReason reason) {
        return FileAvailabilityState::unavailable(std::move(reason));
    };
    const auto offline = FileAvailabilityFailureReason::of(Kind::offline);
    const auto cancelled = FileAvailabilityFailureReason::of(Kind::cancelled);
    const auto quota = FileAvailabilityFailureReason::providerError("Not uploaded because of the quota");
    const auto notPrepared = FileAvailabilityFailureReason::providerError(kFilePreparationFailedText);
    // System errors are turned into a reason, and an error that already has one passes unchanged.
    // Failures are recorded as unavailable with that reason. The two cancellations leave the file
    // cloud-only, and since no caller cancelled, the caller gets an error with the cancelled
    // reason and not the cancelled outcome.
    const std::vector<Case> cases = {
        {"host unreachable", FileAccessSystemError{Domain::posix, EHOSTUNREACH, "No route to host"}, error(offline),
         unavailable(offline)},
        {"ubiquitous quota", FileAccessSystemError{Domain::cocoa, 4354, "Not uploaded because of the quota"},
         error(quota), unavailable(quota)},
        {"not prepared", error(notPrepared), error(notPrepared), unavailable(notPrepared)},
        {"backend says cancelled", error(cancelled), error(cancelled), dropboxCloudOnly()},
        {"cancellation without a cancelled caller", FileAccessCancelled{}, error(cancelled), dropboxCloudOnly()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.backend->set(kVideo, dropboxCloudOnly());
        Answers answers;
        f.access->prepareAccess(kVideo, MediaKind::video, answers.sink());
        settle();
        f.backend->finish(kVideo, c.result);
        settle();
        ASSERT_EQ(answers.got.size(), 1u);
        EXPECT_EQ(std::get<FileAccessError>(answers.got[0]), c.expected);
        EXPECT_EQ(f.access->observedState(kVideo), c.observed);
        EXPECT_EQ(f.access->activeRetrievalCount(), 0);
    }
}

TEST(FileAccessCoordinator, RetryAfterAFailureStartsANewRead) {
    Fixture f;
    f.backend->set(kVideo, dropboxCloudOnly());
    Answers answers;
    std::vector<FileAccessOutcome> retried;
    // The retry is made from inside the failure callback, the hardest moment for it: were the
    // finished read still registered, the new request would join it and never be answered.
    f.access->prepareAccess(kVideo, MediaKind::video, [&](const FileAccessOutcome& outcome) {
        answers.got.push_back(outcome);
        // The failed preparation has already left, so this is a new one.
        f.access->invalidateObservation(kVideo);
        f.access->prepareAccess(kVideo, MediaKind::video,
                                [&](const FileAccessOutcome& again) { retried.push_back(again); });
    });
    settle();
    f.backend->finish(kVideo, FileAccessSystemError{FileAccessSystemError::Domain::urlLoading, -1009, "Offline"});
    settle();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(std::get<FileAccessError>(answers.got[0]).reason.kind, Kind::offline);
    // The backend still reports the file as cloud-only, so the retry begins a second read.
    ASSERT_EQ(f.backend->started.size(), 2u);
    f.backend->finish(kVideo, kVideo);
    settle();
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(std::get<fs::path>(retried[0]), kVideo);
}

TEST(FileAccessCoordinator, StateRevisionCountsRecordsAndInvalidations) {
    Fixture f;
    // The two differ only in size, 10 against 11, which is enough to make them different revisions
    // of one file.
    const FileRevision r1{.identifier = 1, .size = 10, .modifiedDate = std::nullopt};
    const FileRevision r2{.identifier = 1, .size = 11, .modifiedDate = std::nullopt};
    struct Step {
        const char* name;
        std::function<void()> action;
        std::uint64_t revision;
    };
    // The steps run in order on one coordinator. Repeating a known state and revision changes
    // nothing, while a new revision counts even when the state is the same. Invalidating with the
    // recorded r2 keeps the record, so the number stays at 3; invalidating with r1 drops it and
    // gives 4. Invalidating something that is not recorded still counts, giving 5 and 6.
    const std::vector<Step> steps = {
        {"first probe", [&] { f.access->currentAvailability(kVideo, r1); }, 1},
        {"same state and revision", [&] { f.access->currentAvailability(kVideo, r1); }, 1},
        {"other revision", [&] { f.access->currentAvailability(kVideo, r2); }, 2},
        {"other state",
         [&] {
             f.backend->set(kVideo, dropboxCloudOnly());
             f.access->currentAvailability(kVideo, r2);
         },
         3},
        {"invalidate with the recorded revision", [&] { f.access->invalidateObservation(kVideo, r2); }, 3},
        {"invalidate with another revision", [&] { f.access->invalidateObservation(kVideo, r1); }, 4},
        {"invalidate what is gone", [&] { f.access->invalidateObservation(kVideo); }, 5},
        {"invalidate a path never seen", [&] { f.access->invalidateObservation("/never/seen.mov", r1); }, 6},
        {"probe without revision", [&] { f.access->currentAvailability(kVideo); }, 7},
        {"invalidate without revision", [&] { f.access->invalidateObservation(kVideo); }, 8},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_EQ(f.access->stateRevision(), step.revision);
        // The revision starts at 0 and each increase sends exactly one signal, so the number of
        // signals equals the revision.
        EXPECT_EQ(f.signalledRevisions.size(), step.revision);
        if (!f.signalledRevisions.empty()) {
            EXPECT_EQ(f.signalledRevisions.back(), f.access->stateRevision());
        }
    }
    EXPECT_FALSE(f.access->observedState(kVideo));
    EXPECT_TRUE(f.access->observationsByPath().empty());
}

TEST(FileAccessCoordinator, PrepareAllKeysOutcomesByRequestedURL) {
    Fixture f;
    const fs::path local = "/clips/local.mov", missing = "/clips/missing.mov";
    f.backend->set(kVideo, dropboxCloudOnly());
    f.backend->set(missing, FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::missing)));
    std::optional<FileAccessCoordinator::Outcomes> all;
    // Four requests for three files: the last path is another spelling of kVideo. The local and
    // missing files could be answered at once, but the batch waits for the read.
    f.access->prepareAccessForAll({local, kVideo, missing, "/clips/./trip.mov"}, MediaKind::video,
                                  [&](const FileAccessCoordinator::Outcomes& outcomes) { all = outcomes; });
    settle();
    EXPECT_FALSE(all) << "returns only when every file has finished";
    EXPECT_EQ(f.backend->started.size(), 1u);
    f.backend->finish(kVideo, kVideo);
    settle();
    ASSERT_TRUE(all);
    // Results are kept under each path as it was requested, so the two spellings have separate
    // entries although they shared one read.
    ASSERT_EQ(all->size(), 4u);
    EXPECT_EQ(std::get<fs::path>(all->at(local)), local);
    EXPECT_EQ(std::get<fs::path>(all->at(kVideo)), kVideo);
    EXPECT_EQ(std::get<fs::path>(all->at("/clips/./trip.mov")), kVideo);
    EXPECT_EQ(std::get<FileAccessError>(all->at(missing)).reason.kind, Kind::missing);

    std::optional<FileAccessCoordinator::Outcomes> none;
    // An empty batch is still answered, with an empty map, so the caller is not left waiting.
    f.access->prepareAccessForAll({}, MediaKind::video, [&](const auto& outcomes) { none = outcomes; });
    settle();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(FileAccessCoordinator, CancelFromAnotherThreadAndCancellingABatch) {
    Fixture f;
    const fs::path other = "/clips/other.mov";
    f.backend->set(kVideo, dropboxCloudOnly());
    f.backend->set(other, dropboxCloudOnly());
    std::optional<FileAccessCoordinator::Outcomes> all;
    const auto batch = f.access->prepareAccessForAll({kVideo, other}, MediaKind::video,
                                                     [&](const auto& outcomes) { all = outcomes; });
    settle();
    ASSERT_EQ(f.backend->running.size(), 2u);
    // The thread is joined before events are run, so the request is already made when settle()
    // begins, and both reads have ended by the time it returns.
    std::thread([&] { batch.cancel(); }).join();
    settle();
    EXPECT_TRUE(f.backend->running.empty());
    ASSERT_TRUE(all);
    // Every file in a cancelled batch is still reported, each as cancelled; none is left out.
    for (const auto& [url, outcome] : *all) EXPECT_TRUE(std::holds_alternative<FileAccessCancelled>(outcome)) << url;
    EXPECT_EQ(f.access->activeRetrievalCount(), 0);
}

TEST(FileAccessCoordinator, DestructionStopsReadsAndAnswersNobody) {
    auto f = std::make_unique<Fixture>(1);
    const fs::path waiting = "/clips/waiting.mov";
    f->backend->set(kVideo, dropboxCloudOnly());
    f->backend->set(waiting, dropboxCloudOnly());
    // A marker for the lifetime of the callbacks: each one holds a copy, so the weak pointer
    // expires only when all of them have been destroyed.
    auto caller = std::make_shared<int>(0);
    const std::weak_ptr<int> callerGone = caller;
    int answered = 0;
    const auto sink = [&answered, &caller] {
        return [&answered, holds = caller](const FileAccessOutcome&) { ++answered; };
    };
    const auto running = f->access->prepareAccess(kVideo, MediaKind::video, sink());
    // With one slot, this request is queued behind the open read. Together with the local file
    // below, destruction meets a request in each of three stages: reading, waiting for a slot, and
    // answered but not yet delivered.
    f->access->prepareAccess(waiting, MediaKind::video, sink());
    settle();
    f->access->prepareAccess("/clips/local.mov", MediaKind::video, sink());  // not yet answered
    // Gives up the test's own hold on the marker, so from here only the callbacks keep it alive.
    caller.reset();
    const auto stop = f->backend->running.at(0).stop;
    const auto backend = f->backend;
    // Destroys the coordinator with all three requests outstanding, while the backend and the
    // request handle live on.
    f->access.reset();
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_TRUE(callerGone.expired()) << "completions are released, even with a request kept";
    // A read that ends later, and a late cancel, reach nobody.
    backend->finish(kVideo, kVideo);
    // The handle outlives its coordinator, so cancelling through it must be harmless and do
    // nothing.
    running.cancel();
    settle();
    EXPECT_EQ(answered, 0);
}
