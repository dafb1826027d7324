/*
 * Tests the code that turns kernel text files into device events: memory pressure, thermal zones
 * and the mount table. The samplers and the mount watcher are driven by hand: a case rewrites a
 * file, calls step() and compares what the sink has gathered in m_posted, so no timing is
 * involved. The parsing and level functions beneath them are tested directly on text and numbers.
 * The last case instead makes a real mount and waits for its events on a hub stream, which needs
 * the right to mount.
 */
#include "Tovrin/intelligence/intelligence.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace tovrin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using E = DeviceEnvironmentEvent;
using M = DeviceMemoryPressure;

class SourcesTree : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovrin-src-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }
    // Returns the full path, so a case can create a file and hand it to a sampler in one go.
    // Writing the same name again replaces the content, which is how the cases simulate a change.
    std::string write(const std::string& relative, const std::string& text) {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    fs::path m_root;
    std::vector<E> m_posted;
    DeviceEventSink sink() {
        // The sink holds a pointer to the fixture, so whatever receives it must not outlive the
        // test. The cases keep their samplers as local variables for that reason.
        return [this](const E& e) { m_posted.push_back(e); };
    }
};

// The "full" line holds 99.00 as a trap: a parser that took it in place of the "some" line would
// report a critical stall whatever the argument.
std::string psi(double someAvg10) {
    return "some avg10=" + std::to_string(someAvg10) + " avg60=0.00 avg300=0.00 total=1234\n"
           "full avg10=99.00 avg60=0.00 avg300=0.00 total=99\n";
}
// MemFree is a fixed decoy between the two lines that matter, so reading the wrong line gives
// 1000.
std::string meminfo(long available, long total) {
    return "MemTotal:       " + std::to_string(total) + " kB\nMemFree:          1000 kB\nMemAvailable:   " + std::to_string(available) + " kB\n";
}

