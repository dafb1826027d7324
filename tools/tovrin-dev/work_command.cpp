// tovrin-dev commands of durable intelligence work: the capability manifest
// and the factory's rules, one subcommand per work-queue operation over a
// library file, and the pipeline driving a scripted capability.
//
// Work commands take --db FILE; times are ISO 8601 through --now (default:
// the current time); artifact bytes are hex. Commands that take a work item
// read it from --work FILE (a row as printed) or, without it, the stored row
// of --asset and --capability. A store error prints its description and exits 1.
#include "command_registry.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/library/library.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {


// Falls back to the system clock only when --now is absent; text that doesn't parse is an error
// instead, so a mistyped time can't silently turn into the current one. Without --now, each call
// reads the clock afresh, so a command that needs one consistent time must call this once and keep
// the result.
SystemTime workTimeOption(Arguments& a) {
    const auto text = a.value("now");
    if (!text) return std::chrono::system_clock::now();
    if (auto time = json::parseISO8601(*text)) return *time;
    throw CommandError("--now must be an ISO 8601 date-time such as 2026-12-16T21:24:07Z");
}

// Borrows the hex parser of the work-row decoder: a default row is encoded, the text is put in its
// artifact_reference field, and the row is decoded again. This keeps the hex syntax accepted here
// identical to that of stored rows. It relies on a default row decoding cleanly, because whatever
// exception the decoder throws is reported as bad hexadecimal.
IntelligenceBytes hexBytes(const std::string& text) {
    Json row = encodeIntelligenceWork({});
    row["artifact_reference"] = text;
    try {
        return *decodeIntelligenceWork(row).artifactReference;
    } catch (const std::exception&) {
        throw CommandError("artifact bytes must be hexadecimal");
    }
}

// An absent option gives nullopt, while present but malformed hex still throws through hexBytes(),
// so the two cases stay distinct for the caller.
std::optional<IntelligenceBytes> optionalHex(Arguments& a, const std::string& name) {
    if (auto text = a.value(name)) return hexBytes(*text);
    return std::nullopt;
}

// The table is a parameter, with E and N deduced from it, so one function serves priority, scale,
// state and media options. The text must match a raw name in that table, and the error quotes both
// the option and the rejected text.
template <typename E, std::size_t N>
E enumOption(Arguments& a, const std::string& name, const json::EnumNames<E, N>& names) {
    const std::string text = a.required(name);
    if (auto value = json::enumFromRaw(text, names)) return *value;
    throw CommandError("--" + name + " has no case \"" + text + "\"");
}

// Repeated values collapse, so giving the same --asset twice names one asset. The order on the
// command line is lost as well.
std::set<std::string> setOption(Arguments& a, const std::string& name) {
    const auto list = a.values(name);
    return {list.begin(), list.end()};
}

// Keeps the order of the list, which matters for the queue listing. Starting from Json::array()
// makes an empty result print as [] and not null.
Json rows(const std::vector<LibraryIntelligenceWork>& list) {
    Json out = Json::array();
    for (const auto& row : list) out.push_back(encodeIntelligenceWork(row));
    return out;
}

// --- capability values as JSON ---

constexpr json::EnumNames<IntelligenceStorageScope, 2> kScopeNames{{
    {IntelligenceStorageScope::sourceVolume, "sourceVolume"},
    {IntelligenceStorageScope::applicationSupport, "applicationSupport"},
}};
// Used for both the foreground and the background admission fields, and in both directions. A new
// enum case needs an entry here and a larger array size before profiles that use it can be written
// or read.
constexpr json::EnumNames<IntelligenceWarningAdmissionPolicy, 3> kAdmissionNames{{
    {IntelligenceWarningAdmissionPolicy::deferred, "deferred"},
    {IntelligenceWarningAdmissionPolicy::boundedUnits, "boundedUnits"},
    {IntelligenceWarningAdmissionPolicy::serial, "serial"},
}};

