// The production composition root wired end to end in temporary folders: a
// folder turned on after the state's launch is transcribed by the stand-in
// speech engine through the coordinator the root built, the job lands in the
// history file, and its completion reaches a stand-in notification server on
// a private session bus through the poster the root handed the state.
// Before any Qt header, whose "emit" macro it would meet.
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/jobsui/jobs_ui.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/transcription/transcription.h"
#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include "tests/Tovrin/appstate/private_session_bus.h"
#include "tests/support/room_to_spare.h"
#include "tests/support/temp_folder.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

// Takes the place of the desktop's notification server on the private bus. The class info names
// the D-Bus interface under which the slots are exported, so a call addressed to
// org.freedesktop.Notifications reaches them; another name here would leave such calls without a
// receiver.
class RecordingNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Summaries in order of arrival; the test only needs the list to stop being empty.
    QStringList summaries;

public slots:
    // Qt matches an incoming call to this slot by its argument types, here susssasa{sv}i, so the
    // unused parameters have to stay. The returned id is the list's size after the append: 1 for
    // the first notification, 2 for the second, and never the 0 that the protocol keeps out of
    // use.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&, const QStringList&,
                const QVariantMap&, int) {
        summaries << summary;
        return uint(summaries.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// The speech engine stand-in: every file says "hello world".
class SpeakingEngine final : public Transcribing {
public:
    // Atomic because the test reads it on its own thread while the engine may be called from
    // another.
    std::atomic<int> runs = 0;
    double nominalRealtimeSpeed() const override { return 60; }
    // Ignores the stop token and never opens the media, so the bytes of the file do not matter.
    // The one segment runs from 0 to 2, in step with the duration of 2 seconds.
    TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token) override {
        ++runs;
        TranscriptDocument d;
        d.engine = kSpeechEngineIdentifier;
        d.sourceURL = media.string();
        d.languageCode = "en-US";
        d.createdAt = std::chrono::system_clock::now();
        d.durationSeconds = 2;
        d.processingSeconds = 1;
        d.fullText = "hello world";
        d.segments = {{0, 0, 2, std::nullopt, "hello world"}};
        return d;
    }
};

// Qt allows one application object per process, so an existing one is kept. It holds on to argc
// and argv for its whole life, which is why they are static and not locals of this call.
void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tovrin_application_wiring_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A wait that runs out is recorded as a failure but does not end the function: result() or
// waitForFinished() then blocks until the future is done. The void branch is needed because there
// is no value to return.
template <typename T>
T awaitResult(QFuture<T> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    if constexpr (std::is_void_v<T>) future.waitForFinished();
    else return future.result();
}

TEST(TovrinApplicationWiring, AFolderTurnedOnIsTranscribedAndItsJobNotifies) {
    ensureCoreApplication();
    test::TempFolder folder;
    const auto support = folder / "support";
    const auto media = folder / "Media";
    std::filesystem::create_directories(media);

    test::PrivateSessionBus bus;
    RecordingNotificationServer server;
    // The server and the poster use separate connections to one bus. The object is registered
    // before the service name, so a client that sees the name already finds the object behind it.
    auto serverConnection = bus.connect("server");
    ASSERT_TRUE(serverConnection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                                QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverConnection.registerService(QStringLiteral("org.freedesktop.Notifications")));

    TovrinApplication::Process process;
    process.arguments = {"tovrin"};
    process.environment = {{"HOME", (folder / "home").string()}};
    process.privateRuntimeFolder = folder / "runtime";
    process.processID = ::getpid();
    // An INI file in the temporary folder keeps the test's settings apart from those of the user
    // running it.
    process.defaults = std::make_shared<QSettings>(QString::fromStdString((folder / "defaults.conf").string()),
                                                   QSettings::IniFormat);
    process.jobNotificationPoster =
        std::make_shared<SystemUserNotificationPoster>(bus.connect("app"), [] {}, [](const QString&) {});
    process.isApplicationActive = [] { return false; };  // in the background: finished jobs notify

    auto stages = TovrinApplication::Stages::production();
    // Creates the folder when asked for it; the path is captured by value, so the stage does not
    // depend on this function's locals.
    stages.supportDirectory = [support] {
        std::filesystem::create_directories(support);
        return support;
    };
    stages.makeAgentLifecycle = [] {
        IntelligenceAgentLifecycle lifecycle;
        lifecycle.isServiceEnabled = [] { return false; };
        return lifecycle;
    };
    auto engine = std::make_shared<SpeakingEngine>();
    // Hands out the same engine on each call, so the count read at the end is that of the engine
    // the root was given.
    stages.makeSpeechEngine = [engine] { return engine; };
    // A scheduler that never finds the shared disk nearly full.
    stages.scheduleOn(test::snapshotsWithRoomToSpare());

    TovrinApplication root(process, stages);
    // An assertion, not an expectation, since the next line dereferences the state.
    ASSERT_FALSE(root.startupFailure()) << root.startupFailure()->title;
    AppState& state = *root.appState();
    EXPECT_EQ(TovrinApplication::sharedState(), &state);
    // The state and the root's services must share one lease: the last step quiesces through the
    // state and then expects the folder's lease to be free.
    EXPECT_EQ(state.intelligenceOwnershipLease(), root.services().lease);

    awaitResult(state.launch({}));
    EXPECT_TRUE(awaitResult(state.transcription().setTranscriptionEnabled(media.string(), true)));
    // The temporary stream closes at the end of the statement. The file is written only after the
    // folder was turned on, so it is found as a new arrival.
    std::ofstream(media / "interview.wav", std::ios::binary) << "RIFF-stand-in-audio";
    const auto sidecar = media / "interview.wav.transcript.json";
    EXPECT_TRUE(test::waitUntil([&] { return std::filesystem::exists(sidecar); }));
    EXPECT_TRUE(test::waitUntil([&] { return !server.summaries.isEmpty(); }));
    // A lower bound: a repeated run over the file would not fail the test.
    EXPECT_GE(engine->runs.load(), 1);

    // Read as plain text, once the notification has arrived. A file that is not there leaves the
    // text empty, and the search then fails the test.
    std::ifstream history(support / "jobs-history.json");
    std::stringstream text;
    text << history.rdbuf();
    EXPECT_NE(text.str().find("\"transcription\""), std::string::npos);

    awaitResult(state.intelligence().quiesceIntelligence());
    auto again = IntelligenceOwnershipLease::take(support, IntelligenceProcessOwner::test, ::getpid(),
                                                  std::chrono::system_clock::now());
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(again));  // released by the quiesce
}

}  // namespace
}  // namespace tovrin

#include "tovrin_application_wiring_test.moc"
