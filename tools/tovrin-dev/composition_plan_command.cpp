// Merge planning, destinations and origin records from outside.
//
//   tovrin-dev composition plan [--ranges FILE] [--still PATH ...] [--whole PATH:DURATION ...]
//       [--order PATH,...] [--query TEXT] [--force-ask] [--options JSON] [--intent I]
//     {"inputs", "intent", "title", "combinedOutputName", "composition"}: FILE holds
//     [{"mediaURL", "ranges": [{"start", "end"}]}]; the intent is classified unless given;
//     options are {"mode", "paddingSeconds", "writesSidecar", "stripsIdentifyingMetadata"}.
//   tovrin-dev composition plan FILE --intent I
//     {"intent", "title", "combinedOutputName"} of the stored composition (after edits).
//   tovrin-dev composition destination FILE [--app-rules JSON] [--folder-rules JSON | --no-store]
//     {"destination", "resolution": {"folder", "note"?} | "ask", "ruleStoreRead", "ruleStoreReads"}
//     against the real folders; app rules are {"mergedClip": {"mode", "folderPath"?}, ...};
//     folder rules are the store's rows {"/folder": [{"outputType", "mode", "destinationPath"?}]};
//     --no-store leaves the service without a store.
//   tovrin-dev composition origin FILE [--transcripts JSON]
//     the origin record of the composition under its schedule; transcripts are
//     {"<source URL as stored>": "<sidecar file>"}.
// FILE holds the composition test form of "composition build". A composition
// that cannot be placed or recorded exits 1 with its case and message.
#include "command_registry.h"
#include "composition_arguments.h"
#include "core_application.h"

#include "Tovrin/composition/composition_test_form.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/composition/sidecarwindow/composition_origin_builder.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <QEventLoop>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Composition = MediaComposition;

// Turns a syntax error into a command error that names the option. It checks syntax only, so each
// caller still has to check the shape of the value it gets back.
Json parseJsonOption(const std::string& text, const std::string& what) {
    try {
        return json::parse(text);
    } catch (const json::DecodingError& e) {
        throw CommandError(what + " is not JSON: " + e.what());
    }
}

// PATH:DURATION, the path possibly holding colons.
SupercutWindow parseWholeFile(const std::string& text) {
    // Searching from the end keeps colons inside the path: "/clips/a:b.mov:12.5" gives the path
    // "/clips/a:b.mov" and the duration 12.5. A colon in first place would leave an empty path and
    // is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw CommandError("a whole file is PATH:DURATION: " + text);
    // A whole file becomes a window from 0 to its duration, so the duration doubles as the end of
    // the range.
    return {text.substr(0, colon), {0, parseDouble(text.substr(colon + 1), "DURATION")}};
}

// Both forms of the plan command go through here, so a stored composition and a fresh selection
// report the same three keys. The review is asked at the moment of the call, so any change to it
// has to be made beforehand.
Json reviewTexts(const PendingMergeReview& review) {
    return {{"intent", json::enumRaw(review.intent(), kSupercutIntentNames)},
            {"title", review.title()},
            {"combinedOutputName", optionalText(review.combinedOutputName())}};
}

int planStored(Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("composition plan takes one FILE, or inputs");
    // The intent is required here because this form has no inputs from which it could be
    // classified.
    const auto intent = parseEnum(a.required("intent"), kSupercutIntentNames, "intent");
    // The review starts with no inputs, default options, no query and no forced ask, and serves as
    // a holder for the stored composition. The composition must be put in before reviewTexts runs,
    // or the texts would be asked of a review built from nothing.
    PendingMergeReview review({}, {}, std::nullopt, false, intent);
    review.composition = readComposition(a.positional()[0]);
    printJson(reviewTexts(review));
    return 0;
}