TEST(MemoryPressureLevel, Table) {
    struct Row {
        const char* name;
        std::optional<double> stall;
        MemoryInfo info;
        M expected;
    };
    // A stall of 10 gives warning and 40 gives critical. So does the available share of memory at
    // 10 and 5 percent: 1'600'000 of 16'000'000 is 10 percent, 800'000 is 5. The worse of the two
    // results wins: a stall of 15 alone would be a warning, but 100 kB available makes it
    // critical. A missing reading adds nothing, and a total of zero must not be divided by.
    const Row rows[] = {
        {"idle", 0.0, {8'000'000, 16'000'000}, M::normal},
        {"stallBelowWarning", 9.99, {8'000'000, 16'000'000}, M::normal},
        {"stallWarning", 10.0, {8'000'000, 16'000'000}, M::warning},
        {"stallCritical", 40.0, {8'000'000, 16'000'000}, M::critical},
        {"lowHeadroomWarning", 0.0, {1'600'000, 16'000'000}, M::warning},
        {"lowHeadroomCritical", 0.0, {800'000, 16'000'000}, M::critical},
        {"criticalWinsOverWarning", 15.0, {100, 16'000'000}, M::critical},
        {"noPsiUsesMeminfo", std::nullopt, {1'000'000, 16'000'000}, M::warning},
        {"nothingReadable", std::nullopt, {}, M::normal},
        {"zeroTotalIgnored", std::nullopt, {0, 0}, M::normal},
    };
    for (const auto& row : rows) EXPECT_EQ(memoryPressureLevel(row.stall, row.info), row.expected) << row.name;
}

TEST(MemoryPressureParsing, PsiAndMeminfo) {
    // 12.5 has an exact binary form, so it survives the way through text and can be compared
    // without a tolerance.
    EXPECT_EQ(parsePressureSomeAvg10(psi(12.5)), 12.5);
    EXPECT_EQ(parsePressureSomeAvg10("full avg10=50.00 avg60=0 avg300=0 total=1\n"), std::nullopt);
    EXPECT_EQ(parsePressureSomeAvg10("some avg10=abc\n"), std::nullopt);
    EXPECT_EQ(parsePressureSomeAvg10(""), std::nullopt);
    const auto info = parseMemoryInfo(meminfo(123, 456));
    EXPECT_EQ(info.availableKb, 123);
    EXPECT_EQ(info.totalKb, 456);
    // A number that cannot be read leaves the field empty. Turning it into zero would make it look
    // like a real reading.
    EXPECT_EQ(parseMemoryInfo("MemTotal: lots kB\n").totalKb, std::nullopt);
}

TEST_F(SourcesTree, MemorySamplerPostsOnlyLevelChanges) {
    MemoryPressurePaths paths{write("pressure", psi(0)), write("meminfo", meminfo(8'000'000, 16'000'000))};
    MemoryPressureSampler sampler(paths, sink());
    EXPECT_FALSE(sampler.step());
    write("pressure", psi(20));
    EXPECT_TRUE(sampler.step());
    // The file still holds the same stall of 20, so the level stays at warning and nothing is
    // posted a second time.
    EXPECT_FALSE(sampler.step());
    write("pressure", psi(50));
    EXPECT_TRUE(sampler.step());
    write("pressure", psi(0));
    EXPECT_TRUE(sampler.step());
    // With the pressure file gone, meminfo alone decides: 100 of 16'000'000 kB is far below 5
    // percent, so the level goes from normal straight to critical.
    fs::remove(paths.pressurePath);
    write("meminfo", meminfo(100, 16'000'000));
    EXPECT_TRUE(sampler.step());
    EXPECT_EQ(m_posted, (std::vector<E>{E::memoryPressure(M::warning), E::memoryPressure(M::critical), E::memoryPressure(M::normal),
                                        E::memoryPressure(M::critical)}));
}

TEST_F(SourcesTree, ThermalSamplerPostsOnLevelChange) {
    write("class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    write("class/thermal/thermal_zone0/trip_point_0_temp", "80000\n");
    write("class/thermal/thermal_zone0/temp", "40000\n");
    ThermalStateSampler sampler(m_root.string(), sink());
    EXPECT_FALSE(sampler.step());
    write("class/thermal/thermal_zone0/temp", "41000\n");
    EXPECT_FALSE(sampler.step()) << "same level";
    // 81000 is past the passive trip of 80000, whereas 40000 and 41000 both lie below the fair
    // range that starts at 75000.
    write("class/thermal/thermal_zone0/temp", "81000\n");
    EXPECT_TRUE(sampler.step());
    // The event carries no level, so a consumer that wants to know the new state has to take a
    // snapshot.
    EXPECT_EQ(m_posted, std::vector<E>{E::thermalStateChanged()});
}

// The number of fields before the lone "-" varies (shared, master or none), so file system type
// and source have to be found from that separator. The \040 is how the kernel writes a space in a
// path.
const char* kMountsBefore =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:25 / /proc rw,nosuid - proc proc rw\n"
    "41 22 0:40 / /media/usb\\040stick rw shared:5 master:2 - vfat /dev/sdb1 rw\n";
const char* kMountsAfter =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:25 / /proc rw,nosuid - proc proc rw\n"
    "55 22 0:50 / /tmp/scratch/ rw - tmpfs tmpfs rw\n"
    "garbage line\n"
    "56 22 7:0 / /mnt/img rw - ext4 /dev/loop0 rw\n";

TEST(MountInfo, ParseAndDiff) {
    const auto before = parseMountInfo(kMountsBefore);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[2], (MountEntry{41, "/media/usb stick", "vfat", "/dev/sdb1"}));
    const auto after = parseMountInfo(kMountsAfter);
    ASSERT_EQ(after.size(), 4u) << "malformed line skipped";
    auto identity = [](const MountEntry& e) -> std::optional<std::string> {
        if (e.source == "/dev/sdb1") return "abcd-1234";
        if (e.source == "/dev/loop0") return "5e4a0b1c-0000-4000-8000-000000000001";
        return std::nullopt;
    };
    // Unmounts come before mounts, and the trailing slash of "/tmp/scratch/" is dropped. Root and
    // /proc stand in both tables and give no event.
    EXPECT_EQ(mountTableChanges(before, after, identity),
              (std::vector<E>{E::volumeUnmounted({"/media/usb stick", "abcd-1234"}), E::volumeMounted({"/tmp/scratch", std::nullopt}),
                              E::volumeMounted({"/mnt/img", "5e4a0b1c-0000-4000-8000-000000000001"})}));
    EXPECT_TRUE(mountTableChanges(after, after, identity).empty());
}

class CountingLookup final : public VolumeIdentityLookup {
public:
    std::optional<std::string> uuidForSource(const std::string& source) const override {
        ++calls;
        if (source == "/dev/sdb1") return "abcd-1234";
        return std::nullopt;
    }
    // Mutable because uuidForSource() is const in the interface, yet has to count its calls.
    mutable int calls = 0;
};

TEST_F(SourcesTree, WatcherKeepsTheIdentityFromMountTimeAndSkipsVirtualFilesystems) {
    const auto path = write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    auto lookup = std::make_shared<CountingLookup>();
    // The constructor reads the table as its baseline. The root entry is already in it, so the
    // first step() reports two changes and not three.
    MountTableWatcher watcher(path, lookup, sink());
    // Both new entries name /dev/sdb1 as their source, so a lookup for /run/x would find
    // abcd-1234. The tmpfs type alone has to prevent that.
    write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n41 22 0:40 / /media/usb rw - vfat /dev/sdb1 rw\n"
                       "42 22 0:41 / /run/x rw - tmpfs /dev/sdb1 rw\n");
    EXPECT_EQ(watcher.step(), 2u);
    const int callsAtMount = lookup->calls;
    EXPECT_EQ(callsAtMount, 1) << "tmpfs is never probed";
    write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // A device that was pulled out can no longer be asked for its identity, so the watcher has to
    // remember it from the mount for this event.
    EXPECT_EQ(watcher.step(), 2u);
    EXPECT_EQ(lookup->calls, callsAtMount) << "unmount reuses the identity read at mount";
    EXPECT_EQ(m_posted, (std::vector<E>{E::volumeMounted({"/media/usb", "abcd-1234"}), E::volumeMounted({"/run/x", std::nullopt}),
                                        E::volumeUnmounted({"/media/usb", "abcd-1234"}), E::volumeUnmounted({"/run/x", std::nullopt})}));
}

TEST_F(SourcesTree, DiskByUuidLinksGiveLowerCaseUuid) {
    const auto device = write("dev/sdz1", "");
    fs::create_directories(m_root / "by-uuid");
    // The link is named after the UUID and points to the device by a path relative to its own
    // folder. The lookup therefore has to resolve the link before comparing, and then turn the
    // name into lower case.
    fs::create_symlink("../dev/sdz1", m_root / "by-uuid" / "ABCD-12EF");
    // The target of this link does not exist. Such an entry must be passed over without spoiling
    // the search for others.
    fs::create_symlink("../dev/other", m_root / "by-uuid" / "1111-2222");
    DiskByUuidVolumeIdentityLookup lookup((m_root / "by-uuid").string());
    EXPECT_EQ(lookup.uuidForSource(device), "abcd-12ef");
    EXPECT_EQ(lookup.uuidForSource((m_root / "dev" / "missing").string()), std::nullopt);
    EXPECT_EQ(lookup.uuidForSource("tmpfs"), std::nullopt);
    EXPECT_EQ(BlkidVolumeIdentityLookup().uuidForSource(device), std::nullopt) << "a plain file is no block device";
    EXPECT_TRUE(isVirtualOrNetworkFilesystem("tmpfs"));
    EXPECT_TRUE(isVirtualOrNetworkFilesystem("nfs4"));
    EXPECT_FALSE(isVirtualOrNetworkFilesystem("ext4"));
}

// Real mounts need root with CAP_SYS_ADMIN; elsewhere the fixture diff above covers the logic.
TEST_F(SourcesTree, RealTmpfsMountAndUnmountArriveThroughTheSources) {
    fs::create_directories(m_root / "mnt");
    const std::string target = (m_root / "mnt").string();
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto stream = monitor.events();
    DeviceEnvironmentSourcePaths paths;
    // Neither this path nor the memory paths exist, so thermal or pressure changes of the real
    // machine cannot slip in ahead of the mount events.
    paths.sysfsRoot = (m_root / "nosys").string();
    paths.memory = {(m_root / "nopsi").string(), (m_root / "nomeminfo").string()};
    // Has to start before the mount; otherwise the new entry would belong to the baseline and
    // bring no event.
    DeviceEnvironmentSources sources(hub, paths);
    if (::mount("tovrin-test", target.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "this process may not mount (needs root with CAP_SYS_ADMIN): " << std::strerror(errno);
    // Waits for the first event before unmounting. If both changes fell between two reads of the
    // table, they would cancel out and nothing would arrive.
    auto mounted = stream->next(5s);
    ASSERT_EQ(::umount(target.c_str()), 0);
    auto unmounted = stream->next(5s);
    // Checked only after the unmount, so a missing event does not leave the file system mounted
    // when TearDown() removes the tree.
    ASSERT_TRUE(mounted && unmounted);
    EXPECT_EQ(*mounted, E::volumeMounted({target, std::nullopt}));
    EXPECT_EQ(*unmounted, E::volumeUnmounted({target, std::nullopt}));
}

}  // namespace
