/*
 * Extends the work-store fixture so that a case can add assets with file(), build a scheduler with
 * make() and claim work with lease(). The hooks that make() installs read or update containers
 * kept in the fixture, so they and the cases share one mutex. The snapshot and lookup hooks finish
 * in the scheduler's own static helpers, which keeps the real directory test and target search in
 * play. TearDown drops the scheduler before the base fixture goes.
 */
#pragma once
// A seeded library file with media folders on disk, and a scheduler over it
// whose device state, cloud test and target lookup the test controls.

#include "../work/work_test_support.h"

#include "Tovrin/intelligence/intelligence.h"

#include <QCoreApplication>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace tovrin::test {

inline IntelligenceResourceProfile profile(std::int64_t maximumConcurrency = 4, bool defersDuringPlayback = false,
                                           IntelligenceStorageScope scope = IntelligenceStorageScope::sourceVolume) {
    IntelligenceResourceProfile p;
    p.intensity = IntelligenceResourceIntensity::balanced;
    p.maximumConcurrency = maximumConcurrency;
    p.defersDuringPlayback = defersDuringPlayback;
    p.defersInLowPowerMode = true;
    p.storageScope = scope;
    p.foregroundWarningAdmission = IntelligenceWarningAdmissionPolicy::serial;
    p.backgroundWarningAdmission = IntelligenceWarningAdmissionPolicy::serial;
    return p;
}

// Available disk space is INT64_MAX, so no disk estimate can exceed it. A case worsens a single
// field through overrides and leaves the rest as they are here.
inline DeviceEnvironmentSnapshot goodSnapshot() {
    DeviceEnvironmentSnapshot s;
    s.thermal = DeviceThermalCondition::nominal;
    s.powerSource = DevicePowerSource::external;
    s.availableDiskBytes = INT64_MAX;
    s.volumeAvailable = true;
    s.activeProcessorCount = 16;  // a share of 4
    return s;
}

constexpr const char* kT = "transcription";
constexpr const char* kE = "transcript-embedding";
constexpr const char* kV = "visual-search";

class SchedulerFixture : public WorkStoreFixture {
protected:
    void SetUp() override {
        WorkStoreFixture::SetUp();
        media = (folder / "media").string();
        std::filesystem::create_directories(media);
        // The deleter does nothing because the store stays owned by the base fixture. This pointer
        // does not keep the store alive and must not be used after the base TearDown.
        shared = std::shared_ptr<const LibraryStore>(&*store, [](const LibraryStore*) {});
        addDirectory("d1", media);
        // This directory is recorded as missing and its folder is not created here, so the record
        // and the disk agree.
        addDirectory("gone", (folder / "gone").string(), "missing");
    }
    void TearDown() override {
        // The scheduler's hooks capture this fixture, and its claims use the store through a
        // non-owning pointer, so it has to go while both still exist.
        scheduler.reset();
        WorkStoreFixture::TearDown();
    }

    // An asset with its current revision and an available location in d1 (or the given folder).
    std::string file(const std::string& asset, const std::string& directory = "d1", const std::string& base = {}) {
        addAsset(asset, firstRevision(asset));
        // Asset "a1" gets media/a1.mov by default. A case that names another directory should pass
        // that directory's folder as base too, or the location's path would lie outside its
        // directory.
        const std::string path = (base.empty() ? media : base) + "/" + asset + ".mov";
        addLocation(asset, directory, path);
        return path;
    }

    // Profiles are filled in only when the case gave none, but the three hooks are always
    // replaced. A second call destroys the earlier scheduler, so references returned before it
    // dangle.
    AdaptiveIntelligenceScheduler& make(AdaptiveIntelligenceScheduler::Configuration c = {}) {
        if (c.resourceProfiles.empty()) c.resourceProfiles = {{kT, profile()}, {kE, profile()}, {kV, profile()}};
        c.snapshotProvider = [this](const std::string& path) {
            std::lock_guard lock(mutex);
            snapshotPaths.push_back(path);
            auto s = goodSnapshot();
            s.volumeAvailable = AdaptiveIntelligenceScheduler::sourceDirectoryExists(path);
            // The override runs after the disk test, so it can replace volumeAvailable too. It
            // runs with the mutex held and must not call lookupCount().
            if (auto it = overrides.find(path); it != overrides.end()) it->second(s);
            return s;
        };
        c.isPlaceholder = [this](const std::filesystem::path& path) {
            std::lock_guard lock(mutex);
            return placeholders.contains(path.string());
        };
        c.targetLookup = [this](const LibraryStore& s, const LibraryIntelligenceWork& w) {
            {
                std::lock_guard lock(mutex);
                ++lookups[w.assetID];
            }
            // Called after the lock is released, so the callback may block or call lookupCount()
            // without a deadlock.
            if (onLookup) onLookup(w);
            return AdaptiveIntelligenceScheduler::libraryTarget(s, w);
        };
        scheduler.emplace(std::move(c));
        return *scheduler;
    }

    // Needs make() first, and blocks until the claim has settled. Without p it passes the default
    // profile() whatever make() was given, so a case with its own profile has to hand it over here
    // as well.
    ScheduledIntelligenceClaimResult lease(const std::string& capability, const std::string& owner = "driver",
                                           std::optional<IntelligenceResourceProfile> p = std::nullopt) {
        return scheduler->leaseWork(shared, capability, p.value_or(profile()), owner, at("2026-02-01 00:00:00.000")).get();
    }

    // Gives one text such as "queued 0 -", where the dash stands for a null failure code. The
    // arguments go into the SQL unescaped, so they must not contain a quote.
    std::string stateOf(const std::string& asset, const std::string& capability) const {
        return scalar("SELECT state || ' ' || attempt_count || ' ' || COALESCE(failure_code, '-') FROM intelligence_state"
                      " WHERE asset_id = '" + asset + "' AND capability_id = '" + capability + "'");
    }
    std::string targetOf(const std::string& capability) {
        auto t = scheduler->latestDeferralTarget(capability).get();
        return t ? t->assetID : "-";
    }
    int lookupCount(const std::string& asset) {
        std::lock_guard lock(mutex);
        return lookups[asset];
    }

    std::string media;
    std::shared_ptr<const LibraryStore> shared;
    std::optional<AdaptiveIntelligenceScheduler> scheduler;

    std::mutex mutex;
    std::vector<std::string> snapshotPaths;                                          // guarded by mutex
    std::map<std::string, std::function<void(DeviceEnvironmentSnapshot&)>> overrides;  // set before claims
    std::set<std::string> placeholders;                                              // guarded by mutex
    std::map<std::string, int> lookups;                                              // guarded by mutex
    std::function<void(const LibraryIntelligenceWork&)> onLookup;                    // set before claims
};

// The one application object of the binary, made by the first case that needs an event loop.
inline void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "tovrin_intelligence_scheduler_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

}  // namespace tovrin::test
