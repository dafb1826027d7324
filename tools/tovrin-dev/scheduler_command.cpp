// tovrin-dev sched script: one adaptive scheduler over a library file, driven
// step by step from a JSON script.
//
//   {"supportFolder": "/tmp/s",                  // optional; where support-folder work measures space
//    "context": "foregroundApp",                 // or "backgroundAgent"
//    "snapshot": {...},                          // optional fixed snapshot; without it the device is sampled
//                                                // as the scheduler samples it (power profile included)
//    "steps": [
//      {"step": "lease", "capability": "transcription", "owner": "transcription-driver",
//       "profile": {...}, "snapshot": {...}, "snapshots": {"/media/a.mov": {...}}, "now": "2026-01-01T00:00:00Z"},
//      {"step": "release", "lease": 0},          // the index of an earlier lease step
//      {"step": "open-stream"}, {"step": "close-stream", "stream": 2},
//      {"step": "event", "event": "memoryPressure", "level": "warning"},
//      {"step": "playback", "active": true},
//      {"step": "owner-start"}]}                 // requeue what a hand-off deferred, as the owner's start does
//
// After every step one JSON line: the step's result, the waiting capabilities,
// each capability's latest deferral target, the active lease count, and what
// every open stream has received so far. A claim that throws ends the run
// with the error's description and exit status 1.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/library/library.h"

#include <iostream>
#include <map>
#include <mutex>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

constexpr json::EnumNames<IntelligenceStorageScope, 2> kScopes{{
    {IntelligenceStorageScope::sourceVolume, "sourceVolume"},
    {IntelligenceStorageScope::applicationSupport, "applicationSupport"},
}};
constexpr json::EnumNames<IntelligenceWarningAdmissionPolicy, 3> kAdmissions{{
    {IntelligenceWarningAdmissionPolicy::deferred, "deferred"},
    {IntelligenceWarningAdmissionPolicy::boundedUnits, "boundedUnits"},
    {IntelligenceWarningAdmissionPolicy::serial, "serial"},
}};

// Returns a reference into the given object, so that object must outlive the result. A key that is
// present with a null value passes here and is refused by the typed readers below. The where text
// names the place in the message, as in: step 3: "lease" is missing.
const Json& field(const Json& object, const char* key, const std::string& where) {
    if (!object.is_object() || !object.contains(key)) throw CommandError(where + ": \"" + key + "\" is missing");
    return object.at(key);
}

std::string text(const Json& object, const char* key, const std::string& where) {
    const Json& value = field(object, key, where);
    if (!value.is_string()) throw CommandError(where + ": \"" + key + "\" must be text");
    return value.get<std::string>();
}

// Only an unsigned JSON integer passes, so -1, 2.0 and "2" are refused. Whether the step exists
// and did the right thing is left to the caller, which looks the index up.
std::size_t index(const Json& object, const char* key, const std::string& where) {
    const Json& value = field(object, key, where);
    if (!value.is_number_unsigned()) throw CommandError(where + ": \"" + key + "\" must be a step index");
    return value.get<std::size_t>();
}

// Missing members keep the base profile's values.
IntelligenceResourceProfile profileFrom(const Json& j, IntelligenceResourceProfile p, const std::string& where) {
    // The base profile came in by value, so the members set below change a copy and the caller's
    // profile stays as it was if one of them throws.
    if (!j.is_object()) throw CommandError(where + ": the profile must be an object");
    try {
        if (j.contains("intensity")) p.intensity = json::decodeEnum(j.at("intensity"), kIntelligenceResourceIntensityNames);
        if (j.contains("usesGPU")) p.usesGPU = j.at("usesGPU").get<bool>();
        if (j.contains("estimatedPeakMemoryMegabytes")) p.estimatedPeakMemoryMegabytes = j.at("estimatedPeakMemoryMegabytes").get<std::int64_t>();
        if (j.contains("estimatedTemporaryDiskMegabytes"))
            p.estimatedTemporaryDiskMegabytes = j.at("estimatedTemporaryDiskMegabytes").get<std::int64_t>();
        if (j.contains("storageScope")) p.storageScope = json::decodeEnum(j.at("storageScope"), kScopes);
        if (j.contains("maximumConcurrency")) p.maximumConcurrency = j.at("maximumConcurrency").get<std::int64_t>();
        if (j.contains("foregroundWarningAdmission")) p.foregroundWarningAdmission = json::decodeEnum(j.at("foregroundWarningAdmission"), kAdmissions);
        if (j.contains("backgroundWarningAdmission")) p.backgroundWarningAdmission = json::decodeEnum(j.at("backgroundWarningAdmission"), kAdmissions);
        if (j.contains("defersDuringPlayback")) p.defersDuringPlayback = j.at("defersDuringPlayback").get<bool>();
        if (j.contains("defersInLowPowerMode")) p.defersInLowPowerMode = j.at("defersInLowPowerMode").get<bool>();
    } catch (const std::exception& e) {
        // A value of the wrong type, such as a number for usesGPU, ends up here and is reported
        // with the step it came from.
        throw CommandError(where + ": bad profile: " + e.what());
    }
    return p;
}

