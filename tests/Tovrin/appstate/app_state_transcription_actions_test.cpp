// Transcription asked for from the state, over the real coordinator and
// stores of a temporary support folder: the confirmation texts as one table
// of pre-checks, the duration rule, one-time requests with cloud files that
// fail, the outside actions' plan, the folder toggle and the panel toggle.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browser/browser.h"
#include "Tovrin/externalopen/tovrin_intent_error.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_store.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_file_access_backend.h"
#include "tests/support/temp_folder.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace tovrin {
namespace transcription_actions_test {

namespace fs = std::filesystem;

// Waits by running the event loop, which lets work queued on the test's thread go on. The result
// is false on a timeout, so callers assert it where later steps need the work done. The copied
// future shares its state with the caller's.
bool finished(QFuture<void> future) {
    return QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs());
}

QUrl fileURL(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Keeps the order of the paths, which the comparisons with the pre-check's lists rely on.
std::vector<QUrl> urls(std::initializer_list<fs::path> paths) {
    std::vector<QUrl> out;
    for (const auto& path : paths) out.push_back(fileURL(path));
    return out;
}

// Leaves a file that holds just "x", replacing any earlier content. At a sidecar's path it makes a
// transcript that exists but has no readable text, which is how the tests tell a sidecar that was
// there before from one the engine wrote.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// A desktop that has nothing to ask.
class CountingPoster final : public UserNotificationPosting {
public:
    // Counts the requests and grants or refuses nothing. Posted notifications are dropped, as the
    // tests look at the asking alone.
    void requestAuthorization() override { ++requests; }
    void post(const std::string&, const std::string&, const std::string&) override {}
    int requests = 0;
};

// Every file says "hello world" at once.
class InstantEngine final : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 60; }
    // Does not open the media and ignores the stop token, so one-byte files will do and a job ends
    // quickly. The text "hello world" is the mark by which `transcribedWhenSettled` knows a
    // transcript made here.
    TranscriptDocument transcribePlain(const fs::path& media, std::stop_token) override {
        TranscriptDocument d;
        d.engine = kSpeechEngineIdentifier;
        d.sourceURL = media.string();
        d.languageCode = "en-US";
        d.durationSeconds = 2;
        d.fullText = "hello world";
        d.segments = {{0, 0, 2, std::nullopt, "hello world"}};
        return d;
    }
};

// A cloud-only file whose retrieval ends as given (none: it arrives).
test::ScriptedFileAccessBackend::Script cloudFile(std::optional<FileAvailabilityFailureReason::Kind> failure) {
    test::ScriptedFileAccessBackend::Script script;
    script.availability = FileAvailabilityState::cloudOnly(CloudProviderIdentity::named("Provider"));
    // Without a failure the script is left as it is, and the retrieval then succeeds. An absent
    // kind therefore stands for a good retrieval, not for a file on the local disk.
    if (failure) script.failure = FileAvailabilityFailureReason::of(*failure);
    return script;
}

// Prepares the services but makes no state, so a test can still script the file access first and
// then call `makeState`.
class AppStateTranscriptionActionsTest : public ::testing::Test {
protected:
    // `canonical` needs the folder to exist, hence the order. The tests compare stored and
    // resolved paths with paths below `m_media`, which would differ if a link were left in them.
    AppStateTranscriptionActionsTest() : m_services(m_folder / "support", m_folder / "config") {
        fs::create_directories(m_media);
        m_media = fs::canonical(m_media);
        m_services.inputs.fileAccess = std::make_shared<FileAccessCoordinator>(m_backend);
        withEngine(m_services);
    }

    // The services' coordinator again, with an engine.
    static void withEngine(test::AppStateServices& services) {
        // The path is worked out here and captured by value below, so the store can be opened
        // later without keeping a reference to `services`. The function is static because one test
        // builds its own services for each row.
        const auto transcripts = services.supportFolder / TranscriptStore::kDatabaseFileName;
        services.transcription = std::make_shared<TranscriptionCoordinator>(
            std::make_shared<InstantEngine>(), services.fileCatalog, services.fileActions, services.scheduler,
            [transcripts] { return std::make_shared<TranscriptStore>(transcripts); },
            [library = services.library] { return library; }, services.defaults,
            TranscriptionCoordinator::defaultBookmarkResolver);
        // The state is made from the inputs, so the new coordinator has to be put there as well,
        // and before `makeState` is called.
        services.inputs.transcription = services.transcription;
    }

