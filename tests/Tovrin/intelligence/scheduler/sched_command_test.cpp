// End-to-end cases of the built tovrin-dev sched script over a seeded library file.
#include "scheduler_test_support.h"

#include "tests/support/object_thread.h"
#include "tests/support/tool_runner.h"
#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QThread>

#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace tovrin {
namespace {

using namespace test;

// A fixed device state spliced into scripts, so results do not depend on the host. The processor
// count matters to the tests: with four, one active lease is enough to have the next one deferred
// for capacity.
const char* kGood =
    R"({"thermal": "nominal", "lowPowerMode": false, "memoryPressure": "normal", "powerSource": "external",
        "availableDiskBytes": 9000000000000, "volumeAvailable": true, "playbackActive": false, "sleeping": false,
        "activeProcessorCount": 4})";

class SchedCommand : public SchedulerFixture {
protected:
    // Takes the step objects separated by commas, without the enclosing brackets. The stream is a
    // temporary that closes at the end of its statement, so the file is complete before the path
    // is returned.
    std::string script(const std::string& steps) const {
        const auto path = folder / ("script-" + std::to_string(++m_scripts) + ".json");
        std::ofstream(path) << R"({"snapshot": )" << kGood << R"(, "steps": [)" << steps << "]}";
        return path.string();
    }
    // Runs share the library and the data directory, while scratch picks the working and runtime
    // directory. Processes that run at the same time need different scratch names.
    ToolResult run(const std::string& scriptPath, const std::string& scratch = "run") const {
        const auto where = folder / scratch;
        std::filesystem::create_directories(where);
        return runTovrinDev({"sched", "script", "--db", (folder / "library.sqlite").string(), "--script", scriptPath},
                            {{"XDG_DATA_HOME", (folder / "data").string()}, {"XDG_RUNTIME_DIR", where.string()}}, where);
    }
    // The tool prints one JSON object per finished step, so the index in the result is the step's
    // index in the script. A line that is not JSON throws and fails the test.
    static std::vector<Json> lines(const std::string& out) {
        std::vector<Json> parsed;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) parsed.push_back(Json::parse(line));
        return parsed;
    }
    // Mutable so that const helpers can number their files. It is not synchronized, so scripts
    // must be written from one thread.
    mutable int m_scripts = 0;
};

