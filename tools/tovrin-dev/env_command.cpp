// tovrin-dev commands of the device environment: one snapshot, one policy
// decision, and a live event stream.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/intelligence/intelligence.h"

#include <QCoreApplication>

#include <chrono>
#include <iostream>
#include <iterator>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;
using namespace std::chrono_literals;

namespace {

// Samples the device environment, asks the deferral policy for one decision, and streams live
// device events. The decide command works purely from the JSON on standard input: the member
// helpers check each value, profileFrom assembles the resource profile, and the policy gets a
// supplied snapshot instead of the state of this computer. The snapshot and watch commands use the
// process-wide DeviceEnvironmentSource and therefore set up the core application first. Input
// these helpers reject ends in a CommandError that names the object and the key.
constexpr json::EnumNames<IntelligenceWarningAdmissionPolicy, 3> kAdmissionNames{{
    {IntelligenceWarningAdmissionPolicy::deferred, "deferred"},
    {IntelligenceWarningAdmissionPolicy::boundedUnits, "boundedUnits"},
    {IntelligenceWarningAdmissionPolicy::serial, "serial"},
}};
constexpr json::EnumNames<IntelligenceStorageScope, 2> kStorageScopeNames{{
    {IntelligenceStorageScope::sourceVolume, "sourceVolume"},
    {IntelligenceStorageScope::applicationSupport, "applicationSupport"},
}};

// The result refers into object, which must outlive it. A member that is present but null passes
// here and is left to the caller's type check.
const Json& member(const Json& object, const char* key, const char* where) {
    if (!object.contains(key)) throw CommandError(std::string(where) + ": missing \"" + key + "\"");
    return object.at(key);
}

// A value that is not a string and a name that is not in the table end in the same error, which
// lists the table's names, such as "sourceVolume, applicationSupport".
template <typename E, std::size_t N>
E enumMember(const Json& object, const char* key, const json::EnumNames<E, N>& names, const char* where) {
    const Json& value = member(object, key, where);
    if (value.is_string())
        if (auto parsed = json::enumFromRaw(value.get<std::string>(), names)) return *parsed;
    std::string allowed;
    for (const auto& [v, raw] : names) allowed += std::string(allowed.empty() ? "" : ", ") + raw;
    throw CommandError(std::string(where) + ": \"" + key + "\" must be one of " + allowed);
}

// The fallback stands in for an absent key only; a misspelled or null value still throws.
template <typename E, std::size_t N>
E optionalEnumMember(const Json& object, const char* key, const json::EnumNames<E, N>& names, const char* where, E fallback) {
    return object.contains(key) ? enumMember(object, key, names, where) : fallback;
}

// Without a fallback an absent key is an error. With one, a value of the wrong type is still
// refused and not replaced.
std::int64_t intMember(const Json& object, const char* key, const char* where, std::optional<std::int64_t> fallback = std::nullopt) {
    if (!object.contains(key) && fallback) return *fallback;
    const Json& value = member(object, key, where);
    // JSON integers above the signed range are held as unsigned and still count as integers, so
    // 9223372036854775808 needs the second test or the conversion below would change its value. A
    // number written as 2.0 is a float and is refused.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
        throw CommandError(std::string(where) + ": \"" + key + "\" must be a signed 64-bit integer");
    return value.get<std::int64_t>();
}

bool boolMember(const Json& object, const char* key, const char* where) {
    const Json& value = member(object, key, where);
    if (!value.is_boolean()) throw CommandError(std::string(where) + ": \"" + key + "\" must be true or false");
    return value.get<bool>();
}

// Only intensity, usesGPU, estimatedPeakMemoryMegabytes and storageScope may be left out;
// intensity and storageScope then keep the defaults of IntelligenceResourceProfile. The range
// checks come last, so a missing or mistyped member is reported before a value out of range.
IntelligenceResourceProfile profileFrom(const Json& j) {
    if (!j.is_object()) throw CommandError("profile: expected an object");
    IntelligenceResourceProfile p;
    p.intensity = optionalEnumMember(j, "intensity", kIntelligenceResourceIntensityNames, "profile", p.intensity);
    p.usesGPU = j.contains("usesGPU") ? boolMember(j, "usesGPU", "profile") : false;
    p.estimatedPeakMemoryMegabytes = intMember(j, "estimatedPeakMemoryMegabytes", "profile", 0);
    p.estimatedTemporaryDiskMegabytes = intMember(j, "estimatedTemporaryDiskMegabytes", "profile");
    p.storageScope = optionalEnumMember(j, "storageScope", kStorageScopeNames, "profile", p.storageScope);
    p.maximumConcurrency = intMember(j, "maximumConcurrency", "profile");
    p.foregroundWarningAdmission = enumMember(j, "foregroundWarningAdmission", kAdmissionNames, "profile");
    p.backgroundWarningAdmission = enumMember(j, "backgroundWarningAdmission", kAdmissionNames, "profile");
    p.defersDuringPlayback = boolMember(j, "defersDuringPlayback", "profile");
    p.defersInLowPowerMode = boolMember(j, "defersInLowPowerMode", "profile");
    if (p.estimatedTemporaryDiskMegabytes < 0) throw CommandError("profile: \"estimatedTemporaryDiskMegabytes\" must not be negative");
    if (p.maximumConcurrency < 1) throw CommandError("profile: \"maximumConcurrency\" must be at least 1");
    return p;
}

int envSnapshot(Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: tovrin-dev env snapshot PATH");
    ensureCoreApplication();
    // The same source the scheduler samples through.
    printJson(toJson(DeviceEnvironmentSource::process().capture(a.positional()[0])));
    return 0;
}

int envDecide(Arguments&) {
    // Reads to the end of input, so at a terminal the command waits until the input is closed.
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Json input;
    try {
        input = json::parse(text);
    } catch (const json::DecodingError& e) {
        throw CommandError(std::string("malformed JSON on standard input: ") + e.what());
    }
    if (!input.is_object()) throw CommandError("expected one JSON object on standard input");
    const auto priority = enumMember(input, "priority", kLibraryIntelligencePriorityNames, "input");
    const auto scale = enumMember(input, "workScale", kLibraryIntelligenceWorkScaleNames, "input");
    const auto context = enumMember(input, "context", kIntelligenceExecutionContextNames, "input");
    const auto profile = profileFrom(member(input, "profile", "input"));
    DeviceEnvironmentSnapshot snapshot;
    // Snapshot decoding reports its own exception type; it is turned into a CommandError here so
    // that it reaches the user like the other input errors.
    try {
        snapshot = snapshotFromJson(member(input, "snapshot", "input"));
    } catch (const json::DecodingError& e) {
        throw CommandError(e.what());
    }
    // When the input gives no minimum, the scheduler's own constant applies, so the answer rests
    // on the same disk limit.
    const AdaptiveIntelligencePolicy policy{
        intMember(input, "minimumFreeDiskBytes", "input", AdaptiveIntelligencePolicy::kSchedulerMinimumFreeDiskBytes)};
    const auto answer = policy.decision(priority, profile, snapshot, context, scale);
    printJson(Json{{"allowedConcurrency", answer.allowedConcurrency},
                   {"reason", answer.reason ? Json(rawValue(*answer.reason)) : Json(nullptr)}});
    return 0;
}

// Without --seconds the loop has no exit of its own and runs until the process is ended. With
// --seconds 0 it stops on the first pass and prints no events.
int envWatch(Arguments& a) {
    const auto seconds = a.optionalInt("seconds");
    if (seconds && *seconds < 0) throw CommandError("--seconds must not be negative");
    ensureCoreApplication();
    DeviceEnvironmentSource& device = DeviceEnvironmentSource::process();
    auto hub = device.hub();
    DeviceEnvironmentMonitor monitor(hub);
    // The stream is taken before the sources and the bus watcher start, so events they post while
    // starting already have a subscriber.
    auto stream = monitor.events();
    DeviceEnvironmentSources sources(hub);
    device.readers();  // starts the process's bus watcher, which posts into the same hub
    // Read only when --seconds was given; the 0 merely fills the value for the endless case.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds.value_or(0));
    for (;;) {
        std::optional<DeviceEnvironmentEvent> event;
        if (seconds) {
            // The remaining time is worked out again on each pass, so events do not prolong the
            // run: with --seconds 10 and an event after 4 s, the next wait is at most 6 s. Less
            // than a whole millisecond left rounds down to 0 and ends the loop.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) break;
            event = stream->next(left);
        } else {
            event = stream->next();
        }
        // A wait can return without an event, and the loop then just checks the time again. The
        // flush in std::endl lets a program reading through a pipe see each event at once.
        if (event) std::cout << json::encodeCompact(toJson(*event)) << std::endl;
    }
    stream->stop();
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("env snapshot", "Sample the device environment for a file location: env snapshot PATH", {}, envSnapshot);
TOVRIN_DEV_COMMAND("env decide", "Deferral decision for a JSON object on stdin (priority, workScale, profile, snapshot, context, minimumFreeDiskBytes)",
                   {}, envDecide);
TOVRIN_DEV_COMMAND("env watch", "Print device events as JSON lines [--seconds N]", {}, envWatch);