    // The counting poster is set before the state is handed out, so a request for permission made
    // by a test reaches the counter.
    std::unique_ptr<AppState> makeState() {
        auto state = m_services.makeState();
        state->jobNotifications().setPoster(m_poster);
        return state;
    }

    // The transcription jobs of the state's jobs centre.
    static std::vector<BackgroundActivityRecord> transcriptionJobs(const AppState& state) {
        // Returns copies, so a test can keep looking at the records while the jobs centre moves
        // on.
        std::vector<BackgroundActivityRecord> out;
        for (const auto& record : state.backgroundActivities().records())
            if (record.kind == BackgroundActivityKind::transcription) out.push_back(record);
        return out;
    }

    // Runs the event loop until the one transcription job settles; the
    // candidates the engine transcribed by then.
    static std::set<std::string> transcribedWhenSettled(AppState& state, const std::vector<fs::path>& candidates) {
        // Settled means exactly one transcription job that is no longer running, whether it
        // succeeded or failed. The state must be one that has run no other: with two jobs in the
        // list the condition stays false until the timeout.
        const bool settled = QTest::qWaitFor(
            [&] {
                const auto jobs = transcriptionJobs(state);
                return jobs.size() == 1 && jobs[0].state != BackgroundActivityState::running;
            }, test::eventWaitMs());
        // This text is not a path, so it equals no expected set, and the comparison that fails
        // prints the reason.
        if (!settled) return {"(the job did not settle)"};
        std::set<std::string> out;
        // A candidate counts when its sidecar loads and holds the engine's text. A missing
        // sidecar, or one that `touch` made, does not count, so a file that should have been
        // replaced but was not is absent from the result.
        for (const auto& path : candidates)
            if (const auto loaded = TranscriptSidecar::loadFile(TranscriptSidecar::url(path));
                loaded && loaded.value().fullText == "hello world")
                out.insert(path.string());
        return out;
    }

    // `m_media` is built from the folder declared before it, and the constructor body uses the
    // backend, so it must be a member with an initializer of its own.
    test::TempFolder m_folder;
    fs::path m_media = m_folder / "Media";
    std::shared_ptr<test::ScriptedFileAccessBackend> m_backend = std::make_shared<test::ScriptedFileAccessBackend>();
    std::shared_ptr<CountingPoster> m_poster = std::make_shared<CountingPoster>();
    test::AppStateServices m_services;
};

// Each row gives a pre-check and the exact texts for it. Title and message come from static
// functions, so neither a state nor files are needed, and the paths in the URLs need not exist.
TEST(AppStateTranscriptionTexts, TheConfirmationTitleAndMessageOfEachPreCheck) {
    const QUrl a = QUrl::fromLocalFile("/m/a.mov"), b = QUrl::fromLocalFile("/m/b.mov"), c = QUrl::fromLocalFile("/m/c.m4a");
    // Starts with the full stop because it closes the list of counts, whose parts are joined by "
    // · ".
    const std::string oneTime =
        ". This one-time operation uses on-device transcription and does not turn on continuous folder transcription.";
    const std::string pending = " The time estimate will appear as each file is prepared.";
    const std::string replaced = " Existing .transcript.json sidecars will be replaced only after new transcripts are ready.";
    struct Case {
        const char* what;
        std::optional<TranscriptionSelectionPreflight> preflight;
        std::string title;
        std::string message;
    };
    // The fields are new files, existing ones, unavailable and unsupported counts, known seconds,
    // unknown durations and the estimate. 725 seconds read 12:05 and 3725 read 01:02:05. An
    // estimate of 180 to 300 seconds reads 3–5 min, while 50 to 60 comes to one minute at both
    // ends and is shown as a single number. Any existing file selects the title about replacing.
    // With a duration missing the total is called "known media", and a total of 0 is left out.
    const Case cases[] = {
        {"nothing pending", std::nullopt, "Transcribe once?", ""},
        {"the worked example", TranscriptionSelectionPreflight{{a, b}, {c}, 0, 1, 725, 0, TranscriptionETAEstimate{180, 300}},
         "Replace the existing transcripts?",
         "2 new · 1 existing · 1 not audio/video · 12:05 media" + oneTime + " Estimated local processing: about 3–5 min." +
             replaced},
        {"one duration missing of three", TranscriptionSelectionPreflight{{a, b, c}, {}, 0, 0, 600, 1, std::nullopt},
         "Transcribe 3 files once?", "3 new · 0 existing · 10:00 known media · 1 duration pending" + oneTime + pending},
        {"one existing file, its duration unknown", TranscriptionSelectionPreflight{{}, {a}, 0, 0, 0, 1, std::nullopt},
         "Replace the existing transcripts?", "0 new · 1 existing · 1 duration pending" + oneTime + pending + replaced},
        {"one file, a missing one, a range of one minute",
         TranscriptionSelectionPreflight{{a}, {}, 1, 0, 65, 0, TranscriptionETAEstimate{50, 60}}, "Transcribe this file once?",
         "1 new · 0 existing · 1 unavailable · 01:05 media" + oneTime + " Estimated local processing: about 1 min."},
        {"no known duration at all", TranscriptionSelectionPreflight{{a, b}, {}, 0, 2, 0, 2, std::nullopt},
         "Transcribe 2 files once?", "2 new · 0 existing · 2 not audio/video · 2 durations pending" + oneTime + pending},
        {"every duration known, no range, an hour and more",
         TranscriptionSelectionPreflight{{a, b}, {}, 0, 0, 3725, 0, std::nullopt}, "Transcribe 2 files once?",
         "2 new · 0 existing · 01:02:05 media" + oneTime},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntelligenceState::explicitTranscriptionTitle(c.preflight), c.title) << c.what;
        EXPECT_EQ(IntelligenceState::explicitTranscriptionMessage(c.preflight), c.message) << c.what;
    }
}

