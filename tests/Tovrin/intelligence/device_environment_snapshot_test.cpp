/*
 * Checks how DeviceEnvironmentSnapshot is put together from sysfs files, the file system around a
 * location and a cached low power flag. The fixture builds a small tree under /tmp, and readers()
 * passes its root in place of the real sysfs, so the power and thermal results do not depend on
 * the machine. The table cases clear the class folder before each row, write that row's files and
 * capture again. The mapping functions and the JSON form are tested without a tree.
 */
#include "Tovrin/intelligence/intelligence.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

class DeviceCaptureTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tovrin-env-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    void write(const std::string& relative, const std::string& text) {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the next capture reads it. An existing file is replaced, not extended.
        std::ofstream(path) << text;
    }
    void supply(const std::string& name, std::map<std::string, std::string> files) {
        // Sysfs attributes end in a newline, so one is added here and the code that reads them has
        // to cope with it.
        for (const auto& [file, text] : files) write("class/power_supply/" + name + "/" + file, text + "\n");
    }
    // Temperatures are in thousandths of a degree Celsius, as in sysfs. The key of a trip is its
    // index as text: {"0", {"passive", 80000}} writes trip_point_0_type with "passive" and
    // trip_point_0_temp with 80000.
    void zone(int index, long temp, std::map<std::string, std::pair<std::string, long>> trips) {
        const std::string base = "class/thermal/thermal_zone" + std::to_string(index) + "/";
        write(base + "temp", std::to_string(temp) + "\n");
        for (const auto& [n, trip] : trips) {
            write(base + "trip_point_" + n + "_type", trip.first + "\n");
            write(base + "trip_point_" + n + "_temp", std::to_string(trip.second) + "\n");
        }
    }
    // The null flag stands for having no bus watcher; a capture then reports lowPowerMode as
    // false.
    DeviceEnvironmentReaders readers() const { return {m_root.string(), nullptr}; }

    fs::path m_root;
};

// Text is neither trimmed nor case-folded: "AC Power " with its trailing space and "ac power" both
// end as unknown, as does absent text. A UPS counts as external power.
TEST(DevicePowerSourceText, ExactCaseSensitiveMapping) {
    const std::pair<std::optional<std::string>, DevicePowerSource> table[] = {
        {"Battery Power", DevicePowerSource::battery}, {"AC Power", DevicePowerSource::external},
        {"UPS Power", DevicePowerSource::external},    {"ac power", DevicePowerSource::unknown},
        {"AC Power ", DevicePowerSource::unknown},     {"Battery", DevicePowerSource::unknown},
        {"", DevicePowerSource::unknown},              {std::nullopt, DevicePowerSource::unknown},
    };
    for (const auto& [text, expected] : table) EXPECT_EQ(powerSourceFromProvidingType(text), expected) << text.value_or("<none>");
}

TEST(DeviceThermalRaw, UnknownRawStatesCountAsSerious) {
    EXPECT_EQ(thermalConditionFromRaw(0), DeviceThermalCondition::nominal);
    EXPECT_EQ(thermalConditionFromRaw(1), DeviceThermalCondition::fair);
    EXPECT_EQ(thermalConditionFromRaw(2), DeviceThermalCondition::serious);
    EXPECT_EQ(thermalConditionFromRaw(3), DeviceThermalCondition::critical);
    // Values outside 0 to 3 are neither ignored as nominal nor raised to critical.
    EXPECT_EQ(thermalConditionFromRaw(4), DeviceThermalCondition::serious);
    EXPECT_EQ(thermalConditionFromRaw(-1), DeviceThermalCondition::serious);
}

// A negative reading counts as absent, but zero is a real one: (0, -1) gives 0. With no usable
// reading the result is INT64_MAX, so an unknown amount of space never looks like a full disk.
TEST(AvailableDiskBytes, LargerPresentNonNegativeWins) {
    EXPECT_EQ(availableDiskBytesFrom(10, 20), 20);
    EXPECT_EQ(availableDiskBytesFrom(30, 20), 30);
    EXPECT_EQ(availableDiskBytesFrom(-5, 20), 20);
    EXPECT_EQ(availableDiskBytesFrom(7, std::nullopt), 7);
    EXPECT_EQ(availableDiskBytesFrom(0, -1), 0);
    EXPECT_EQ(availableDiskBytesFrom(std::nullopt, std::nullopt), INT64_MAX);
    EXPECT_EQ(availableDiskBytesFrom(-1, -2), INT64_MAX);
}