DeviceEnvironmentSnapshot snapshotFrom(const Json& j, const std::string& where) {
    try {
        return snapshotFromJson(j);
    } catch (const std::exception& e) {
        throw CommandError(where + ": bad snapshot: " + e.what());
    }
}

// Builds the event from the step's name plus the extra members its kind needs: "level" is required
// for memoryPressure and is not looked at for other kinds, while "mountPath" is optional.
DeviceEnvironmentEvent eventFrom(const Json& step, const std::string& where) {
    const std::string name = text(step, "event", where);
    const auto kind = json::enumFromRaw(name, kDeviceEnvironmentEventKindNames);
    if (!kind) throw CommandError(where + ": no event \"" + name + "\"");
    using K = DeviceEnvironmentEvent::Kind;
    DeviceVolumeTransition volume;
    // Checked whatever the kind, so a mountPath that is not text fails any event step, though only
    // the two volume events carry it on.
    if (step.contains("mountPath")) volume.mountPath = text(step, "mountPath", where);
    switch (*kind) {
    case K::memoryPressure: {
        const auto level = json::enumFromRaw(text(step, "level", where), kDeviceMemoryPressureNames);
        if (!level) throw CommandError(where + ": \"level\" must be normal, warning or critical");
        return DeviceEnvironmentEvent::memoryPressure(*level);
    }
    case K::volumeMounted: return DeviceEnvironmentEvent::volumeMounted(volume);
    case K::volumeUnmounted: return DeviceEnvironmentEvent::volumeUnmounted(volume);
    case K::didWake: return DeviceEnvironmentEvent::didWake();
    case K::willSleep: return DeviceEnvironmentEvent::willSleep();
    case K::thermalStateChanged: return DeviceEnvironmentEvent::thermalStateChanged();
    case K::powerStateChanged:
    default: return DeviceEnvironmentEvent::powerStateChanged();
    }
}

// What the snapshot provider answers during one lease step.
struct SnapshotPlan {
    std::mutex mutex;
    std::optional<DeviceEnvironmentSnapshot> fixed;            // guarded by mutex
    std::map<std::string, DeviceEnvironmentSnapshot> byPath;  // guarded by mutex

    // The most specific answer wins: a snapshot given for this very path, then the fixed one, then
    // a live capture. With "snapshots" holding only /media/a.mov and a "snapshot" beside it,
    // /media/a.mov gets its own entry and every other path gets the fixed one.
    DeviceEnvironmentSnapshot at(const std::string& path) {
        std::lock_guard lock(mutex);
        if (auto it = byPath.find(path); it != byPath.end()) return it->second;
        if (fixed) return *fixed;
        return DeviceEnvironmentSource::process().capture(path);
    }
};

struct OpenStream {
    // The index of the open-stream step, which is how scripts and output lines refer to the
    // stream.
    std::size_t step;
    std::shared_ptr<IntelligenceDispatchStream> stream;
    // Grows for as long as the stream is open, so each output line repeats what earlier lines
    // showed and adds the new arrivals.
    Json received = Json::array();
};