TEST_F(SchedCommand, ScriptedClaimsLeaveTheirDurableTrace) {
    file("a");
    file("b");
    file("h");
    queued("b", kE, at("2026-01-01 00:00:01.000"));
    queued("a", kT, at("2026-01-01 00:00:02.000"));
    running("h", kT, at("2026-01-01 00:00:03.000"));
    // Defers the running item of "h"; the update below then labels it a hand-off, which makes it
    // the one row that owner-start may requeue.
    work->markInterruptedIntelligenceWork(std::string(kT), at("2026-01-01 00:00:04.000"), "test");
    sql("UPDATE intelligence_state SET failure_code = 'ownership-handoff' WHERE asset_id = 'h'");
    // Gives "b" a newer current revision after its work was queued, so the queued item refers to a
    // revision that is no longer current.
    sql("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
        " VALUES ('b-r2', 'b', '2026-01-02 00:00:00.000', 'size-mtime', X'02')");
    sql("UPDATE assets SET current_revision_id = 'b-r2' WHERE asset_id = 'b'");

    const auto result = run(script(R"(
        {"step": "open-stream"},
        {"step": "owner-start"},
        {"step": "lease", "capability": "transcription", "owner": "transcription-driver", "now": "2026-02-01T00:00:00Z"},
        {"step": "lease", "capability": "transcript-embedding", "owner": "embedding-driver"},
        {"step": "lease", "capability": "transcription", "owner": "transcription-driver"},
        {"step": "release", "lease": 2},
        {"step": "event", "event": "memoryPressure", "level": "critical"},
        {"step": "lease", "capability": "transcription", "owner": "transcription-driver"},
        {"step": "playback", "active": true},
        {"step": "close-stream", "stream": 0})"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto out = lines(result.out);
    // Ten steps, ten lines: from here out[n] is the answer to step n.
    ASSERT_EQ(out.size(), 10u) << result.out;
    EXPECT_EQ(out[1].at("result").at("requeued"), 1);
    const Json& claimed = out[2].at("result");
    EXPECT_EQ(claimed.at("result"), "claimed");
    EXPECT_EQ(claimed.at("work").at("asset_id"), "a");
    EXPECT_EQ(claimed.at("target").at("canonicalPath"), media + "/a.mov");
    EXPECT_EQ(out[2].at("activeLeases"), 1);
    // The only embedding item belongs to the outdated revision, so the claim marks it stale and
    // comes back with nothing.
    EXPECT_EQ(out[3].at("result").at("result"), "none");
    // One processor share: the active lease's allowance of 1 holds the requeued item back.
    EXPECT_EQ(out[4].at("result"), Json::parse(R"({"result": "deferred", "reason": "capacity"})"));
    EXPECT_EQ(out[4].at("waitingCapabilities"), Json::parse(R"(["transcription"])"));
    // "h" is the item held back, and it stays on record as what transcription is waiting for. A
    // capability with no deferral is listed with null.
    EXPECT_EQ(out[4].at("latestDeferralTargets").at("transcription").at("assetID"), "h");
    EXPECT_EQ(out[4].at("latestDeferralTargets").at("visual-search"), nullptr);
    EXPECT_EQ(out[4].at("streams"), Json::parse(R"([{"stream": 0, "received": []}])"));
    // Step 5 releases the lease granted by step 2. The freed capacity is announced on the open
    // stream, and transcription leaves the waiting list.
    EXPECT_EQ(out[5].at("streams"), Json::parse(R"([{"stream": 0, "received": ["transcription"]}])"));
    EXPECT_EQ(out[5].at("waitingCapabilities"), Json::array());
    EXPECT_EQ(out[5].at("activeLeases"), 0);
    // Capacity is free again and "h" is still queued, so critical memory pressure alone explains
    // this deferral.
    EXPECT_EQ(out[7].at("result"), Json::parse(R"({"result": "deferred", "reason": "memoryPressure"})"));
    EXPECT_EQ(out[9].at("streams"), Json::array());

    // Releasing a lease gives back capacity but does not finish the work: the row stays running
    // with its one attempt.
    EXPECT_EQ(stateOf("a", kT), "running 1 -");
    // The start time is the "now" given in the script, rewritten in the library's own format.
    EXPECT_EQ(scalar("SELECT started_at FROM intelligence_state WHERE asset_id = 'a'"), "2026-02-01 00:00:00.000");
    EXPECT_EQ(stateOf("b", kE), "stale 0 asset-revision-unavailable");
    // The stale event names the owner whose lease request came first, not the embedding driver. A
    // claim for one capability can thus retire outdated items of another.
    EXPECT_EQ(scalar("SELECT source FROM intelligence_events WHERE asset_id = 'b' AND event_kind = 'stale'"), "transcription-driver");
    EXPECT_EQ(stateOf("h", kT), "queued 0 -");
    EXPECT_EQ(scalar("SELECT source FROM intelligence_events WHERE asset_id = 'h' ORDER BY event_id DESC LIMIT 1"),
              "intelligence-owner-start");
}

TEST_F(SchedCommand, AClaimThatThrowsEndsTheRunWithItsDescription) {
    addAsset("gone", "gone-r1");  // no location: must be marked stale, which an empty owner cannot
    queued("gone", kT, at("2026-01-01 00:00:01.000"));
    // The first step succeeds and prints its line. The second throws, so it prints none and the
    // run ends there.
    const auto result = run(script(R"({"step": "open-stream"}, {"step": "lease", "capability": "transcription", "owner": ""})"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tovrin-dev: Library identifiers must be nonempty.\n");
    EXPECT_EQ(lines(result.out).size(), 1u);
    // The failed claim leaves no partial change behind: the item is still queued with no attempt
    // counted.
    EXPECT_EQ(stateOf("gone", kT), "queued 0 -");

    // A lease is named by the index of the step that granted it. Step 0 is the release itself, so
    // there is no lease to give back.
    const auto bad = run(script(R"({"step": "release", "lease": 0})"));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "tovrin-dev: step 0: step 0 granted no lease\n");
}

TEST_F(SchedCommand, TwoProcessesClaimTheItemOnce) {
    file("a");
    queued("a", kT, at("2026-01-01 00:00:01.000"));
    // Written once, before the second thread exists, because the script counter is not
    // synchronized. Both processes read the same file.
    const std::string path = script(R"({"step": "lease", "capability": "transcription", "owner": "transcription-driver"})");
    ToolResult one, two;
    // Each process gets its own scratch directory, so the library file is where they compete for
    // the item.
    std::thread other([&] { two = run(path, "second"); });
    one = run(path);
    other.join();
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(two.exitCode, 0) << two.err;
    const std::string first = lines(one.out).at(0).at("result").at("result");
    const std::string second = lines(two.out).at(0).at("result").at("result");
    // Either process may win, so the two outcomes are compared without regard to order.
    EXPECT_EQ(std::multiset<std::string>({first, second}), std::multiset<std::string>({"claimed", "none"}));
    // Counts claims in the durable log, which would show a double claim even if the final state
    // looked right.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'running'"), "1");
    EXPECT_EQ(stateOf("a", kT), "running 1 -");
}

// Stands in for power-profiles-daemon on a private bus: one readable property.
class StandInProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    // Called on the object's own thread when a client reads the property, while set() is called
    // from the test's thread; hence the lock on both sides.
    QString activeProfile() const {
        std::lock_guard lock(m_mutex);
        return m_profile;
    }
    void set(const QString& profile) {
        std::lock_guard lock(m_mutex);
        m_profile = profile;
    }

private:
    mutable std::mutex m_mutex;
    QString m_profile;  // guarded by m_mutex
};

using test::ensureCoreApplication;

TEST_F(SchedCommand, ASampledDeviceInPowerSaverDefersMaintenanceAndNearlineWork) {
    ensureCoreApplication();
    QProcess daemon;
    // With --nofork the daemon stays a direct child that QProcess can terminate, and
    // --print-address writes the bus address to standard output, where it is read below.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted(test::eventWaitMs())) << "dbus-daemon is needed for this test";
    ASSERT_TRUE(daemon.waitForReadyRead(test::eventWaitMs()));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Ends the daemon on every way out, including a failed ASSERT, which returns from the
    // function. Being declared early, it is destroyed after the connection and the object thread,
    // so the bus outlives its users.
    struct Stop {
        QProcess& daemon;
        ~Stop() { daemon.terminate(); daemon.waitForFinished(test::eventWaitMs()); }
    } stop{daemon};
    // The stand-in answers on its own thread while this one waits for tovrin-dev.
    StandInProfiles profiles;
    profiles.set(QStringLiteral("power-saver"));
    test::ObjectThread standInThread(profiles);
    const QString connectionName = QStringLiteral("sched-power-profiles");
    // Named connections are kept by Qt for the whole process, so this one must be dropped by name.
    // That happens before the profiles object it exports is destroyed.
    struct Disconnect {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect{connectionName};
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    ASSERT_TRUE(bus.isConnected());
    // Properties are not exported unless asked for. The object is registered before the service
    // name, so a client that finds the name also finds the property.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/net/hadess/PowerProfiles"), &profiles, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(QStringLiteral("net.hadess.PowerProfiles")));

    file("a");
    file("b");
    queued("a", kT, at("2026-01-01 00:00:01.000"), LibraryIntelligencePriority::nearline);
    queued("b", kE, at("2026-01-01 00:00:02.000"), LibraryIntelligencePriority::maintenance);
    // No "snapshot": the device is sampled, as the scheduler samples it.
    const char* const kLeases = R"(
        {"step": "lease", "capability": "transcription", "owner": "transcription-driver", "profile": {"defersInLowPowerMode": true}},
        {"step": "lease", "capability": "transcript-embedding", "owner": "embedding-driver"})";
    const auto where = folder / "sampled";
    std::filesystem::create_directories(where);
    // The power profile is looked up on the system bus, so that address is pointed at the private
    // daemon. The host's real profile then has no influence.
    const std::map<std::string, std::string> env{{"XDG_DATA_HOME", (folder / "data").string()},
                                                 {"XDG_RUNTIME_DIR", where.string()},
                                                 {"DBUS_SYSTEM_BUS_ADDRESS", address.toStdString()}};
    // Differs from script() in leaving out the snapshot, which makes the tool sample the device.
    // The counter is shared, so file names stay unique.
    auto sched = [&](const std::string& steps) {
        const auto path = folder / ("sampled-" + std::to_string(++m_scripts) + ".json");
        std::ofstream(path) << R"({"steps": [)" << steps << "]}";
        return runTovrinDev({"sched", "script", "--db", (folder / "library.sqlite").string(), "--script", path.string()}, env, where);
    };

    const auto snapshot = runTovrinDev({"env", "snapshot", media + "/a.mov"}, env, where);
    ASSERT_EQ(snapshot.exitCode, 0) << snapshot.err;
    EXPECT_EQ(Json::parse(snapshot.out).at("lowPowerMode"), true);
    const auto saving = sched(kLeases);
    ASSERT_EQ(saving.exitCode, 0) << saving.err;
    const auto deferred = lines(saving.out);
    ASSERT_EQ(deferred.size(), 2u) << saving.out;
    // Nearline transcription and maintenance embedding are both refused, although just the first
    // lease sets defersInLowPowerMode in its profile.
    for (const auto& line : deferred)
        EXPECT_EQ(line.at("result"), Json::parse(R"({"result": "deferred", "reason": "lowPowerMode"})")) << line.dump();
    // A deferral costs nothing: both items remain queued with no attempt counted, ready for the
    // second run.
    EXPECT_EQ(stateOf("a", kT), "queued 0 -");
    EXPECT_EQ(stateOf("b", kE), "queued 0 -");

    // The same device out of power-saver admits both (one at a time: maintenance work runs alone).
    profiles.set(QStringLiteral("balanced"));
    // A new process samples the changed profile. Step 0 claims "a", step 1 is refused for
    // capacity, step 2 releases the lease of step 0, and step 3 can then claim "b".
    const auto balanced = sched(std::string(kLeases) + R"(, {"step": "release", "lease": 0}, {"step": "lease", "capability": "transcript-embedding", "owner": "embedding-driver"})");
    ASSERT_EQ(balanced.exitCode, 0) << balanced.err;
    const auto claimed = lines(balanced.out);
    ASSERT_EQ(claimed.size(), 4u) << balanced.out;
    EXPECT_EQ(claimed[0].at("result").at("result"), "claimed") << claimed[0].dump();
    // The reason has changed from lowPowerMode to capacity, which shows that the profile no longer
    // stands in the way.
    EXPECT_EQ(claimed[1].at("result"), Json::parse(R"({"result": "deferred", "reason": "capacity"})")) << claimed[1].dump();
    EXPECT_EQ(claimed[3].at("result").at("result"), "claimed") << claimed[3].dump();
    EXPECT_EQ(stateOf("b", kE), "running 1 -");
}

}  // namespace
}  // namespace tovrin

#include "sched_command_test.moc"