// The keys written here are the ones decodeProfile() looks up, so a field added or renamed must
// change in both functions for printed profiles to stay readable as input.
Json encodeProfile(const IntelligenceResourceProfile& p) {
    return {{"intensity", rawValue(p.intensity)},
            {"usesGPU", p.usesGPU},
            {"estimatedPeakMemoryMegabytes", p.estimatedPeakMemoryMegabytes},
            {"estimatedTemporaryDiskMegabytes", p.estimatedTemporaryDiskMegabytes},
            {"storageScope", json::enumRaw(p.storageScope, kScopeNames)},
            {"maximumConcurrency", p.maximumConcurrency},
            {"foregroundWarningAdmission", json::enumRaw(p.foregroundWarningAdmission, kAdmissionNames)},
            {"backgroundWarningAdmission", json::enumRaw(p.backgroundWarningAdmission, kAdmissionNames)},
            {"defersDuringPlayback", p.defersDuringPlayback},
            {"defersInLowPowerMode", p.defersInLowPowerMode}};
}

// Each field is read with at(), so none is optional: a profile lacking a key is rejected, not
// filled in with a default. Keys that aren't looked up here are ignored.
IntelligenceResourceProfile decodeProfile(const Json& j) {
    IntelligenceResourceProfile p;
    p.intensity = json::decodeEnum(j.at("intensity"), kIntelligenceResourceIntensityNames);
    p.usesGPU = j.at("usesGPU").get<bool>();
    p.estimatedPeakMemoryMegabytes = j.at("estimatedPeakMemoryMegabytes").get<std::int64_t>();
    p.estimatedTemporaryDiskMegabytes = j.at("estimatedTemporaryDiskMegabytes").get<std::int64_t>();
    p.storageScope = json::decodeEnum(j.at("storageScope"), kScopeNames);
    p.maximumConcurrency = j.at("maximumConcurrency").get<std::int64_t>();
    p.foregroundWarningAdmission = json::decodeEnum(j.at("foregroundWarningAdmission"), kAdmissionNames);
    p.backgroundWarningAdmission = json::decodeEnum(j.at("backgroundWarningAdmission"), kAdmissionNames);
    p.defersDuringPlayback = j.at("defersDuringPlayback").get<bool>();
    p.defersInLowPowerMode = j.at("defersInLowPowerMode").get<bool>();
    return p;
}

// Walks the full list of media types and tests membership, so the output follows that list's order
// and not the order of the set. A type absent from allIntelligenceMediaTypes() would not be
// printed.
Json encodeMedia(const std::set<IntelligenceMediaType>& media) {
    Json out = Json::array();
    for (auto m : allIntelligenceMediaTypes())
        if (media.contains(m)) out.push_back(rawValue(m));
    return out;
}

// Duplicates in the JSON list collapse in the set, so a descriptor that names a type twice prints
// it once when encoded again.
std::set<IntelligenceMediaType> decodeMedia(const Json& j) {
    std::set<IntelligenceMediaType> media;
    for (const auto& item : j) media.insert(json::decodeEnum(item, kIntelligenceMediaTypeNames));
    return media;
}

Json encodeDeclaration(const IntelligenceCapabilityDeclaration& d) {
    return {{"capabilityID", d.capabilityID},
            {"displayName", d.displayName},
            {"supportedMedia", encodeMedia(d.supportedMedia)},
            {"resources", encodeProfile(d.resources)}};
}

// retryPolicy is "never" or {"bounded": N}.
IntelligenceCapabilityDescriptor decodeDescriptor(const Json& j) {
    // Builds on decodeMedia() and decodeProfile(), so a nested mistake fails the whole descriptor.
    // As in the profile, the keys read with at() are required, retryPolicy included.
    IntelligenceCapabilityDescriptor d;
    d.capabilityID = j.at("capabilityID").get<std::string>();
    d.displayName = j.at("displayName").get<std::string>();
    d.recipeIdentifier = j.at("recipeIdentifier").get<std::string>();
    d.supportedMedia = decodeMedia(j.at("supportedMedia"));
    d.resources = decodeProfile(j.at("resources"));
    const Json& retry = j.at("retryPolicy");
    // The type is tested before the value because get<std::string>() throws on an object. "never"
    // gives never(), {"bounded": 3} gives bounded(3), and a bare 3 or another string such as
    // "always" ends in the DecodingError. Extra keys beside "bounded" are ignored.
    if (retry.is_string() && retry.get<std::string>() == "never")
        d.retryPolicy = IntelligenceRetryPolicy::never();
    else if (retry.is_object() && retry.contains("bounded"))
        d.retryPolicy = IntelligenceRetryPolicy::bounded(retry.at("bounded").get<std::int64_t>());
    else
        throw json::DecodingError("retryPolicy must be \"never\" or {\"bounded\": N}");
    return d;
}

