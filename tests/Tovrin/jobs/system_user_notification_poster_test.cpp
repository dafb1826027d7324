// Completion notifications end to end: the notifier's policy, the poster on a
// private session bus, and a stand-in notification server that records what
// it is asked.
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/jobsui/jobs_ui.h"

#include "tests/Tovrin/appstate/private_session_bus.h"
#include "tests/Tovrin/jobs/jobs_ui_test_support.h"
#include "tests/support/temp_folder.h"

#include <QDBusMessage>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

using testing::date;

// One Notify call as the server received it, together with the id it answered, so a test can
// compare that id with what the poster remembers and with later replacements.
struct NotifyCall {
    QString app;
    uint replaces;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    uint returned;
};

// The class info sets the D-Bus interface name under which the slots are exported; without it Qt
// would derive a name from the class and calls to the standard interface would find no match.
// Because Q_OBJECT stands in a .cpp file, the .moc include at the end is needed as well.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<NotifyCall> calls;

public slots:
    // The parameter types and their order form the D-Bus signature, so icon and timeout must stay
    // although they are not recorded.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        // A replacement keeps its id and a new notification takes the next one. Two new calls get
        // 41 and 42, and a third with replaces set to 41 gets 41 again.
        const uint id = replaces != 0 ? replaces : m_next++;
        calls.push_back({app, replaces, summary, body, actions, hints, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    uint m_next = 41;
};

// A job settled in m_center runs through the notifier and the poster, over the private bus, to
// m_fake; signals travel the other way and end in m_state or m_activations. The bus answers later,
// so tests wait for a result before they check it.
class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bus = std::make_unique<test::PrivateSessionBus>();
        m_server = std::make_unique<QDBusConnection>(m_bus->connect("server"));
        // The object is exported before the service name is claimed, so whoever sees the name can
        // already call Notify.
        ASSERT_TRUE(m_server->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_fake,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_server->registerService(QStringLiteral("org.freedesktop.Notifications")));
        m_settingsPath = QString::fromStdString((m_folder / "Tovrin" / "com.tovrin.mac.conf").string());
        m_settings = std::make_unique<QSettings>(m_settingsPath, QSettings::IniFormat);
        // The poster has a bus connection of its own, apart from the server's, so calls and
        // signals really cross the bus.
        m_poster = std::make_shared<SystemUserNotificationPoster>(
            m_bus->connect("app"), [this] { m_state.window().requestJobsPresentation(); },
            [this](const QString& token) { m_activations << token; });
        // The lambda reads m_frontmost each time it is asked, so a test can flip the flag between
        // two jobs.
        m_notifier = std::make_unique<JobCompletionNotifier>(m_poster, *m_settings, [this] { return m_frontmost; });
        m_center.setRecordDidSettle([this](const BackgroundActivityRecord& r) { m_notifier->handleSettledRecord(r); });
    }

    // Starts and finishes a job in one go, which triggers the settle callback. Passing the id of
    // an earlier job settles that same job again.
    Uuid settle(BackgroundActivityKind kind, BackgroundActivityState state, std::optional<Uuid> id = std::nullopt) {
        const Uuid job = id.value_or(Uuid::random());
        m_center.start(job, kind, "Interview.mov", std::nullopt, "Working", date(1000));
        m_center.finish(job, state, "Done", std::nullopt, std::nullopt, {}, date(1010));
        return job;
    }

    // Waits for at least this many calls, so a test that needs an exact number has to check the
    // size afterwards.
    bool waitForCalls(int count) {
        return test::waitUntil([&] { return m_fake.calls.size() >= count; });
    }

    // Sends from the connection that owns the notification service, as a real server would. A
    // failed ASSERT leaves only this helper, and the calling test continues.
    void emitSignal(const char* name, const QList<QVariant>& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QString::fromLatin1(name));
        signal.setArguments(arguments);
        ASSERT_TRUE(m_server->send(signal));
    }

    std::string settingsFileText() {
        // QSettings holds changes back for a while; sync writes them out so that the text read
        // below is current.
        m_settings->sync();
        std::ifstream in(m_settingsPath.toStdString());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TempFolder m_folder;
    std::unique_ptr<test::PrivateSessionBus> m_bus;
    std::unique_ptr<QDBusConnection> m_server;
    FakeNotificationServer m_fake;
    QString m_settingsPath;
    std::unique_ptr<QSettings> m_settings;
    // The center gets no history path and a fixed clock. It is declared before m_services, which
    // receives the same pointer, so the app state and the notifier watch the same jobs.
    std::shared_ptr<BackgroundActivityCenter> m_centerOwner =
        std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, date(900), [] { return date(900); }, 0);
    BackgroundActivityCenter& m_center = *m_centerOwner;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false, .jobsCenter = m_centerOwner}};
    AppState m_state{m_services.inputs};
    std::shared_ptr<SystemUserNotificationPoster> m_poster;
    std::unique_ptr<JobCompletionNotifier> m_notifier;
    bool m_frontmost = false;
    QStringList m_activations;
};