TEST(AppStateTranscriptionTexts, TheFolderConfirmationAndTheRetrievalMessage) {
    // No folder gives an empty text, just as no pre-check does for the one-time message.
    EXPECT_EQ(IntelligenceState::transcriptionEnableMessage(std::nullopt), "");
    const std::string expected =
        "Tovrin will transcribe supported video and audio already in “Clips” and continue transcribing files added "
        "later. Processing stays on this computer and writes .transcript.json sidecars beside the media.";
    EXPECT_EQ(IntelligenceState::transcriptionEnableMessage(fs::path("/m/Clips")), expected);
    // `filename()` of a path that ends in a separator is empty, so a name taken that way would
    // leave the quotation marks with nothing between them.
    EXPECT_EQ(IntelligenceState::transcriptionEnableMessage(fs::path("/m/Clips/")), expected) << "a trailing separator";

    // Qt 6.4's CLDR data for en_US puts a comma before "and" from three names on.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::string tail = " for transcription. Check your connection or storage provider, then try again.";
    // The locale is passed in, so the way the names are joined does not depend on the settings of
    // the machine that runs the test.
    EXPECT_EQ(IntelligenceState::transcriptionRetrievalFailureMessage({"a.mov"}, english),
              "Tovrin could not retrieve a.mov" + tail);
    EXPECT_EQ(IntelligenceState::transcriptionRetrievalFailureMessage({"a.mov", "b.m4a"}, english),
              "Tovrin could not retrieve a.mov and b.m4a" + tail);
    EXPECT_EQ(IntelligenceState::transcriptionRetrievalFailureMessage({"a.mov", "b.m4a", "c.mp3"}, english),
              "Tovrin could not retrieve a.mov, b.m4a, and c.mp3" + tail);
}

