/*
 * Runs an AdaptiveIntelligencePolicy through a table of priorities, profiles, machine states,
 * contexts and work scales, and checks how much concurrency it allows or why it defers. Rows start
 * from a calm machine and a modest profile and change only what they are about, so a wrong answer
 * points to one rule. Rows with several bad conditions at once fix the order in which the rules
 * are tried. Further tests cover the disk arithmetic and the text forms of reasons, priorities and
 * scales.
 */
#include "Tovrin/intelligence/intelligence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tovrin;

namespace {

using R = IntelligenceDeferralReason;
using P = LibraryIntelligencePriority;
using W = LibraryIntelligenceWorkScale;
using A = IntelligenceWarningAdmissionPolicy;
using C = IntelligenceExecutionContext;
using T = DeviceThermalCondition;
using M = DeviceMemoryPressure;

// The baseline on which no rule defers. Fields not set here, such as sleeping and playbackActive,
// keep the struct's own initial values, and rows that expect work to run rely on those being
// harmless.
DeviceEnvironmentSnapshot calm() {
    DeviceEnvironmentSnapshot s;
    s.thermal = T::nominal;
    s.powerSource = DevicePowerSource::external;
    // 100 GiB, far above the 1 GiB minimum, so disk space matters only in rows that lower it or
    // raise the profile's need. The LL is needed because the shift would overflow an int.
    s.availableDiskBytes = 100LL << 30;
    s.volumeAvailable = true;
    // Sixteen processors give a share of four, equal to the default maximumConcurrency of
    // profile(), which is why unhindered nearline rows expect 4.
    s.activeProcessorCount = 16;
    return s;
}

// The default of 64 MB is small enough that the policy's minimum decides the disk rule, not the
// profile.
IntelligenceResourceProfile profile(std::int64_t diskMB = 64, std::int64_t maxConcurrency = 4) {
    IntelligenceResourceProfile p;
    p.estimatedTemporaryDiskMegabytes = diskMB;
    p.maximumConcurrency = maxConcurrency;
    return p;
}

// In the table an allowed value of 0 comes with a reason, and a value above 0 comes with nullopt.
struct Case {
    std::string name;
    P priority;
    IntelligenceResourceProfile profile;
    DeviceEnvironmentSnapshot snapshot;
    C context;
    W scale;
    std::int64_t allowed;
    std::optional<R> reason;
};

// Applies the change to a fresh calm() snapshot, so rows cannot affect one another. The callable
// runs before this returns, so lambdas may capture locals by reference.
template <typename F>
DeviceEnvironmentSnapshot with(F change) {
    auto s = calm();
    change(s);
    return s;
}

template <typename F>
IntelligenceResourceProfile withProfile(F change, std::int64_t diskMB = 64, std::int64_t maxConcurrency = 4) {
    auto p = profile(diskMB, maxConcurrency);
    change(p);
    return p;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    const auto fg = C::foregroundApp;
    const auto bg = C::backgroundAgent;
    // Order of tests.
    out.push_back({"sleepingBeatsMissingVolume", P::interactive, profile(),
                   with([](auto& s) { s.sleeping = true; s.volumeAvailable = false; s.availableDiskBytes = 0; }), fg, W::small, 0, R::sleeping});
    // These rows set several bad conditions and expect the one tested first. Together they fix the
    // order: sleeping, volume, disk, critical memory, critical heat, and only then playback.
    // Moving a check in the policy changes the reason reported even where work is deferred either
    // way.
    out.push_back({"volumeBeatsDisk", P::interactive, profile(),
                   with([](auto& s) { s.volumeAvailable = false; s.availableDiskBytes = 0; }), fg, W::small, 0, R::volumeUnavailable});
    out.push_back({"diskBeatsCriticalMemory", P::interactive, profile(),
                   with([](auto& s) { s.availableDiskBytes = 10; s.memoryPressure = M::critical; }), fg, W::small, 0, R::insufficientDisk});
    out.push_back({"criticalMemoryBeatsCriticalHeat", P::interactive, profile(),
                   with([](auto& s) { s.memoryPressure = M::critical; s.thermal = T::critical; }), fg, W::small, 0, R::memoryPressure});
    out.push_back({"criticalHeatBeatsPlayback", P::interactive, withProfile([](auto& p) { p.defersDuringPlayback = true; }),
                   with([](auto& s) { s.thermal = T::critical; s.playbackActive = true; }), fg, W::small, 0, R::thermalPressure});
    // The disk rule.
    out.push_back({"512MBOneByteShort", P::interactive, profile(512), with([](auto& s) { s.availableDiskBytes = 1'073'741'823; }), fg, W::small, 0, R::insufficientDisk});
    // The need is twice the profile's figure: 512 * 2 * 1,048,576 = 1,073,741,824 bytes. Having
    // exactly that much is enough; the row before has one byte less and is deferred.
    out.push_back({"512MBExactlyEnough", P::interactive, profile(512), with([](auto& s) { s.availableDiskBytes = 1'073'741'824; }), fg, W::small, 1, std::nullopt});
    // Twice 64 MB is only 134,217,728 bytes, yet 1,000,000,000 free bytes do not suffice, because
    // the need is never below 1,073,741,824.
    out.push_back({"64MBStillNeedsMinimum", P::interactive, profile(64), with([](auto& s) { s.availableDiskBytes = 1'000'000'000; }), fg, W::small, 0, R::insufficientDisk});
    // Above the minimum the doubling decides: 2,147,483,648 bytes are needed and one fewer is
    // available.
    out.push_back({"1024MBNeedsTwice", P::interactive, profile(1024), with([](auto& s) { s.availableDiskBytes = 2'147'483'647; }), fg, W::small, 0, R::insufficientDisk});
    // INT64_MAX as the free space must pass; this profile needs 8,388,608,000 bytes.
    out.push_back({"unreadableCapacityNeverDefers", P::interactive, profile(4000), with([](auto& s) { s.availableDiskBytes = INT64_MAX; }), fg, W::small, 1, std::nullopt});
    // The need in bytes does not fit 64 bits. Wrapped, it would come out as -2,097,152 and let the
    // work start; held at INT64_MAX it exceeds the 2^62 bytes available and defers.
    out.push_back({"hugeProfileSaturatesInsteadOfWrapping", P::interactive, profile(INT64_MAX / 2), with([](auto& s) { s.availableDiskBytes = 1LL << 62; }), fg, W::small, 0, R::insufficientDisk});
    // Interactive.
    out.push_back({"interactiveAtSeriousHeat", P::interactive, profile(), with([](auto& s) { s.thermal = T::serious; }), fg, W::sustained, 1, std::nullopt});
    // Interactive work ignores the warning admission that would stop nearline work. Its limit is 1
    // in the rows where it runs, although processors and profile would allow 4.
    out.push_back({"interactiveAtWarningMemory", P::interactive, withProfile([](auto& p) { p.foregroundWarningAdmission = A::deferred; }),
                   with([](auto& s) { s.memoryPressure = M::warning; }), fg, W::sustained, 1, std::nullopt});
    out.push_back({"interactivePlaybackWithoutProfileFlag", P::interactive, profile(), with([](auto& s) { s.playbackActive = true; }), fg, W::small, 1, std::nullopt});
    // Neither the battery nor the profile's low power flag holds back interactive work; the same
    // flag does defer nearline work below.
    out.push_back({"interactiveOnBatteryInLowPower", P::interactive, withProfile([](auto& p) { p.defersInLowPowerMode = true; }),
                   with([](auto& s) { s.powerSource = DevicePowerSource::battery; s.lowPowerMode = true; }), fg, W::small, 1, std::nullopt});
    // Nearline admission at warning pressure.
    auto admit = [&](const char* name, A fgAdmission, A bgAdmission, C context, W scale, std::int64_t allowed, std::optional<R> reason) {
        // Sets both admissions so that a row shows which one the context selects: the foreground
        // app reads the first, the background agent the second.
        out.push_back({name, P::nearline, withProfile([&](auto& p) { p.foregroundWarningAdmission = fgAdmission; p.backgroundWarningAdmission = bgAdmission; }),
                       with([](auto& s) { s.memoryPressure = M::warning; }), context, scale, allowed, reason});
    };
    admit("nearlineWarningDeferred", A::deferred, A::deferred, fg, W::small, 0, R::memoryPressure);
    // boundedUnits admits small work and refuses sustained work; the next row differs only in
    // scale and runs.
    admit("nearlineWarningBoundedSustained", A::boundedUnits, A::serial, fg, W::sustained, 0, R::memoryPressure);
    admit("nearlineWarningBoundedSmall", A::boundedUnits, A::serial, fg, W::small, 1, std::nullopt);
    admit("nearlineWarningSerial", A::serial, A::deferred, fg, W::sustained, 1, std::nullopt);
    // Same profile, memory state and scale as the row before. Only the context changes, which
    // swaps serial for deferred and turns a run into a deferral.
    admit("nearlineWarningSameWorkInAgent", A::serial, A::deferred, bg, W::sustained, 0, R::memoryPressure);
    admit("nearlineWarningAgentBoundedSmall", A::deferred, A::boundedUnits, bg, W::small, 1, std::nullopt);
    // Nearline other rules.
    out.push_back({"nearlineSeriousHeat", P::nearline, profile(), with([](auto& s) { s.thermal = T::serious; }), fg, W::small, 0, R::thermalPressure});
    // Fair heat does not slow nearline work at all, while it stops maintenance further down.
    out.push_back({"nearlineFairHeatRuns", P::nearline, profile(), with([](auto& s) { s.thermal = T::fair; }), fg, W::small, 4, std::nullopt});
    // For nearline work, low power mode and playback count only when the profile asks for it; the
    // row without the flag keeps the full 4.
    out.push_back({"nearlineLowPowerWithFlag", P::nearline, withProfile([](auto& p) { p.defersInLowPowerMode = true; }), with([](auto& s) { s.lowPowerMode = true; }), fg, W::small, 0, R::lowPowerMode});
    out.push_back({"nearlineLowPowerWithoutFlag", P::nearline, profile(), with([](auto& s) { s.lowPowerMode = true; }), fg, W::small, 4, std::nullopt});
    out.push_back({"nearlinePlaybackWithFlag", P::nearline, withProfile([](auto& p) { p.defersDuringPlayback = true; }), with([](auto& s) { s.playbackActive = true; }), fg, W::small, 0, R::playbackActive});
    out.push_back({"nearlinePlaybackWithoutFlag", P::nearline, profile(), with([](auto& s) { s.playbackActive = true; }), fg, W::small, 4, std::nullopt});
    out.push_back({"nearlineBatteryRuns", P::nearline, profile(), with([](auto& s) { s.powerSource = DevicePowerSource::battery; }), fg, W::small, 4, std::nullopt});
    // Processor share with maximumConcurrency 4, then 1.
    for (int cpus : {0, 1, 3, 4, 7, 8, 11, 12, 15, 16, 64}) {
        // One unit per four processors, rounded down, at least 1 and at most the profile's
        // maximum: 0 and 7 give 1, 11 gives 2, 15 gives 3, and 64 would give 16 but is cut to 4.
        const std::int64_t expected = cpus < 8 ? 1 : cpus < 12 ? 2 : cpus < 16 ? 3 : 4;
        out.push_back({"share" + std::to_string(cpus) + "cpusMax4", P::nearline, profile(64, 4), with([&](auto& s) { s.activeProcessorCount = cpus; }), fg, W::small, expected, std::nullopt});
        out.push_back({"share" + std::to_string(cpus) + "cpusMax1", P::nearline, profile(64, 1), with([&](auto& s) { s.activeProcessorCount = cpus; }), fg, W::small, 1, std::nullopt});
    }
    // 32 processors would allow the full 4, but warning pressure cuts any admitted nearline work
    // to 1. The profile leaves its admission at the default, so this row also needs that default
    // to admit sustained foreground work.
    out.push_back({"warningCapsAtOne", P::nearline, profile(64, 4), with([](auto& s) { s.memoryPressure = M::warning; s.activeProcessorCount = 32; }), fg, W::sustained, 1, std::nullopt});
    // Maintenance.
    out.push_back({"maintenanceCalmRunsOne", P::maintenance, profile(64, 4), calm(), fg, W::sustained, 1, std::nullopt});
    // Maintenance defers for playback and low power without any profile flag. Both are set here
    // and playback is reported, so it is tested first.
    out.push_back({"maintenancePlaybackIgnoresProfile", P::maintenance, profile(), with([](auto& s) { s.playbackActive = true; s.lowPowerMode = true; }), fg, W::small, 0, R::playbackActive});
    // Low power is tested before battery, and the next row puts battery before warning memory.
    // With the rows around them the order is playback, low power, battery, memory, heat.
    out.push_back({"maintenanceLowPowerIgnoresProfile", P::maintenance, profile(), with([](auto& s) { s.lowPowerMode = true; s.powerSource = DevicePowerSource::battery; }), fg, W::small, 0, R::lowPowerMode});
    out.push_back({"maintenanceBattery", P::maintenance, profile(), with([](auto& s) { s.powerSource = DevicePowerSource::battery; s.memoryPressure = M::warning; }), fg, W::small, 0, R::batteryPower});
    // Only a known battery defers; an unknown power source is treated like external power.
    out.push_back({"maintenanceUnknownPowerRuns", P::maintenance, profile(), with([](auto& s) { s.powerSource = DevicePowerSource::unknown; }), bg, W::small, 1, std::nullopt});
    // The serial admission has no effect here: maintenance stops at warning pressure whatever the
    // profile says, and memory is reported ahead of heat.
    out.push_back({"maintenanceWarningMemory", P::maintenance, withProfile([](auto& p) { p.foregroundWarningAdmission = A::serial; }), with([](auto& s) { s.memoryPressure = M::warning; s.thermal = T::fair; }), fg, W::small, 0, R::memoryPressure});
    out.push_back({"maintenanceFairHeat", P::maintenance, profile(), with([](auto& s) { s.thermal = T::fair; }), fg, W::small, 0, R::thermalPressure});
    out.push_back({"maintenanceSeriousHeat", P::maintenance, profile(), with([](auto& s) { s.thermal = T::serious; }), fg, W::small, 0, R::thermalPressure});
    return out;
}

TEST(AdaptiveIntelligencePolicy, DecisionTable) {
    const AdaptiveIntelligencePolicy policy;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto answer = policy.decision(c.priority, c.profile, c.snapshot, c.context, c.scale);
        EXPECT_EQ(answer.allowedConcurrency, c.allowed);
        EXPECT_EQ(answer.reason, c.reason);
        // Repeats the call with the same arguments, so a policy that kept state between calls,
        // such as a count of work it admitted, would be caught.
        EXPECT_EQ(policy.decision(c.priority, c.profile, c.snapshot, c.context, c.scale), answer) << "not pure";
    }
}

TEST(AdaptiveIntelligencePolicy, RequiredBytes) {
    const AdaptiveIntelligencePolicy policy;
    // Doubling 512 gives exactly the minimum and 64 is raised to it, so both return the same
    // number. One megabyte more takes over from the minimum: 513 * 2 * 1,048,576 = 1,075,838,976.
    EXPECT_EQ(policy.requiredDiskBytes(512), 1'073'741'824);
    EXPECT_EQ(policy.requiredDiskBytes(64), 1'073'741'824);
    EXPECT_EQ(policy.requiredDiskBytes(513), 1'075'838'976);
    // The result saturates instead of overflowing, so a huge profile cannot come out as a small
    // need.
    EXPECT_EQ(policy.requiredDiskBytes(INT64_MAX), INT64_MAX);
    // The constructor argument replaces the minimum; with 0 a profile that needs nothing requires
    // nothing.
    EXPECT_EQ(AdaptiveIntelligencePolicy{0}.requiredDiskBytes(0), 0);
}

TEST(IntelligenceDeferralReason, PhrasesRawValuesAndWaits) {
    const struct {
        R reason;
        const char* raw;
        const char* phrase;
        // True only for capacity and queueOrder, where other intelligence work is in the way.
        // ownershipHandoff is false although it also sounds like waiting.
        bool wait;
    } table[] = {
        {R::sleeping, "sleeping", "the computer is sleeping", false},
        {R::volumeUnavailable, "volumeUnavailable", "the source volume is unavailable", false},
        {R::cloudInputUnavailable, "cloudInputUnavailable", "a source file or transcript is not downloaded to this computer", false},
        {R::insufficientDisk, "insufficientDisk", "available storage is low", false},
        {R::memoryPressure, "memoryPressure", "memory pressure is elevated", false},
        {R::thermalPressure, "thermalPressure", "thermal pressure is elevated", false},
        {R::lowPowerMode, "lowPowerMode", "Low Power Mode is enabled", false},
        {R::playbackActive, "playbackActive", "media playback is active", false},
        {R::batteryPower, "batteryPower", "the computer is using battery power", false},
        {R::capacity, "capacity", "another intelligence task is using the available capacity", true},
        {R::queueOrder, "queueOrder", "earlier intelligence work is waiting", true},
        {R::ownershipHandoff, "ownershipHandoff", "intelligence ownership is transferring", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.raw);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(rawValue(row.reason), row.raw);
        // Reads the raw text back to the same reason, so the two directions must be changed
        // together.
        EXPECT_EQ(intelligenceDeferralReasonFromRaw(row.raw), row.reason);
        EXPECT_STREQ(phrase(row.reason), row.phrase);
        EXPECT_EQ(isSchedulingWait(row.reason), row.wait);
    }
    // Parsing is exact: other case, a trailing space, empty text or another spelling gives
    // nullopt, not a nearest match.
    for (const char* text : {"Capacity", "CAPACITY", "capacity ", "", "queue_order"})
        EXPECT_EQ(intelligenceDeferralReasonFromRaw(text), std::nullopt) << text;
    EXPECT_EQ(libraryIntelligencePriorityFromRaw("nearline"), P::nearline);
    EXPECT_EQ(libraryIntelligencePriorityFromRaw("Nearline"), std::nullopt);
    EXPECT_EQ(libraryIntelligenceWorkScaleFromRaw("sustained"), W::sustained);
    EXPECT_EQ(libraryIntelligenceWorkScaleFromRaw("large"), std::nullopt);
    // The more urgent priority has the lower band number, so code that sorts by band must sort
    // upwards to take interactive work first.
    EXPECT_EQ(claimBand(P::interactive), 0);
    EXPECT_EQ(claimBand(P::maintenance), 2);
}

}  // namespace