TEST_F(NotificationTest, ASettledTranscriptionPostsOneNotificationWithTheJobsTextsAndActions) {
    const Uuid done = settle(BackgroundActivityKind::transcription, BackgroundActivityState::succeeded);
    ASSERT_TRUE(waitForCalls(1));
    // A copy, because later calls are appended to the list and may move its elements.
    const NotifyCall call = m_fake.calls.front();
    EXPECT_EQ(call.app, "Tovrin");
    EXPECT_EQ(call.replaces, 0U);
    EXPECT_EQ(call.summary, "Transcription Finished");
    EXPECT_EQ(call.body, "A transcription job is complete. Open Jobs in Tovrin for details.");
    // The list alternates keys and labels. The key "default" stands for a click on the
    // notification itself, the second key for its button.
    EXPECT_EQ(call.actions, (QStringList{"default", "Show Jobs", "tovrin.show-jobs", "Show Jobs"}));
    EXPECT_EQ(call.hints.value("x-tovrin-category").toString(), "tovrin.job-completion");
    // The server records the call before its reply reaches the poster, so the id needs a wait of
    // its own.
    ASSERT_TRUE(test::waitUntil([&] { return m_poster->notificationID(done.string()).has_value(); }));
    EXPECT_EQ(*m_poster->notificationID(done.string()), call.returned);

    const Uuid failed = settle(BackgroundActivityKind::transcription, BackgroundActivityState::failed);
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(m_fake.calls[1].summary, "Transcription Needs Attention");
    EXPECT_EQ(m_fake.calls[1].body, "A transcription job finished with problems. Open Jobs in Tovrin for details.");
    // A different id shows that the second job did not replace the first job's notification.
    EXPECT_NE(m_fake.calls[1].returned, call.returned);
    ASSERT_TRUE(test::waitUntil([&] { return m_poster->notificationID(failed.string()).has_value(); }));

    // The same job settling again replaces its notification.
    settle(BackgroundActivityKind::transcription, BackgroundActivityState::failed, done);
    ASSERT_TRUE(waitForCalls(3));
    // The poster has to remember the first answer by job: the first call returned 41, so this
    // third call must carry 41 in replaces.
    EXPECT_EQ(m_fake.calls[2].replaces, call.returned);
    // The texts never name the job's files.
    for (const auto& c : m_fake.calls) EXPECT_FALSE(c.body.contains("Interview") || c.summary.contains("Interview"));
}

// Silence cannot be waited for. Eleven jobs settle that must post nothing, then a twelfth that
// must post, and the bus keeps the order of messages from one sender, so a wrong call would arrive
// before the marker.
TEST_F(NotificationTest, OtherKindsStatesTheActiveAppAndTheSwitchedOffPreferencePostNothing) {
    using K = BackgroundActivityKind;
    using S = BackgroundActivityState;
    for (S state : {S::cancelled, S::interrupted, S::deferred}) settle(K::transcription, state);
    for (K kind : {K::clipExport, K::supercut, K::indexing, K::embeddings, K::rescan, K::intelligence})
        settle(kind, S::succeeded);
    m_frontmost = true;
    settle(K::transcription, S::succeeded);
    m_frontmost = false;
    m_notifier->setEnabled(false);
    // This job fails on purpose: if it got through, its summary would differ from the
    // "Transcription Finished" expected of the marker.
    settle(K::transcription, S::failed);
    m_notifier->setEnabled(true);
    // A marker the server receives after anything the cases above had sent.
    settle(K::transcription, S::succeeded);
    ASSERT_TRUE(waitForCalls(1));
    QApplication::processEvents();
    // waitForCalls accepts more than one call, so the exact count is checked here.
    ASSERT_EQ(m_fake.calls.size(), 1);
    EXPECT_EQ(m_fake.calls.front().summary, "Transcription Finished");
}

TEST_F(NotificationTest, ShowJobsAndTheNotificationItselfRaiseTheAppAndOpenJobs) {
    settle(BackgroundActivityKind::transcription, BackgroundActivityState::succeeded);
    ASSERT_TRUE(waitForCalls(1));
    const uint id = m_fake.calls.front().returned;
    // The poster must know the id before the signals are sent, since it ignores actions for ids it
    // does not hold.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& r : m_center.records())
            if (m_poster->notificationID(r.id.string())) return true;
        return false;
    }));

    // The token comes before the action it belongs to, and the poster has to keep it until
    // ActionInvoked arrives.
    emitSignal("ActivationToken", {QVariant::fromValue(id), QStringLiteral("token-1")});
    emitSignal("ActionInvoked", {QVariant::fromValue(id), QStringLiteral("tovrin.show-jobs")});
    ASSERT_TRUE(test::waitUntil([&] { return m_state.window().jobsPresentationRequest() == 1; }));
    EXPECT_EQ(m_activations, QStringList{"token-1"});

    // Dismissal, other actions and notifications that are not ours do nothing;
    // the click on the notification body opens the panel once more.
    emitSignal("NotificationClosed", {QVariant::fromValue(id), QVariant::fromValue(2U)});
    emitSignal("ActionInvoked", {QVariant::fromValue(id), QStringLiteral("snooze")});
    // An id this server never gave out: the first notification has 41, so this one names 141.
    emitSignal("ActionInvoked", {QVariant::fromValue(id + 100), QStringLiteral("default")});
    // Sent last so that it also serves as a marker: signals arrive in order, so once the count
    // reaches 2 the three before it have been delivered.
    emitSignal("ActionInvoked", {QVariant::fromValue(id), QStringLiteral("default")});
    ASSERT_TRUE(test::waitUntil([&] { return m_state.window().jobsPresentationRequest() == 2; }));
    QApplication::processEvents();
    EXPECT_EQ(m_state.window().jobsPresentationRequest(), 2);
    // The second click came without a token, so the empty entry shows that "token-1" was used once
    // and not kept.
    EXPECT_EQ(m_activations, (QStringList{"token-1", ""}));
}