TEST(AppStateTranscriptionNotifications, PermissionIsAskedOnlyWhenEnabledWithAPosterAndNotYetAsked) {
    test::TempFolder folder;
    struct Case {
        const char* what;
        bool enabled;
        bool poster;
        bool alreadyAsked;
        int requests;
    };
    // After the text come enabled, with a poster, already asked and the requests expected. The
    // first row meets every condition, and each of the others breaks a single one.
    const Case cases[] = {
        {"the first time", true, true, false, 1},
        {"notifications off", false, true, false, 0},
        {"no poster", true, false, false, 0},
        {"asked before", true, true, true, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each row gets a settings file of its own. In a shared one the mark stored by the first
        // row would silence the rows after it, and they would pass for the wrong reason.
        QSettings defaults(QString::fromStdString((folder / (std::to_string(index++) + ".conf")).string()),
                           QSettings::IniFormat);
        defaults.setValue(JobCompletionNotifier::kEnabledKey, c.enabled);
        // Written only when it is true, so in the other rows the key is absent, as on a first
        // start, and reads as false.
        if (c.alreadyAsked) defaults.setValue(JobCompletionNotifier::kAuthorizationRequestedKey, true);
        auto poster = std::make_shared<CountingPoster>();
        // The poster is made in every row but handed over only where the row has one, so its count
        // can be read in each case and stays 0 without it.
        JobCompletionNotifier notifier(c.poster ? poster : nullptr, defaults, [] { return false; });
        notifier.requestAuthorizationIfNeeded();
        // The second call has to add nothing: the first row still expects one request, because the
        // first call stored the mark.
        notifier.requestAuthorizationIfNeeded();
        EXPECT_EQ(poster->requests, c.requests) << c.what;
        // The mark is set only when permission was really asked for. With notifications off or no
        // poster it stays false, which leaves the question open for a later time.
        EXPECT_EQ(defaults.value(JobCompletionNotifier::kAuthorizationRequestedKey).toBool(),
                  c.requests == 1 || c.alreadyAsked)
            << c.what;
    }
}

// The link is listed before its target, and both resolve to a.mov, so the 30 seconds of the link
// are kept and the 90 are ignored. The items for b.mov have no usable duration and c.mov has none,
// so neither gets an entry.
TEST_F(AppStateTranscriptionActionsTest, DurationsAreKeptByResolvedPathTheFirstItemWinning) {
    const fs::path a = m_media / "a.mov", link = m_media / "link.mov", b = m_media / "b.mov";
    touch(a);
    touch(b);
    fs::create_symlink(a, link);
    auto item = [](const fs::path& url, std::optional<double> seconds) {
        FileItem out = FileItem::placeholder(url, url.filename().string(), false, MediaKind::video, false, std::nullopt);
        out.durationSeconds = seconds;
        return out;
    };
    const auto durations = IntelligenceState::knownMediaDurations(
        {item(link, 30), item(a, 90), item(b, std::nan("")), item(b, 0), item(b, -4), item(m_media / "c.mov", std::nullopt)});
    EXPECT_EQ(durations, (KnownMediaDurations{{a.string(), 30.0}}))
        << "the link's duration stays for the path both resolve to; non-finite, zero and negative ones are none";
}

TEST_F(AppStateTranscriptionActionsTest, TranscribeItemsRecordsThePreCheckOrRefuses) {
    const fs::path a = m_media / "a.mov", b = m_media / "b.m4a", c = m_media / "c.mov", notes = m_media / "notes.txt";
    for (const auto& path : {a, b, c, notes}) touch(path);
    // The content is no transcript, but for the pre-check the existence of the sidecar is enough
    // to count c.mov as already transcribed.
    touch(m_media / "c.mov.transcript.json");
    fs::create_directories(m_media / "Sub");
    auto state = makeState();
    auto item = [](const fs::path& url, MediaKind kind, bool directory, std::optional<double> seconds) {
        FileItem out = FileItem::placeholder(url, url.filename().string(), directory, kind, false, std::nullopt);
        out.durationSeconds = seconds;
        return out;
    };

    // A folder and a text file leave nothing to transcribe. The request is refused with a message,
    // and no confirmation is left waiting.
    state->intelligence().transcribeItems({item(m_media / "Sub", MediaKind::other, true, std::nullopt),
                            item(notes, MediaKind::document, false, std::nullopt)});
    EXPECT_EQ(state->desktop().lastErrorMessage(),
              std::optional<std::string>(IntelligenceState::kNothingToTranscribeMessage));
    EXPECT_FALSE(state->intelligence().pendingExplicitTranscription());

    // Covers each outcome: a.mov and b.m4a are new, c.mov has a sidecar, notes.txt is not media
    // and gone.mov is not on disk. The known time is 60 + 120 = 180 seconds, since the 5 seconds
    // of the missing file do not count, and b.m4a is the one unknown duration.
    state->intelligence().transcribeItems(
        {item(a, MediaKind::video, false, 60), item(b, MediaKind::audio, false, std::nullopt),
         item(c, MediaKind::video, false, 120), item(notes, MediaKind::document, false, std::nullopt),
         item(m_media / "gone.mov", MediaKind::video, false, 5)});
    ASSERT_TRUE(state->intelligence().pendingExplicitTranscription());
    const auto& pending = *state->intelligence().pendingExplicitTranscription();
    EXPECT_EQ(pending.eligibleURLs, urls({a, b}));
    EXPECT_EQ(pending.existingTranscriptURLs, urls({c}));
    EXPECT_EQ(pending.unavailableCount, 1);
    EXPECT_EQ(pending.unsupportedCount, 1);
    EXPECT_EQ(pending.knownMediaDurationSeconds, 180);
    EXPECT_EQ(pending.unknownDurationCount, 1);
    EXPECT_FALSE(pending.estimatedProcessingRange);
    EXPECT_EQ(state->intelligence().pendingExplicitTranscriptionTitle(), "Replace the existing transcripts?");
    // The 180 seconds appear as 03:00 and as "known media", because one duration is still missing.
    // The existing file brings in both the title about replacing and the last sentence.
    EXPECT_EQ(state->intelligence().pendingExplicitTranscriptionMessage(),
              "2 new · 1 existing · 1 not audio/video · 1 unavailable · 03:00 known media · 1 duration pending. This "
              "one-time operation uses on-device transcription and does not turn on continuous folder transcription. "
              "The time estimate will appear as each file is prepared. Existing .transcript.json sidecars will be "
              "replaced only after new transcripts are ready.");
}

TEST_F(AppStateTranscriptionActionsTest, ConfirmingStartsOneJobAndAsksForNotificationsOnce) {
    const fs::path a = m_media / "a.mov", b = m_media / "b.mp3";
    touch(a);
    touch(b);
    auto state = makeState();
    // Confirming without a pending request still returns a future that finishes, so a caller can
    // wait for it without checking first.
    EXPECT_TRUE(finished(state->intelligence().confirmPendingExplicitTranscription()))
        << "nothing pending does nothing";
    EXPECT_EQ(m_poster->requests, 0);

    state->intelligence().setPendingExplicitTranscription(state->transcription().preflightSelection(urls({a, b}), {}));
    // The event loop does not run between this call and the two expectations after it, so they see
    // the state exactly as the confirmation left it on return.
    const QFuture<void> run = state->intelligence().confirmPendingExplicitTranscription();
    EXPECT_FALSE(state->intelligence().pendingExplicitTranscription()) << "cleared before any work";
    EXPECT_TRUE(transcriptionJobs(*state).empty()) << "the confirmation returns before the work starts";
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(transcribedWhenSettled(*state, {a, b}), (std::set<std::string>{a.string(), b.string()}));
    ASSERT_EQ(transcriptionJobs(*state).size(), 1u);
    EXPECT_EQ(transcriptionJobs(*state)[0].title, "Transcribe 2 Selected Files");
    EXPECT_EQ(transcriptionJobs(*state)[0].state, BackgroundActivityState::succeeded);
    // The mark is kept in the settings, not just in memory. It is what keeps the second
    // confirmation below from asking again.
    EXPECT_EQ(m_services.defaults->value(JobCompletionNotifier::kAuthorizationRequestedKey).toBool(), true);

    // By now a.mov has a transcript from the first run, so this request replaces one. The same
    // poster is in use, and its count must stay at 1.
    state->intelligence().setPendingExplicitTranscription(state->transcription().preflightSelection(urls({a}), {}));
    EXPECT_TRUE(finished(state->intelligence().confirmPendingExplicitTranscription()));
    EXPECT_EQ(m_poster->requests, 1) << "permission is asked once";
}

// Files that cannot be retrieved are dropped from the request and named in one message, while the
// rest are transcribed. When none is left, no job starts at all.
TEST_F(AppStateTranscriptionActionsTest, CloudFilesThatCannotBeRetrievedLeaveTheRequest) {
    const fs::path a = m_media / "a.mov", b = m_media / "b.mov", c = m_media / "c.mov", d = m_media / "d.mov";
    for (const auto& path : {a, b, c, d}) touch(path);
    touch(m_media / "d.mov.transcript.json");
    using Failure = std::optional<FileAvailabilityFailureReason::Kind>;
    using Kind = FileAvailabilityFailureReason::Kind;
    struct Case {
        const char* what;
        // A path mapped to no failure is a cloud file that arrives. A path that is not in the map
        // gets no script.
        std::map<fs::path, Failure> cloud;
        std::set<std::string> transcribed;
        std::optional<std::string> message;
    };
    const std::string tail = " for transcription. Check your connection or storage provider, then try again.";
    // In the second row a.mov arrives, c.mov has no script, and b.mov and d.mov fail, so a.mov and
    // c.mov are transcribed and the message names the other two in the order of the selection. The
    // third row shows that a cancelled retrieval is reported like a failed one.
    const Case cases[] = {
        {"every cloud file retrieved", {{a, std::nullopt}, {d, std::nullopt}},
         {a.string(), b.string(), c.string(), d.string()}, std::nullopt},
        {"half of them fail, an existing one among them",
         {{a, std::nullopt}, {b, Kind::offline}, {d, Kind::offline}},
         {a.string(), c.string()}, "Tovrin could not retrieve b.mov and d.mov" + tail},
        {"a retrieval cancelled before the file arrived",
         {{c, Kind::cancelled}}, {a.string(), b.string(), d.string()}, "Tovrin could not retrieve c.mov" + tail},
    };
    for (const Case& row : cases) {
        // The media files are shared by the rows, so the sidecars are reset: those of the first
        // three are removed, and that of d.mov is overwritten with the placeholder. Otherwise a
        // transcript from the row before would count as made in this one.
        for (const auto& path : {a, b, c}) fs::remove(TranscriptSidecar::url(path));
        touch(TranscriptSidecar::url(d));
        // Backend, services and state are new in each row. `transcribedWhenSettled` needs a state
        // with a single job, and an error message left from another row would spoil the check for
        // no message.
        auto backend = std::make_shared<test::ScriptedFileAccessBackend>();
        for (const auto& [path, failure] : row.cloud) backend->script(path, cloudFile(failure));
        // Declared before the services, so the folder is removed only after the state and the
        // services that use it are gone.
        test::TempFolder support;
        test::AppStateServices services(support / "support", support / "config");
        services.inputs.fileAccess = std::make_shared<FileAccessCoordinator>(backend);
        withEngine(services);
        auto state = services.makeState();
        state->intelligence().setPendingExplicitTranscription(
            state->transcription().preflightSelection(urls({a, b, c, d}), {}));
        ASSERT_TRUE(finished(state->intelligence().confirmPendingExplicitTranscription())) << row.what;
        EXPECT_EQ(transcribedWhenSettled(*state, {a, b, c, d}), row.transcribed) << row.what;
        EXPECT_EQ(state->desktop().lastErrorMessage(), row.message) << row.what;
    }

    // Every candidate fails: nothing starts, only the message shows.
    fs::remove(TranscriptSidecar::url(a));
    // From here the fixture's own backend and services are used, which the rows above did not
    // touch.
    m_backend->script(a, cloudFile(Kind::offline));
    auto state = makeState();
    // The listing's own enrichment done first, so its availability is not what the test reads.
    bool enriched = false;
    // Connected before the load starts, so the signal cannot be missed. The wait below needs both
    // the load and the enrichment, as the future of the load does not stand for both.
    QObject::connect(&state->browser(), &BrowserState::enrichmentFinished, state.get(), [&] { enriched = true; });
    const auto loaded = state->browserListing().loadFolder(m_media);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished() && enriched; }, test::eventWaitMs()));
    state->intelligence().setPendingExplicitTranscription(state->transcription().preflightSelection(urls({a}), {}));
    ASSERT_TRUE(finished(state->intelligence().confirmPendingExplicitTranscription()));
    EXPECT_TRUE(transcriptionJobs(*state).empty()) << "no job";
    const auto& items = state->browserListing().folderSnapshot().items;
    const auto listed = std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.url == a; });
    // The iterator is dereferenced next, so a file missing from the listing has to end the test
    // here.
    ASSERT_NE(listed, items.end());
    EXPECT_EQ(listed->availability,
              FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline)))
        << "the listed item shows why";
    // Its sidecar was removed above, so one found now would have been written in spite of the
    // failed retrieval.
    EXPECT_FALSE(TranscriptSidecar::exists(a));
    EXPECT_EQ(state->desktop().lastErrorMessage(), "Tovrin could not retrieve a.mov" + tail);
}