// Gathers the clip ranges, whole files, order and options first, then merges them into one list of
// inputs. Intent, review and the printed inputs all come from that one list, so they cannot
// disagree about what was selected.
int planInputs(Arguments& a) {
    std::vector<SourceClipRanges> ranges;
    if (const auto file = a.value("ranges")) {
        const Json list = readJsonFile(*file);
        if (!list.is_array()) throw CommandError(*file + " is not a JSON list of clip ranges");
        try {
            for (const auto& item : list) ranges.push_back(sourceClipRangesFromTestJson(item));
        } catch (const json::DecodingError& e) {
            throw CommandError(*file + " holds clip ranges that cannot be read: " + e.what());
        }
    }
    std::vector<SupercutWindow> wholeFiles;
    for (const auto& text : a.values("whole")) wholeFiles.push_back(parseWholeFile(text));
    std::vector<std::string> order;
    // The option may be repeated and each value may hold several paths; the parts are joined in
    // the order given and empty ones dropped. "--order a,,b --order c" gives a, b, c.
    for (const auto& text : a.values("order"))
        for (auto& path : splitCommas(text))
            if (!path.empty()) order.push_back(std::move(path));
    ClipExportOptions options;
    if (const auto text = a.value("options")) {
        // Two kinds of failure are told apart here. Text that is not JSON already leaves
        // parseJsonOption as a CommandError and passes this catch, which handles valid JSON that
        // does not describe export options.
        try {
            options = clipExportOptionsFromTestJson(parseJsonOption(*text, "--options"));
        } catch (const json::DecodingError& e) {
            throw CommandError(std::string("--options cannot be read: ") + e.what());
        }
    }

    const auto inputs = mergeSelectionInputs(ranges, a.values("still"), order, wholeFiles);
    // Classification looks at the merged inputs, so it has to follow mergeSelectionInputs. A given
    // intent replaces it entirely.
    const auto intent = a.value("intent") ? parseEnum(*a.value("intent"), kSupercutIntentNames, "intent")
                                          : classifySupercutIntent(inputs);
    const PendingMergeReview review(inputs, options, a.value("query"), a.has("force-ask"), intent);
    Json out = reviewTexts(review);
    out["inputs"] = Json::array();
    for (const auto& input : inputs) out["inputs"].push_back(compositionInputTestJson(input));
    out["composition"] = compositionTestJson(review.composition);
    printJson(out);
    return 0;
}

// Output types that the object does not mention get no entry in the result. Within a rule the mode
// must be present, while the folder path may be left out.
OutputRules appRulesFrom(const Json& value) {
    if (!value.is_object()) throw CommandError("--app-rules is an object keyed by output type");
    OutputRules rules;
    for (const auto& [typeName, rule] : value.items()) {
        const auto type = parseEnum(typeName, kOutputTypeNames, "output type");
        try {
            rules[type] = {json::decodeEnum(json::require(rule, "mode"), kOutputRuleModeNames),
                           json::optionalString(rule, "folderPath")};
        } catch (const json::DecodingError& e) {
            throw CommandError("--app-rules has a rule for " + typeName + " that cannot be read: " + e.what());
        }
    }
    return rules;
}

// The per-folder rows given on the command line, remembering every folder asked for.
class RecordingRuleStore final : public OutputRuleStoring {
public:
    // All rows are read and checked up front, so a malformed row ends the command before any
    // lookup starts. Output type and mode are kept as plain strings and are not matched against
    // the known names here; the service receives them as given.
    explicit RecordingRuleStore(const Json& value) {
        if (!value.is_object()) throw CommandError("--folder-rules is an object keyed by folder path");
        for (const auto& [folder, rows] : value.items()) {
            if (!rows.is_array()) throw CommandError("--folder-rules holds rows that are not a list for " + folder);
            try {
                for (const auto& row : rows)
                    m_rows[folder].push_back({json::requireString(row, "outputType"), json::requireString(row, "mode"),
                                              json::optionalString(row, "destinationPath")});
            } catch (const json::DecodingError& e) {
                throw CommandError("--folder-rules has a row for " + folder + " that cannot be read: " + e.what());
            }
        }
    }