Json encodeDescriptor(const IntelligenceCapabilityDescriptor& d) {
    // Reuses the declaration encoding for the four shared fields, then adds the two that only
    // descriptors have. The braced list is positional, so it must follow the field order of
    // IntelligenceCapabilityDeclaration.
    Json out = encodeDeclaration({d.capabilityID, d.displayName, d.supportedMedia, d.resources});
    out["recipeIdentifier"] = d.recipeIdentifier;
    // Writes the same two forms that decodeDescriptor() accepts, so encoded descriptors can be
    // read back. maxAttempts() is asked only when the policy is not never.
    out["retryPolicy"] = d.retryPolicy.isNever() ? Json("never") : Json{{"bounded", d.retryPolicy.maxAttempts()}};
    return out;
}

// A capability whose every step does what a file says, recording the calls.
class ScriptedCapability : public IntelligenceCapability {
public:
    // Only "descriptor" is required in the script. Without "steps" the scripted steps succeed, and
    // without the byte sizes the member defaults below stay in force.
    explicit ScriptedCapability(const Json& script) : m_descriptor(decodeDescriptor(script.at("descriptor"))) {
        if (script.contains("steps"))
            for (const auto& [step, action] : script.at("steps").items()) m_steps[step] = action.get<std::string>();
        // Absent and null differ here: an absent key keeps the default of one byte, null makes
        // publish() return no reference, and a number such as 4 makes it return four bytes.
        if (script.contains("publishReferenceBytes"))
            m_publishBytes = script.at("publishReferenceBytes").is_null()
                                 ? std::nullopt
                                 : std::optional(script.at("publishReferenceBytes").get<std::int64_t>());
        // Unlike the publish size, absent and null mean the same here, because the member starts
        // out empty: no published reference is reported.
        if (script.contains("publishedReferenceBytes") && !script.at("publishedReferenceBytes").is_null())
            m_publishedBytes = script.at("publishedReferenceBytes").get<std::int64_t>();
        // Rejects unknown actions up front because act() has no branch for them and would let the
        // step succeed, so a typo such as "fial" would otherwise pass as success.
        for (const auto& [step, action] : m_steps)
            if (action != "succeed" && action != "fail" && action != "cancel" && action != "cloud-unavailable")
                throw CommandError("step " + step + " has no action \"" + action + "\"");
    }
    const IntelligenceCapabilityDescriptor& descriptor() const override { return m_descriptor; }
    void prepare(const IntelligenceCapabilityRequest&) override { act("prepare"); }
    // The artifact is a fixed one-byte placeholder. publish() ignores it and takes its result from
    // the script, so the content has no effect on the reference returned.
    IntelligenceCapabilityArtifact produceArtifact(const IntelligenceCapabilityRequest&) override {
        act("produceArtifact");
        return {IntelligenceBytes{1}, nullptr};
    }
    std::optional<IntelligenceBytes> publish(const IntelligenceCapabilityArtifact&,
                                             const IntelligenceCapabilityRequest&) override {
        // act() comes first, so a scripted failure or cancellation leaves without returning a
        // reference.
        act("publish");
        return bytesOf(m_publishBytes);
    }
    // Records without consulting the script, since the function is noexcept and an exception
    // leaving it would end the process. A "discard" entry in "steps" therefore has no effect.
    void discard(const IntelligenceCapabilityArtifact&, const IntelligenceCapabilityRequest&) noexcept override {
        record("discard");
    }
    // Also noexcept, so it uses record() and not act(). Its answer is controlled by
    // publishedReferenceBytes alone, independently of what publish() returned.
    std::optional<IntelligenceBytes> publishedArtifactReference(const IntelligenceCapabilityRequest&) noexcept override {
        record("publishedArtifactReference");
        return bytesOf(m_publishedBytes);
    }
    // Returns a copy taken under the lock, so the caller can use it while further calls are being
    // recorded.
    Json calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // Makes a reference of the requested length filled with 'r'. No size means no reference, while
    // 0 gives a reference that is present but empty. Negative sizes are clamped to 0, because
    // converting them straight to size_t would request a huge buffer.
    static std::optional<IntelligenceBytes> bytesOf(std::optional<std::int64_t> size) {
        if (!size) return std::nullopt;
        return IntelligenceBytes(static_cast<std::size_t>(std::max<std::int64_t>(*size, 0)), 'r');
    }
    void record(const char* call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    // Records before acting, so a step that throws still appears in the call list. A step the
    // script doesn't mention succeeds.
    void act(const char* step) {
        record(step);
        const auto found = m_steps.find(step);
        const std::string action = found == m_steps.end() ? "succeed" : found->second;
        if (action == "fail") throw std::runtime_error(std::string("scripted ") + step + " failure");
        if (action == "cancel") throw CancellationError();
        if (action == "cloud-unavailable") throw CloudPlaceholder::UnavailableError{};
    }

    IntelligenceCapabilityDescriptor m_descriptor;
    // Filled in the constructor and not changed afterwards, which is why act() reads it without
    // taking m_mutex.
    std::map<std::string, std::string> m_steps;
    std::optional<std::int64_t> m_publishBytes = 1;
    std::optional<std::int64_t> m_publishedBytes;
    // Guards m_calls. It is mutable so that the const calls() can lock it.
    mutable std::mutex m_mutex;
    // Starts as an array so that a run in which no step was reached prints [] and not null.
    Json m_calls = Json::array();
};

// Runs a store operation, turning its refusal into the command's one-line failure.
template <typename Body>
void guarded(Body body) {
    // Translates just these two exception types; others pass through unchanged. Option parsing
    // done inside the body is covered by the same handlers as the store call.
    try {
        body();
    } catch (const LibraryStoreError& error) {
        throw CommandError(error.what());
    } catch (const std::overflow_error& error) {
        throw CommandError(error.what());
    }
}

struct Opened {
    // Must stay declared before work: members are initialised in declaration order, and work is
    // constructed from store.
    LibraryStore store;
    LibraryIntelligenceWorkStore work;
    explicit Opened(const std::string& path) : store(LibraryStore::open(path)), work(store) {}
};

// --work takes precedence, and then --asset and --capability are not read here. A row from a file
// is passed on as it was printed, without being refreshed from the store, so it may describe an
// earlier state than the stored row. Without a file, a missing row is an error, since the callers
// need an item to act on.
LibraryIntelligenceWork workArgument(Arguments& a, const LibraryIntelligenceWorkStore& work) {
    if (auto file = a.value("work")) {
        try {
            return decodeIntelligenceWork(readJsonFile(*file));
        } catch (const json::DecodingError& error) {
            throw CommandError(std::string("--work: ") + error.what());
        }
    }
    auto row = work.intelligenceWork(a.required("asset"), a.required("capability"));
    if (!row) throw CommandError("no work item for that asset and capability");
    return *row;
}

// Shared by the commands that take no bare switches. Those that test one with has(), such as
// --available, pass their own list instead.
const std::vector<std::string> kNoFlags;

TOVRIN_DEV_COMMAND("capabilities manifest", "Print the built-in capability declarations", kNoFlags, [](Arguments&) {
    Json out = Json::array();
    for (const auto& d : IntelligenceCapabilityManifest::builtInDeclarations()) out.push_back(encodeDeclaration(d));
    IntelligenceCapabilityManifest::declarations();
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("capabilities validate", "Validate a JSON list of descriptors or declarations: FILE", kNoFlags,
                   [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: capabilities validate FILE");
    const Json list = readJsonFile(a.positional()[0]);
    if (!list.is_array()) throw CommandError("the file must hold a JSON list");
    // One entry with a recipeIdentifier makes the whole list count as descriptors. In a mixed
    // list, a plain declaration then fails on its missing recipeIdentifier and is reported as
    // malformed. An empty list takes the declaration path.
    bool descriptors = false;
    for (const auto& item : list)
        if (item.is_object() && item.contains("recipeIdentifier")) descriptors = true;
    try {
        Json out = Json::object();
        if (descriptors) {
            std::vector<std::shared_ptr<IntelligenceCapability>> capabilities;
            // The factory accepts capabilities, not descriptors, so each entry is wrapped in a
            // minimal script holding just its descriptor. No step is run; the objects serve to
            // carry descriptors into the factory.
            for (const auto& item : list)
                capabilities.push_back(std::make_shared<ScriptedCapability>(Json{{"descriptor", item}}));
            IntelligenceCapabilityFactory factory(capabilities);
            // Prints what the factory holds, keyed by capability ID, and not the input list, so
            // the output shows the result of its checks.
            for (const auto& [id, capability] : factory.capabilities()) out[id] = encodeDescriptor(capability->descriptor());
        } else {
            std::vector<IntelligenceCapabilityDeclaration> declarations;
            for (const auto& item : list)
                declarations.push_back({item.at("capabilityID").get<std::string>(),
                                        item.at("displayName").get<std::string>(), decodeMedia(item.at("supportedMedia")),
                                        decodeProfile(item.at("resources"))});
            for (const auto& [id, d] : IntelligenceCapabilityManifest::validated(declarations))
                out[id] = encodeDeclaration(d);
        }
        printJson(out);
    } catch (const IntelligenceCapabilityFactoryError& error) {
        throw CommandError(error.what());
    } catch (const IntelligenceCapabilityManifestError& error) {
        throw CommandError(error.what());
    } catch (const Json::exception& error) {
        // Reached for a missing key or a value of the wrong type, for example an entry without
        // displayName.
        throw CommandError(std::string("malformed entry: ") + error.what());
    }
    return 0;
});

TOVRIN_DEV_COMMAND("work plan", "Plan work: --db --asset --capability --recipe --revision --priority --scale --source",
                   kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    guarded([&] {
        // The options are parsed as arguments of the store call, so a bad one stops the command
        // before anything is planned. C++ doesn't fix the order in which arguments are evaluated,
        // so with several bad options, which one is reported first is not defined.
        printJson(encodeIntelligenceWork(db.work.planIntelligenceWork(
            a.required("asset"), a.required("capability"), a.required("recipe"), a.required("revision"),
            enumOption(a, "priority", kLibraryIntelligencePriorityNames),
            enumOption(a, "scale", kLibraryIntelligenceWorkScaleNames), workTimeOption(a), a.required("source"))));
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work get", "Print one work item: --db --asset --capability", kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    const auto row = db.work.intelligenceWork(a.required("asset"), a.required("capability"));
    // A missing item prints null and still exits 0, unlike the commands that go through
    // workArgument(), where it is an error.
    printJson(row ? encodeIntelligenceWork(*row) : Json(nullptr));
    return 0;
});

TOVRIN_DEV_COMMAND("work transition",
                   "Generic transition: --db --asset --capability --generation --recipe --revision --from --to"
                   " --source [--run-attempts N [--run-queued-at DATETIME|none]] [--failure-code] [--artifact HEX]",
                   kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    // Stays empty without --run-attempts, which passes no run at all and not a run with zero
    // attempts. --run-queued-at is looked at only when --run-attempts is given.
    std::optional<LibraryIntelligenceRun> run;
    if (auto attempts = a.optionalInt("run-attempts")) {
        run.emplace();
        run->attemptCount = *attempts;
        // Leaving the option out and writing "none" have the same effect: queuedAt keeps the value
        // emplace() gave it. Other text must be in the database's date form, such as "2026-12-16
        // 21:24:07.000", and not the ISO 8601 form that --now takes.
        if (auto queued = a.value("run-queued-at"); queued && *queued != "none") {
            run->queuedAt = parseDatetimeText(*queued);
            if (!run->queuedAt) throw CommandError("--run-queued-at must be \"YYYY-MM-DD HH:MM:SS.mmm\"");
        }
    }
    guarded([&] {
        printJson(encodeIntelligenceWork(db.work.transitionIntelligenceWork(
            a.required("asset"), a.required("capability"), a.requiredInt("generation"), a.required("recipe"),
            a.required("revision"), enumOption(a, "from", kLibraryIntelligenceStateNames), run,
            enumOption(a, "to", kLibraryIntelligenceStateNames), workTimeOption(a), a.value("failure-code"),
            optionalHex(a, "artifact"), a.required("source"))));
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work queue", "Queued work in claim order: --db [--capability] [--available] [--limit] [--offset]",
                   {"available"}, [](Arguments& a) {
    Opened db(a.required("db"));
    // Without options this prints at most the first 32 rows. For the next page of that size, pass
    // --offset 32.
    printJson(rows(db.work.queuedIntelligenceWork(a.value("capability"), a.has("available"),
                                                  a.optionalInt("limit").value_or(32),
                                                  a.optionalInt("offset").value_or(0))));
    return 0;
});

TOVRIN_DEV_COMMAND("work start", "Claim a queued item: --db (--work FILE | --asset --capability) --source", kNoFlags,
                   [](Arguments& a) {
    Opened db(a.required("db"));
    const auto item = workArgument(a, db.work);
    guarded([&] {
        // The store may return no row, which prints null and exits 0, so a calling script has to
        // look at the output and not just the exit code to know whether it got the item.
        const auto row = db.work.startIntelligenceWork(item, workTimeOption(a), a.required("source"));
        printJson(row ? encodeIntelligenceWork(*row) : Json(nullptr));
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work requeue-cloud", "Cloud-input requeue: --db (--work FILE | --asset --capability)", kNoFlags,
                   [](Arguments& a) {
    Opened db(a.required("db"));
    const auto item = workArgument(a, db.work);
    guarded([&] { printJson(encodeIntelligenceWork(db.work.requeueForCloudInput(item, workTimeOption(a)))); });
    return 0;
});

TOVRIN_DEV_COMMAND("work mark-interrupted", "Defer running items as interrupted: --db [--capability] --source",
                   kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    guarded([&] {
        printJson({{"count", db.work.markInterruptedIntelligenceWork(a.value("capability"), workTimeOption(a),
                                                                     a.required("source"))}});
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work interrupted", "Interrupted items: --db --capability", kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    guarded([&] { printJson(rows(db.work.interruptedIntelligenceWork(a.required("capability")))); });
    return 0;
});

TOVRIN_DEV_COMMAND("work requeue-deferred",
                   "Requeue deferred items: --db --capability ID (repeatable) --failure-code --source", kNoFlags,
                   [](Arguments& a) {
    Opened db(a.required("db"));
    guarded([&] {
        printJson({{"count", db.work.requeueDeferredIntelligenceWork(setOption(a, "capability"),
                                                                     a.required("failure-code"), workTimeOption(a),
                                                                     a.required("source"))}});
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work promote", "Run queued items now: --db --capability [--asset ID (repeatable)] --source",
                   kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    // Kept optional so that leaving out --asset reaches the store as "no asset set given", which
    // is distinct from an empty set.
    std::optional<std::set<std::string>> assets;
    if (a.has("asset")) assets = setOption(a, "asset");
    guarded([&] {
        printJson({{"count", db.work.promoteQueuedIntelligenceWork(a.required("capability"), assets, workTimeOption(a),
                                                                   a.required("source"))}});
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work mark-stale", "Mark succeeded items stale: --db --capability --asset ID (repeatable) --source",
                   kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    guarded([&] {
        // Passes the asset set directly, without the "no set given" case that work promote has.
        printJson({{"count", db.work.markIntelligenceWorkStale(a.required("capability"), setOption(a, "asset"),
                                                               workTimeOption(a), a.required("source"))}});
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work complete-interrupted",
                   "Complete an interrupted item: --db (--work FILE | --asset --capability) --artifact HEX --source",
                   kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    const auto item = workArgument(a, db.work);
    guarded([&] {
        // The hex is converted before the store call begins, so malformed bytes leave the item as
        // it was.
        printJson(encodeIntelligenceWork(db.work.completeInterruptedIntelligenceWork(
            item, workTimeOption(a), hexBytes(a.required("artifact")), a.required("source"))));
    });
    return 0;
});

TOVRIN_DEV_COMMAND("work summary", "Queue summary: --db --capability", kNoFlags, [](Arguments& a) {
    Opened db(a.required("db"));
    const auto summary = db.work.intelligenceQueueSummary(a.required("capability"));
    printJson({{"itemCount", summary.itemCount}, {"directoryPaths", summary.directoryPaths}});
    return 0;
});

// Placeholders for the pipeline commands: --placeholder PATH (repeatable).
IntelligencePlaceholderTest placeholderOption(Arguments& a) {
    // The set is captured by value because the returned test outlives this function. Paths are
    // compared as exact strings without normalising, so "/a/./b" does not match a --placeholder of
    // "/a/b".
    const auto paths = setOption(a, "placeholder");
    return [paths](const std::filesystem::path& p) { return paths.contains(p.string()); };
}

// Shared by both pipeline commands. Here --capability names a script file, and the capability ID
// comes from its descriptor. The options read before the try block fail the command outright; an
// exception caught inside it becomes an "error" field, so the row and the recorded calls are still
// printed, with exit code 1.
int pipelineCommand(Arguments& a, bool running) {
    Opened db(a.required("db"));
    // Held here as well as in the factory, so that the recorded calls can be read once the
    // pipeline has finished.
    auto capability = std::make_shared<ScriptedCapability>(readJsonFile(a.required("capability")));
    // Read once and captured by value below, so the pipeline's clock stands still and its
    // timestamps agree even without --now.
    const SystemTime now = workTimeOption(a);
    IntelligencePipeline pipeline(db.store, IntelligenceCapabilityFactory({capability}), [now] { return now; },
                                  placeholderOption(a));
    const auto media = enumOption(a, "media", kIntelligenceMediaTypeNames);
    const std::string id = capability->descriptor().capabilityID;
    Json out = Json::object();
    int code = 0;
    try {
        if (running) {
            // As in workArgument(), a --work file wins over the stored row, but the lookup uses
            // the ID from the script, since --capability holds a file name here.
            std::optional<LibraryIntelligenceWork> item;
            if (auto file = a.value("work"))
                item = decodeIntelligenceWork(readJsonFile(*file));
            else
                item = db.work.intelligenceWork(a.required("asset"), id);
            if (!item) throw CommandError("no work item for that asset and capability");
            out["row"] = encodeIntelligenceWork(pipeline.run(*item, media, a.required("url")));
        } else {
            out["row"] = encodeIntelligenceWork(pipeline.enqueue(
                id, a.required("asset"), a.required("revision"), media,
                enumOption(a, "priority", kLibraryIntelligencePriorityNames),
                enumOption(a, "scale", kLibraryIntelligenceWorkScaleNames), a.has("ignoring-retry-limit")));
        }
    } catch (const std::exception& error) {
        out["error"] = error.what();
        code = 1;
    }
    // True after a failure: an assignment evaluates its right side first, so when run() or
    // enqueue() throws, out["row"] has not yet been created. The row is then read from the store
    // to show the state the failure left behind, or null if there is none.
    if (!out.contains("row")) {
        const auto row = db.work.intelligenceWork(a.value("asset").value_or(""), id);
        out["row"] = row ? encodeIntelligenceWork(*row) : Json(nullptr);
    }
    out["calls"] = capability->calls();
    printJson(out);
    return code;
}

TOVRIN_DEV_COMMAND("pipeline enqueue",
                   "Enqueue through a scripted capability: --db --capability FILE --asset --revision --media"
                   " --priority --scale [--ignoring-retry-limit]",
                   {"ignoring-retry-limit"}, [](Arguments& a) { return pipelineCommand(a, false); });

// --url is read in this mode only, while --revision, --priority and --scale belong to enqueueing
// and are not read.
TOVRIN_DEV_COMMAND("pipeline run",
                   "Run a started item through a scripted capability: --db --capability FILE --asset --media --url"
                   " [--placeholder PATH]",
                   kNoFlags, [](Arguments& a) { return pipelineCommand(a, true); });

}  // namespace