// Without replacing, files that have a sidecar are left out of the plan, and a plan with no files
// is an error, not an empty result. With replacing they count, and the pre-check lists them as
// existing.
TEST_F(AppStateTranscriptionActionsTest, PlanTranscribeOnceCountsExistingFilesOnlyWhenReplacing) {
    const fs::path a = m_media / "a.mov", b = m_media / "b.mov";
    touch(a);
    touch(b);
    touch(m_media / "a.mov.transcript.json");
    touch(m_media / "b.mov.transcript.json");
    auto state = makeState();
    try {
        // Both videos have sidecars and the text file is not media, so nothing remains. The line
        // after it is reached only if no error is thrown.
        state->intelligence().planTranscribeOnce(urls({a, b, m_media / "notes.txt"}), false);
        ADD_FAILURE() << "only transcribed files and replace off: nothing to transcribe";
    } catch (const TovrinIntentError& error) {
        EXPECT_EQ(error.kind(), TovrinIntentError::Case::nothingToTranscribe);
    }
    EXPECT_EQ(m_poster->requests, 0) << "no permission asked for nothing";

    const auto plan = state->intelligence().planTranscribeOnce(urls({a, b}), true);
    EXPECT_EQ(plan.fileCount, 2);
    EXPECT_EQ(plan.preflight.existingTranscriptURLs, urls({a, b}));
    EXPECT_FALSE(plan.preflight.estimatedProcessingRange) << "no durations, so no estimate";
    // Planning itself asks for the permission, before any job is started. The refused plan above
    // had not reached that step, so this is the first request.
    EXPECT_EQ(m_poster->requests, 1);

    const fs::path c = m_media / "c.mov";
    touch(c);
    const auto fresh = state->intelligence().planTranscribeOnce(urls({c}), false);
    EXPECT_EQ(fresh.fileCount, 1);
    // The job is started from the pre-check that the plan returned. The sidecars of a.mov and
    // b.mov still hold the placeholder, so the result shows that c.mov alone went to the engine.
    ASSERT_TRUE(finished(state->intelligence().startPlannedTranscription(fresh.preflight)));
    EXPECT_EQ(transcribedWhenSettled(*state, {a, b, c}), (std::set<std::string>{c.string()})) << "replace off";
}