    // The three writing methods do nothing, so the rows stay as the command line gave them for the
    // whole run.
    void saveOutputRule(const std::string&, const std::string&, const std::string&,
                        const std::optional<std::string>&) override {}
    void deleteOutputRule(const std::string&, const std::string&) override {}
    void deleteOutputRules(const std::string&) override {}
    // The folder is noted before the lookup, so a folder without rows is recorded as well, and one
    // asked for twice appears twice. The lookup compares the exact text: "/a" and "/a/" are
    // different folders.
    std::vector<OutputRuleRow> outputRules(const std::string& directoryPath) const override {
        std::lock_guard lock(m_mutex);
        m_reads.push_back(directoryPath);
        const auto it = m_rows.find(directoryPath);
        return it == m_rows.end() ? std::vector<OutputRuleRow>{} : it->second;
    }

    std::vector<std::string> reads() const {
        // The list is copied while the lock is held, so the caller gets a snapshot that a lookup
        // on another thread cannot change.
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    // Filled in the constructor and only read afterwards, which is why it needs no lock of its
    // own. A folder given with an empty list gets no entry, and a lookup answers the same empty
    // list either way.
    std::map<std::string, std::vector<OutputRuleRow>> m_rows;
    // Mutable because outputRules is const in the interface yet has to lock and record.
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_reads;  // guarded by m_mutex
};

Json resolutionJson(const OutputDestination& destination) {
    // The result has two shapes: the bare string "ask", or an object with the folder and possibly
    // a note. Readers of the output have to test for the string first.
    if (destination.kind == OutputDestination::Kind::ask) return "ask";
    Json j = {{"folder", destination.folderPath}};
    json::setOptional(j, "note", destination.note);
    return j;
}

// A positional FILE selects the stored form and its absence the inputs form. The stored form reads
// nothing but FILE and --intent.
TOVRIN_DEV_COMMAND("composition plan",
                   "Plan a merge review of --ranges FILE, --still PATH, --whole PATH:DURATION [--order PATH,...] "
                   "[--query TEXT] [--force-ask] [--options JSON] [--intent I]; or the title and default name of the "
                   "composition in FILE --intent I",
                   {"force-ask"}, [](Arguments& a) { return a.positional().empty() ? planInputs(a) : planStored(a); });

TOVRIN_DEV_COMMAND("composition destination",
                   "Compute and resolve where the output of the composition in FILE goes [--app-rules JSON] "
                   "[--folder-rules JSON | --no-store]",
                   {"no-store"}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition destination takes one FILE");
                       if (a.has("no-store") && a.has("folder-rules"))
                           throw CommandError("give --folder-rules or --no-store, not both");
                       const auto composition = readComposition(a.positional()[0]);
                       std::shared_ptr<RecordingRuleStore> store;
                       // Without either option the store is built from "{}": it has no rows but
                       // still records which folders were asked for. With --no-store the pointer
                       // stays null, and the service's provider hands out that null.
                       if (!a.has("no-store"))
                           store = std::make_shared<RecordingRuleStore>(
                               parseJsonOption(a.value("folder-rules").value_or("{}"), "--folder-rules"));

                       // The application object has to exist before the QEventLoop below runs. The
                       // launcher is declared before the service that uses it, so it is also
                       // destroyed after it.
                       ensureCoreApplication();
                       TaskLauncher launcher(2);
                       // The lambda holds its own shared pointer, so every call hands out the same
                       // store, and the reads made by the service show up in the one queried at
                       // the end.
                       OutputDestinationService service(launcher, [store]() -> std::shared_ptr<OutputRuleStoring> { return store; });
                       // The app rules have to be set before compositionDestination is called, so
                       // that the request starts with them in place.
                       if (const auto rules = a.value("app-rules"))
                           service.setAppRules(appRulesFrom(parseJsonOption(*rules, "--app-rules")));

                       // The callbacks fill these in, and the loop ends with either failure set,
                       // or both destination and resolution set. The code after the loop relies on
                       // this when it dereferences the last two without a test.
                       std::optional<OutputDestinationFailure> failure;
                       std::optional<CompositionDestination> destination;
                       std::optional<OutputDestination> resolution;
                       QEventLoop loop;
                       // The work runs in two steps: compute the destination, then resolve it to a
                       // folder. The loop is left from the failure branch or from the inner
                       // callback, never between the steps. The callbacks must arrive while the
                       // loop runs, because quit() has no effect on a loop that has not started.
                       service.compositionDestination(composition, [&](OutputDestinationResult<CompositionDestination> result) {
                           if (auto* f = std::get_if<OutputDestinationFailure>(&result)) {
                               failure = std::move(*f);
                               loop.quit();
                               return;
                           }
                           // The destination is stored outside the callback before it is resolved,
                           // because resolving needs it now and the printed result needs it after
                           // the loop.
                           destination = std::get<CompositionDestination>(std::move(result));
                           service.resolveCompositionDestination(*destination, [&](const OutputDestination& where) {
                               resolution = where;
                               loop.quit();
                           });
                       });
                       loop.exec();

                       if (failure) {
                           // The name starts as the general case and is replaced when the reason
                           // is a validation error or an OutputDestinationError. Other reasons
                           // keep "storeFailure".
                           std::string name = "storeFailure";
                           if (const auto* error = std::get_if<Composition::ValidationError>(&failure->reason))
                               name = json::enumRaw(*error, kCompositionValidationErrorNames);
                           else if (std::holds_alternative<OutputDestinationError>(failure->reason))
                               name = "storeUnavailable";
                           throw CommandError(name + ": " + failure->message());
                       }
                       // Read after the loop has ended, so the lookups behind the printed
                       // resolution are included. A null store gives an empty list, and
                       // ruleStoreRead is then false.
                       const auto reads = store ? store->reads() : std::vector<std::string>{};
                       printJson({{"destination", compositionDestinationTestJson(*destination)},
                                  {"resolution", resolutionJson(*resolution)},
                                  {"ruleStoreRead", !reads.empty()},
                                  {"ruleStoreReads", reads}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("composition origin",
                   "The origin record of the composition in FILE under its schedule [--transcripts JSON: source URL "
                   "to sidecar file]",
                   {}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition origin takes one FILE");
                       const auto composition = readComposition(a.positional()[0]);
                       // Keyed by the source URL exactly as written in the option, so a key has to
                       // match the text stored in the composition.
                       std::map<std::string, TranscriptDocument> transcripts;
                       if (const auto text = a.value("transcripts")) {
                           const Json files = parseJsonOption(*text, "--transcripts");
                           if (!files.is_object()) throw CommandError("--transcripts is an object keyed by source URL");
                           for (const auto& [source, sidecar] : files.items()) {
                               if (!sidecar.is_string())
                                   throw CommandError("--transcripts names no sidecar file for " + source);
                               // The first sidecar that cannot be loaded ends the command, so no
                               // record is built from only some of the named transcripts.
                               auto loaded = TranscriptSidecar::loadFile(sidecar.get<std::string>());
                               if (!loaded) throw CommandError(loaded.failure().description());
                               transcripts.emplace(source, std::move(loaded.value()));
                           }
                       }
                       // The record is built from a composition together with its schedule, so a
                       // refused schedule ends the command first. The variant stays in scope
                       // because the builder is handed the schedule inside it.
                       auto scheduled = composition.schedule();
                       if (auto* refusal = std::get_if<Composition::ScheduleFailure>(&scheduled)) refuse(*refusal);
                       const auto origin = buildCompositionOrigin(composition, std::get<Composition::Schedule>(scheduled),
                                                                  transcripts);
                       // Building can still fail after scheduling has succeeded; that failure is a
                       // ValidationError and is reported with its own case name and message.
                       if (const auto* error = std::get_if<Composition::ValidationError>(&origin))
                           throw CommandError(std::string(json::enumRaw(*error, kCompositionValidationErrorNames)) + ": " +
                                              Composition::message(*error));
                       printJson(std::get<CompositionOrigin>(origin).toJson());
                       return 0;
                   });

}  // namespace