TEST_F(NotificationTest, WithoutAServerPostingFailsQuietly) {
    // The bus itself stays up and only the name disappears, so the call fails for want of a
    // receiver and not for want of a connection.
    m_server->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    // Both flags start opposite to the expected result, so neither check can pass unless the
    // signal really fired.
    bool answered = false;
    bool succeeded = true;
    // Connected before the job settles, so the answer cannot be missed.
    QObject::connect(m_poster.get(), &SystemUserNotificationPoster::posted, [&](const QString&, bool ok) {
        answered = true;
        succeeded = ok;
    });
    const Uuid job = settle(BackgroundActivityKind::transcription, BackgroundActivityState::succeeded);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(m_poster->notificationID(job.string()).has_value());
}

// Counts permission requests; the D-Bus poster has no permission model.
class CountingPoster final : public UserNotificationPosting {
public:
    int authorizations = 0;
    void requestAuthorization() override { ++authorizations; }
    void post(const std::string&, const std::string&, const std::string&) override {}
};

TEST_F(NotificationTest, TheFirstSwitchOnWithAPosterWritesTheAuthorizationFlagOnce) {
    // The D-Bus poster: the flag lands in the preferences file.
    EXPECT_TRUE(m_notifier->isEnabled());
    // The notifier is enabled by default, but that does not count as switching it on; the flag
    // appears only after the setEnabled call below.
    EXPECT_EQ(settingsFileText().find("authorizationRequested"), std::string::npos);
    m_notifier->setEnabled(true);
    const std::string written = settingsFileText();
    EXPECT_NE(written.find("preferences.notifications.authorizationRequested.v1=true"), std::string::npos) << written;
    EXPECT_NE(written.find("preferences.notifications.transcriptionJobs.v1=true"), std::string::npos) << written;

    // The policy: no poster asks nothing; the first switch-on with one asks once.
    QSettings fresh(QString::fromStdString((m_folder / "other.conf").string()), QSettings::IniFormat);
    JobCompletionNotifier notifier(nullptr, fresh, [] { return false; });
    notifier.setEnabled(true);
    // The flag must stay unset while there is no poster. If it were stored now, the later
    // switch-on would skip the request.
    EXPECT_FALSE(JobCompletionNotifier::storedBoolean(fresh, JobCompletionNotifier::kAuthorizationRequestedKey));
    auto counting = std::make_shared<CountingPoster>();
    notifier.setPoster(counting);
    notifier.setEnabled(true);
    notifier.setEnabled(false);
    notifier.setEnabled(true);
    // On, off and on again with a poster gives one request, because the stored flag stops the
    // second.
    EXPECT_EQ(counting->authorizations, 1);
    EXPECT_EQ(JobCompletionNotifier::storedBoolean(fresh, JobCompletionNotifier::kAuthorizationRequestedKey), true);
}

TEST(JobCompletionNotifierPreference, StoredTextsAreReadAsBooleansAndAnythingElseCountsAsEnabled) {
    test::TempFolder folder;
    struct Case {
        const char* stored;  // INI value text; nullptr for absent
        bool enabled;
    };
    // Only the text "false" switches notifications off. "0" and "off" are not read as booleans
    // here, so they count as enabled, just like an absent value.
    const std::vector<Case> cases{{nullptr, true}, {"false", false}, {"true", true}, {"0", true}, {"off", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        // Each case gets its own file, prefs0.conf to prefs4.conf, so no value carries over from
        // the case before.
        const auto path = folder / ("prefs" + std::to_string(n++) + ".conf");
        // The absent case creates no file at all. Keys in the General section are looked up
        // without a group prefix, which is why the stored key matches.
        if (c.stored)
            std::ofstream(path) << "[General]\npreferences.notifications.transcriptionJobs.v1=" << c.stored << "\n";
        QSettings settings(QString::fromStdString(path.string()), QSettings::IniFormat);
        JobCompletionNotifier notifier(nullptr, settings, [] { return false; });
        EXPECT_EQ(notifier.isEnabled(), c.enabled);
        EXPECT_FALSE(settings.contains(JobCompletionNotifier::kAuthorizationRequestedKey));  // construction writes nothing
    }
}

}  // namespace
}  // namespace tovrin

#include "system_user_notification_poster_test.moc"