// The folder is reached both by its real path and by a link with another name. The pending request
// keeps the path as given, while the set of enabled folders holds the resolved one, so either path
// finds the same entry.
TEST_F(AppStateTranscriptionActionsTest, TheFolderToggleAsksBeforeTurningOnAndNotBeforeTurningOff) {
    const fs::path folder = m_media / "Clips";
    fs::create_directories(folder);
    const fs::path link = m_media / "Clips link";
    fs::create_symlink(folder, link);
    auto state = makeState();
    state->locationsDestination().setCurrentFolder(link);
    EXPECT_FALSE(state->intelligence().isCurrentFolderTranscriptionEnabled());

    // The future finishes although nothing has been turned on: the toggle has merely recorded the
    // folder that the confirmation is about.
    EXPECT_TRUE(finished(state->intelligence().toggleFolderTranscription(link)));
    EXPECT_EQ(state->intelligence().pendingTranscriptionEnableDirectory(), std::optional<fs::path>(link))
        << "recorded unchanged";
    EXPECT_TRUE(state->transcription().enabledDirectories().empty()) << "nothing turned on before the confirmation";
    EXPECT_EQ(state->intelligence().pendingTranscriptionEnableMessage(),
              IntelligenceState::transcriptionEnableMessage(link));

    ASSERT_TRUE(finished(state->intelligence().confirmPendingTranscriptionEnable()));
    EXPECT_FALSE(state->intelligence().pendingTranscriptionEnableDirectory());
    EXPECT_EQ(state->transcription().enabledDirectories(), (std::set<std::string>{folder.string()}));
    // The current folder is still the link while the set holds the real path, so this is true only
    // if the two are compared after resolving.
    EXPECT_TRUE(state->intelligence().isCurrentFolderTranscriptionEnabled());
    // Read from the library itself, not from the coordinator's memory, so a change that was never
    // saved would show here.
    EXPECT_EQ(TranscriptionCoordinator::enabledTranscriptionDirectories(*m_services.library),
              (std::set<std::string>{folder.string()}))
        << "saved in the library";

    // The enabled folder stays in the set. Only the destination changes, and the answer must
    // follow it.
    state->locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    EXPECT_FALSE(state->intelligence().isCurrentFolderTranscriptionEnabled()) << "a Moment Watch is no folder";
    state->locationsDestination().setLibraryDestination(LibraryDestination::directory(link));

    // Toggles by the real path what was turned on by the link, which must hit the same entry and
    // remove it, from memory and from the library.
    ASSERT_TRUE(finished(state->intelligence().toggleFolderTranscription(folder)));
    EXPECT_FALSE(state->intelligence().pendingTranscriptionEnableDirectory()) << "turned off without asking";
    EXPECT_TRUE(state->transcription().enabledDirectories().empty());
    EXPECT_TRUE(TranscriptionCoordinator::enabledTranscriptionDirectories(*m_services.library).empty());
    EXPECT_TRUE(finished(state->intelligence().confirmPendingTranscriptionEnable())) << "nothing pending does nothing";
}