// Checks the script's outline, sets up one scheduler, then runs the steps in order, printing a
// line after each. Steps are validated only when reached, so a mistake in step 5 surfaces after
// steps 0 to 4 have run and changed the library.
int schedScript(Arguments& a) {
    const std::string dbPath = a.required("db");
    const Json script = readJsonFile(a.required("script"));
    if (!script.is_object() || !script.contains("steps") || !script.at("steps").is_array())
        throw CommandError("the script must be an object with a \"steps\" list");

    // The device source's bus watcher needs an application object.
    ensureCoreApplication();
    const auto declarations = IntelligenceCapabilityManifest::declarations();
    // Shared between this function, which refills it at each lease step, and the provider lambda,
    // whose own copy of the pointer keeps it alive inside the scheduler.
    auto plan = std::make_shared<SnapshotPlan>();
    std::optional<DeviceEnvironmentSnapshot> scriptSnapshot;
    if (script.contains("snapshot")) scriptSnapshot = snapshotFrom(script.at("snapshot"), "script");

    AdaptiveIntelligenceScheduler::Configuration configuration =
        AdaptiveIntelligenceScheduler::forApplication(script.value("supportFolder", std::string()), declarations);
    // Without a supportFolder the scheduler is given no application support location at all,
    // rather than one derived from the empty fallback.
    if (!script.contains("supportFolder")) configuration.applicationSupportURL.reset();
    if (script.contains("context")) {
        const auto context = json::enumFromRaw(text(script, "context", "script"), kIntelligenceExecutionContextNames);
        if (!context) throw CommandError("script: \"context\" must be foregroundApp or backgroundAgent");
        configuration.executionContext = *context;
    }
    configuration.snapshotProvider = [plan](const std::string& path) { return plan->at(path); };

    auto store = std::make_shared<const LibraryStore>(LibraryStore::open(dbPath));
    // The configuration is moved away here, so everything in it, the snapshot provider included,
    // has to be set before this line.
    AdaptiveIntelligenceScheduler scheduler(std::move(configuration));
    // Lease IDs by the index of the lease step that was granted them. Entries stay after a
    // release.
    std::map<std::size_t, Uuid> leases;
    // Declared after the scheduler, so streams still open at the end are let go before the
    // scheduler is destroyed.
    std::vector<OpenStream> streams;

    const Json& steps = script.at("steps");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Json& step = steps[i];
        const std::string where = "step " + std::to_string(i);
        const std::string kind = text(step, "step", where);
        Json line{{"step", i}, {"kind", kind}};

        if (kind == "lease") {
            const std::string capability = text(step, "capability", where);
            const std::string owner = text(step, "owner", where);
            IntelligenceResourceProfile profile;
            // The capability's declared resources are the base, and the step's "profile" overrides
            // single members: {"usesGPU": false} changes that one and keeps the rest. An
            // undeclared capability starts from a default profile.
            if (auto it = declarations.find(capability); it != declarations.end()) profile = it->second.resources;
            if (step.contains("profile")) profile = profileFrom(step.at("profile"), profile, where);
            {
                // The lock must end with this block: the provider takes the same non-recursive
                // mutex when the scheduler asks for a snapshot, and leaseWork is waited for
                // further down.
                std::lock_guard lock(plan->mutex);
                // Both parts of the plan are replaced at every lease step, so one step's snapshots
                // do not carry over to the next. The step's own snapshot beats the script-wide
                // one; with neither, fixed is empty and paths not listed are sampled from the
                // device.
                plan->fixed = step.contains("snapshot") ? snapshotFrom(step.at("snapshot"), where) : scriptSnapshot;
                plan->byPath.clear();
                if (step.contains("snapshots"))
                    for (const auto& [path, value] : step.at("snapshots").items()) plan->byPath[path] = snapshotFrom(value, where);
            }
            // A script that gives "now" does not depend on the clock for the time passed to the
            // claim.
            SystemTime now = std::chrono::system_clock::now();
            if (step.contains("now")) {
                auto parsed = json::parseISO8601(text(step, "now", where));
                if (!parsed) throw CommandError(where + ": \"now\" must be an ISO 8601 date-time");
                now = *parsed;
            }
            ScheduledIntelligenceClaimResult result = ScheduledIntelligenceClaimResult::none();
            try {
                // Waits for the claim to be settled, so the status printed below already reflects
                // it.
                result = scheduler.leaseWork(store, capability, profile, owner, now).get();
            } catch (const std::exception& error) {
                std::cout.flush();
                // The failing step prints no line of its own; those of the steps before it are
                // already out.
                throw CommandError(error.what());
            }
            // Only a granted claim is remembered, which is why releasing a step that was refused
            // ends in the "granted no lease" error.
            if (auto claim = result.claim()) leases[i] = claim->leaseID;
            line["result"] = toJson(result);
        } else if (kind == "release") {
            const std::size_t from = index(step, "lease", where);
            const auto it = leases.find(from);
            if (it == leases.end()) throw CommandError(where + ": step " + std::to_string(from) + " granted no lease");
            scheduler.releaseLease(it->second).get();
            line["result"] = Json{{"released", it->second.string()}};
        } else if (kind == "open-stream") {
            streams.push_back({i, scheduler.dispatchSignals()});
            line["result"] = Json{{"stream", i}};
        } else if (kind == "close-stream") {
            const std::size_t which = index(step, "stream", where);
            // Matched by step index, not by position in the list: if steps 2 and 4 opened streams,
            // "stream": 4 picks the second.
            const auto it = std::find_if(streams.begin(), streams.end(), [&](const OpenStream& s) { return s.step == which; });
            if (it == streams.end()) throw CommandError(where + ": no open stream from step " + std::to_string(which));
            it->stream->close();
            // The stream is gone before the lines below collect arrivals, so anything it received
            // since the previous output line is not printed.
            streams.erase(it);
            line["result"] = Json{{"closed", which}};
        } else if (kind == "event") {
            const auto event = eventFrom(step, where);
            scheduler.recordEnvironmentEvent(event).get();
            line["result"] = toJson(event);
        } else if (kind == "playback") {
            const Json& active = field(step, "active", where);
            if (!active.is_boolean()) throw CommandError(where + ": \"active\" must be true or false");
            scheduler.setPlaybackActive(active.get<bool>()).get();
            line["result"] = Json{{"playbackActive", active.get<bool>()}};
        } else if (kind == "owner-start") {
            std::set<std::string> ids;
            for (const auto& [id, declaration] : declarations) ids.insert(id);
            // Works on the library store directly, without the scheduler, for all declared
            // capabilities. It uses the current time; a "now" in the step has no effect here.
            const auto count = LibraryIntelligenceWorkStore(*store).requeueDeferredIntelligenceWork(
                ids, IntelligenceWorkerLifecycleCollection::kHandoffFailureCode, std::chrono::system_clock::now(),
                IntelligenceWorkerLifecycleCollection::kStartSource);
            line["result"] = Json{{"requeued", count}};
        } else {
            throw CommandError(where + ": no step \"" + kind + "\"");
        }

        const auto status = scheduler.status();
        line["waitingCapabilities"] = Json(std::vector<std::string>(status.waitingCapabilities.begin(), status.waitingCapabilities.end()));
        Json targets = Json::object();
        // Walks the declarations rather than the targets, so every declared capability has a key
        // on every line, null when it has no deferral target.
        for (const auto& [id, declaration] : declarations) {
            const auto it = status.latestDeferralTargets.find(id);
            targets[id] = it == status.latestDeferralTargets.end() ? Json(nullptr) : toJson(it->second);
        }
        line["latestDeferralTargets"] = targets;
        line["activeLeases"] = status.activeLeaseCount;
        Json received = Json::array();
        // Takes what has arrived so far and stops at the first empty answer. A signal that comes
        // in later shows up on a later step's line.
        for (auto& open : streams) {
            while (auto id = open.stream->tryNext()) open.received.push_back(*id);
            received.push_back(Json{{"stream", open.step}, {"received", open.received}});
        }
        line["streams"] = received;
        // Flushed line by line, so a program reading the pipe sees each step's outcome before the
        // next step runs.
        std::cout << line.dump() << "\n" << std::flush;
    }
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("sched script", "Run one scheduler over a library file: --db FILE --script FILE", {}, schedScript);