TEST_F(DeviceCaptureTree, PowerSupplies) {
    struct Row {
        const char* name;
        std::map<std::string, std::map<std::string, std::string>> supplies;
        DevicePowerSource expected;
    };
    // An online mains, USB or UPS supply decides for external, even beside a discharging battery.
    // Failing that, a discharging battery decides for battery. What is left is unknown, such as a
    // full battery without mains, or mains without its online file.
    const Row rows[] = {
        {"mainsOnline", {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}}, DevicePowerSource::external},
        {"usbOnline", {{"usb", {{"type", "USB"}, {"online", "1"}}}}, DevicePowerSource::external},
        {"upsOnline", {{"ups", {{"type", "UPS"}, {"online", "1"}}}}, DevicePowerSource::external},
        {"discharging", {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, DevicePowerSource::battery},
        {"mainsBeatsDischarging", {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, DevicePowerSource::external},
        {"fullBatteryNoMains", {{"BAT0", {{"type", "Battery"}, {"status", "Full"}}}}, DevicePowerSource::unknown},
        {"mainsWithoutOnlineFile", {{"AC", {{"type", "Mains"}}}}, DevicePowerSource::unknown},
        {"nothing", {}, DevicePowerSource::unknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Supplies of the previous row would otherwise still be there and could decide this one:
        // an AC left online would turn the "discharging" row into external.
        fs::remove_all(m_root / "class");
        for (const auto& [name, files] : row.supplies) supply(name, files);
        EXPECT_EQ(currentPowerSource(readers()), row.expected);
        // The same tree is read through both entry points, which have to agree.
        EXPECT_EQ(DeviceEnvironmentSnapshot::capture((m_root / "x").string(), readers()).powerSource, row.expected);
    }
}

TEST_F(DeviceCaptureTree, ThermalZones) {
    using T = DeviceThermalCondition;
    struct Row {
        const char* name;
        long temp;
        std::map<std::string, std::pair<std::string, long>> trips;
        T expected;
    };
    const std::map<std::string, std::pair<std::string, long>> laptop = {
        {"0", {"passive", 80000}}, {"1", {"hot", 95000}}, {"2", {"critical", 105000}}};
    // Fair begins 5000 below the passive trip: 80000 - 5000 = 75000, so 74999 is still nominal.
    // Reaching the passive or hot trip gives serious, and reaching the critical trip gives
    // critical. Trips of type active do not count, so 70000 stays nominal despite the active trip
    // at 50000. Without trips there is nothing to compare with, and even 120000 is nominal.
    const Row rows[] = {
        {"cool", 40000, laptop, T::nominal},
        {"justOutsideFairMargin", 74999, laptop, T::nominal},
        {"withinFiveDegrees", 75000, laptop, T::fair},
        {"atPassive", 80000, laptop, T::serious},
        {"hotOnly", 96000, {{"0", {"hot", 95000}}}, T::serious},
        {"atCritical", 105000, laptop, T::critical},
        {"noTrips", 120000, {}, T::nominal},
        {"activeTripIgnored", 70000, {{"0", {"active", 50000}}}, T::nominal},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_root / "class");
        zone(0, row.temp, row.trips);
        zone(1, 30000, laptop);  // a cool second zone never lowers the worst
        EXPECT_EQ(DeviceEnvironmentSnapshot::capture((m_root / "x").string(), readers()).thermal, row.expected);
    }
    fs::remove_all(m_root / "class");
    write("class/thermal/thermal_zone0/trip_point_0_type", "critical\n");
    write("class/thermal/thermal_zone0/trip_point_0_temp", "1000\n");
    // The zone has a very low critical trip but no reading to hold against it, so it has to be
    // left out instead of being judged by its trip alone.
    EXPECT_EQ(DeviceEnvironmentSnapshot::capture((m_root / "x").string(), readers()).thermal, T::nominal) << "zone without temp";
}

TEST_F(DeviceCaptureTree, CaptureOfAFolderLocation) {
    // Just the folder is created, not the clip: a location counts as available when the folder
    // around it exists.
    fs::create_directories(m_root / "media");
    const auto snapshot = DeviceEnvironmentSnapshot::capture((m_root / "media" / "clip.mov").string(), readers());
    EXPECT_TRUE(snapshot.volumeAvailable);
    EXPECT_EQ(snapshot.memoryPressure, DeviceMemoryPressure::normal);
    EXPECT_FALSE(snapshot.playbackActive);
    EXPECT_FALSE(snapshot.sleeping);
    EXPECT_FALSE(snapshot.lowPowerMode);
    EXPECT_EQ(snapshot.thermal, DeviceThermalCondition::nominal);
    EXPECT_EQ(snapshot.powerSource, DevicePowerSource::unknown);
    // The processor count comes from the real machine, so no exact value can be expected.
    EXPECT_GE(snapshot.activeProcessorCount, 1);

    struct statvfs info {};
    ASSERT_EQ(::statvfs((m_root / "media").c_str(), &info), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, so the product is
    // in bytes.
    const auto expected = static_cast<std::int64_t>(info.f_bavail * info.f_frsize);
    // Other processes may write to the same file system between the two readings, hence the margin
    // of 64 MiB.
    EXPECT_NEAR(static_cast<double>(snapshot.availableDiskBytes), static_cast<double>(expected), 64.0 * 1024 * 1024);
    EXPECT_NE(snapshot.availableDiskBytes, INT64_MAX);
}

TEST_F(DeviceCaptureTree, MissingFolderIsUnavailableWithUnlimitedSpace) {
    const auto snapshot = DeviceEnvironmentSnapshot::capture((m_root / "gone" / "deeper" / "clip.mov").string(), readers());
    EXPECT_FALSE(snapshot.volumeAvailable);
    // Free space alone cannot reveal a missing volume, because it reads as unlimited here. Callers
    // have to look at volumeAvailable as well.
    EXPECT_EQ(snapshot.availableDiskBytes, INT64_MAX);
    // A trailing separator names the folder itself, so its parent is checked.
    EXPECT_TRUE(DeviceEnvironmentSnapshot::capture((m_root / "gone").string() + "/", readers()).volumeAvailable);
}

TEST_F(DeviceCaptureTree, LowPowerFlagIsReadFromTheCache) {
    // The test and the readers share this one flag, so the store() below must show in the next
    // capture without building new readers.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    DeviceEnvironmentReaders r{m_root.string(), flag};
    EXPECT_TRUE(DeviceEnvironmentSnapshot::capture(m_root.string(), r).lowPowerMode);
    flag->store(false);
    EXPECT_FALSE(DeviceEnvironmentSnapshot::capture(m_root.string(), r).lowPowerMode);
}

TEST(DeviceEnvironmentSnapshotJson, RoundTripAndErrors) {
    DeviceEnvironmentSnapshot s;
    s.thermal = DeviceThermalCondition::fair;
    s.powerSource = DevicePowerSource::battery;
    s.memoryPressure = DeviceMemoryPressure::warning;
    s.availableDiskBytes = 12345;
    s.volumeAvailable = true;
    s.sleeping = true;
    s.activeProcessorCount = 8;
    // The fields not set above keep their defaults and are compared too, so a field dropped by
    // either direction shows up once its value differs from the default.
    EXPECT_EQ(snapshotFromJson(toJson(s)), s);
    for (const char* field : {"thermal", "sleeping", "availableDiskBytes", "activeProcessorCount"}) {
        // Starts again from complete JSON on each turn, so exactly one field is missing when
        // decoding is tried.
        auto j = toJson(s);
        j.erase(field);
        EXPECT_THROW(snapshotFromJson(j), json::DecodingError) << field;
    }
    auto bad = toJson(s);
    // Names are matched with their case, so "Nominal" is an error and not a second spelling.
    bad["thermal"] = "Nominal";
    EXPECT_THROW(snapshotFromJson(bad), json::DecodingError);
    bad = toJson(s);
    // A number is not taken for a boolean, even where 1 could pass for true.
    bad["volumeAvailable"] = 1;
    EXPECT_THROW(snapshotFromJson(bad), json::DecodingError);
}

}  // namespace