TEST_F(AppStateTranscriptionActionsTest, TheAreaCarriesItsConfirmationsAndABindingOverTwoAreasRefreshesOnce) {
    const fs::path folder = m_media / "Clips";
    fs::create_directories(folder);
    auto state = makeState();
    IntelligenceState& area = state->intelligence();
    // The area has to be among the parts that the state hands to observers, or a listener that
    // goes through that list would miss its changes.
    const std::vector<const ObservableObject*> parts = state->observableParts();
    EXPECT_NE(std::find(parts.begin(), parts.end(), &area), parts.end());

    std::vector<PropertyId> areaChanges;
    QObject::connect(&area, &ObservableObject::changed, [&](PropertyId id) { areaChanges.push_back(id); });
    int stateChangesOfTheArea = 0;
    // Listens on the state object itself and counts ids from the named property up to, but not
    // including, 6000. The count must stay 0: the area announces its changes on its own object,
    // and the state does not repeat them.
    QObject::connect(state.get(), &ObservableObject::changed, [&](PropertyId id) {
        stateChangesOfTheArea += id >= IntelligenceProperty::inspectorFolderIntelligenceCapabilities && id < 6000;
    });
    Binder binder;
    QObject view;
    // One view depends on a property of each of two objects. The refresh function does nothing,
    // because the binder's own count is what is checked.
    binder.bind(&view,
                {{area, {IntelligenceProperty::pendingTranscriptionEnableDirectory}},
                 {state->locations(), {LocationsProperty::currentFolder}}},
                [] {});

    // The folder (locations) and its pending confirmation (this area) change together: one refresh.
    state->locationsDestination().setCurrentFolder(folder);
    EXPECT_TRUE(finished(area.toggleFolderTranscription(folder)));
    // Both changes are waiting when the flush runs, and they make one refresh for the view, not
    // one for each object.
    binder.flush();
    EXPECT_EQ(binder.refreshCount(&view), 1);
    // Converted first, so that `find` compares values of the type that was recorded.
    const auto pendingID = PropertyId(IntelligenceProperty::pendingTranscriptionEnableDirectory);
    EXPECT_NE(std::find(areaChanges.begin(), areaChanges.end(), pendingID), areaChanges.end());
    // What the area keeps is what the state hands on.
    EXPECT_EQ(state->intelligence().pendingTranscriptionEnableDirectory(), std::optional<fs::path>(folder));

    ASSERT_TRUE(finished(area.confirmPendingTranscriptionEnable()));
    binder.flush();
    // The confirmation clears the pending folder, which is one of the bound properties, so exactly
    // one more refresh is due.
    EXPECT_EQ(binder.refreshCount(&view), 2);
    EXPECT_TRUE(area.isCurrentFolderTranscriptionEnabled());
    EXPECT_EQ(stateChangesOfTheArea, 0);
}

TEST_F(AppStateTranscriptionActionsTest, TheTranscriptPanelToggleIsStored) {
    auto state = makeState();
    // Asserted because the toggles below are traced from here: hidden to shown and back to hidden.
    ASSERT_EQ(state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::hidden);
    state->window().toggleTranscriptSidebar();
    EXPECT_EQ(state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::shown);
    // Read straight from the settings under its literal key, so a change of the key or of the
    // stored word, which would lose the user's saved choice, fails the test.
    EXPECT_EQ(m_services.defaults->value("preferences.transcriptSidebarVisibility").toString(), "shown");
    state->window().toggleTranscriptSidebar();
    EXPECT_EQ(m_services.defaults->value("preferences.transcriptSidebarVisibility").toString(), "hidden");
}

}  // namespace transcription_actions_test
}  // namespace tovrin
