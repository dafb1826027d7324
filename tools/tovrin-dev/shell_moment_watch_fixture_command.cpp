// The automation mode's Moment Watch fixture as the composition root builds it:
//
//   shell momentwatch-fixture --kind KIND --root DIR
//
// prints the kind's parameters, the stored record, the definition, the Moments
// the controller loaded (file, interval, segment index, summary), the summary,
// what a next page adds, and the outcome of each mutation of the bindings
// ("ok" or the error's case, the failing save after its 3 s wait). A kind
// that is no fixture prints that the store-backed controller stays (exit 0);
// an error building the fixture exits 1.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/shell/moment_watch_fixture.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QElapsedTimer>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Takes one Moment Watch fixture through build, first load and next page, then calls its bound
// operations directly, and prints what each stage gave. The controller does the loading and
// paging, and its live state supplies the Moments and the summary. The mutations go to the
// controller's operations object, each through mutationOutcome, which times the answer and has
// outcomeName turn the error into text. A refused mutation is therefore a printed result, while a
// missing answer ends the command with an error.
std::string outcomeName(const std::exception_ptr& error) {
    if (!error) return "ok";
    try {
        // The exception is thrown again only to sort it by type. The two named types stand before
        // std::exception, so they keep their short names even if they derive from it.
        std::rethrow_exception(error);
    } catch (const MomentWatchControllerError&) {
        return "mutationUnavailable";
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& other) {
        return other.what();
    }
}

// Calls one bound mutation and waits for its answer.
template <typename T>
Json mutationOutcome(const std::function<void(MomentWatchReply<T>)>& call) {
    // Two levels: an empty optional means no answer yet, a null pointer inside it means success,
    // and any other pointer is the error.
    std::optional<std::exception_ptr> answer;
    QElapsedTimer clock;
    // Started before the call, so a wait inside the call counts too. The integer division below
    // cuts to tenths: 3047 ms gives 30 and prints as 3.0 seconds.
    clock.start();
    call(MomentWatchReply<T>([&answer](typename MomentWatchReply<T>::Outcome outcome) {
        // Index 1 of the outcome holds the error; a value at index 0 is dropped, since only
        // success is reported.
        answer = outcome.index() == 1 ? std::get<1>(outcome) : nullptr;
    }));
    if (!awaitCondition([&] { return answer.has_value(); })) throw CommandError("a mutation did not answer");
    // Whole tenths: the failing save's wait is what matters, not the jitter.
    return {{"outcome", outcomeName(*answer)}, {"seconds", static_cast<double>(clock.elapsed() / 100) / 10}};
}

Json momentJson(const MomentMatch& moment) {
    // The Moment must have at least one evidence. Segment index and summary come from the first,
    // and evidenceCount tells how many there are.
    const MomentEvidence& evidence = moment.evidence.front();
    return {{"file", moment.mediaPath},
            {"directory", moment.directoryPath},
            {"interval", encodeMomentInterval(moment.interval)},
            {"evidenceCount", moment.evidence.size()},
            {"segmentIndex", evidence.segmentIndex},
            {"summary", evidence.summary}};
}

int momentWatchFixtureCommand(Arguments& a) {
    ensureCoreApplication();
    const std::string name = a.required("kind");
    // An empty root stays empty: the builder refuses it.
    std::filesystem::path root = a.required("root");
    if (!root.empty()) root = std::filesystem::absolute(root);
    const auto kind = momentWatchFixtureKind(name);
    if (!kind) {
        printJson({{"kind", name}, {"fixture", false}, {"controller", "store"}});
        return 0;
    }
    std::shared_ptr<MomentWatchController> controller;
    try {
        controller = makeMomentWatchFixtureController(root, kind->momentsPerFile, kind->failsSaves, kind->momentLength);
    } catch (const std::exception& error) {
        throw CommandError(std::string("the fixture could not be built: ") + error.what());
    }

    bool loaded = false;
    controller->load([&loaded] { loaded = true; });
    if (!awaitCondition([&] { return loaded; })) throw CommandError("the fixture's watch did not load");
    const Uuid& id = momentWatchFixtureID();
    const MomentWatchLiveState* live = controller->state(id);
    if (!live) throw CommandError("the fixture's watch is not loaded");
    Json moments = Json::array();
    for (const MomentMatch& moment : live->matches) moments.push_back(momentJson(moment));
    Json summary = nullptr;
    if (live->summary)
        summary = {{"rawSegmentCount", live->summary->rawSegmentCount},
                   {"momentCount", live->summary->momentCount},
                   {"fileCount", live->summary->fileCount}};
    // Counted before paging, so that nextPageAdded is the growth alone: 50 Moments before and 80
    // after print as 30.
    const std::size_t firstPage = live->matches.size();
    bool paged = false;
    controller->loadNextPage(id, [&paged] { paged = true; });
    if (!awaitCondition([&] { return paged; })) throw CommandError("the next page did not load");
    // Asked for again, so that the code does not rely on the earlier pointer after paging has
    // changed the state.
    live = controller->state(id);
    // A copy, so the operations below do not depend on the live state.
    const MomentWatchDefinition definition = live->definition;

    MomentWatchBoundOperations& ops = controller->operations();
    const std::string storageID = id.lowercase();
    // Read straight after the call with no wait, so the reply has to come inside loadRecords. An
    // error, no reply yet and a count other than one all end in the same message.
    std::optional<MomentWatchBoundOperations::Records> records;
    ops.loadRecords({}, MomentWatchReply<MomentWatchBoundOperations::Records>([&records](auto outcome) {
        if (outcome.index() == 0) records = std::get<0>(outcome);
    }));
    if (!records || records->size() != 1) throw CommandError("the fixture holds no single record");
    const MomentWatchStoredRecord& record = records->front();
    // A page after any cursor, as the engine would be asked for it.
    std::optional<std::size_t> laterPage;
    // Also read without a wait, but an error here is not fatal: laterPageMoments prints as null.
    ops.evaluatePage(definition, ops.enabledDirectoryPaths(), MomentPageRequest{50, MomentPageCursor{"/", "/"}}, {},
                     MomentWatchReply<MomentPage>([&laterPage](auto outcome) {
                         if (outcome.index() == 0) laterPage = std::get<0>(outcome).matches.size();
                     }));
    // A braced list is evaluated from left to right and each entry waits for its answer, so the
    // mutations run one at a time in this order. The calls after delete still name the same watch.
    Json mutations{
        {"update", mutationOutcome<std::monostate>([&](MomentWatchDone r) { ops.updateDefinition(definition, r); })},
        {"create", mutationOutcome<std::monostate>([&](MomentWatchDone r) { ops.createDefinition(definition, r); })},
        {"rename", mutationOutcome<std::monostate>([&](MomentWatchDone r) { ops.renameDefinition(id, "Renamed", r); })},
        {"duplicate", mutationOutcome<MomentWatchDefinition>(
                          [&](MomentWatchReply<MomentWatchDefinition> r) { ops.duplicateDefinition(id, r); })},
        {"delete", mutationOutcome<std::monostate>([&](MomentWatchDone r) { ops.deleteDefinition(id, r); })},
        {"deleteStoredRecord",
         mutationOutcome<std::monostate>([&](MomentWatchDone r) { ops.deleteStoredRecord(storageID, r); })},
        {"reorder", mutationOutcome<std::monostate>([&](MomentWatchDone r) { ops.reorderDefinitions({storageID}, r); })}};

    printJson({{"kind", name},
               {"fixture", true},
               {"parameters",
                {{"momentsPerFile", kind->momentsPerFile},
                 {"momentLength", kind->momentLength},
                 {"failsSaves", kind->failsSaves}}},
               {"record", {{"id", record.id}, {"sidebarOrder", record.sidebarOrder}, {"valid", record.definition.isValid()}}},
               {"definition", encodeMomentWatchDefinition(definition)},
               {"enabledDirectoryPaths", ops.enabledDirectoryPaths()},
               {"debounceSeconds", std::chrono::duration<double>(ops.debounceDuration).count()},
               {"moments", moments},
               {"summary", summary},
               {"nextPageAdded", live->matches.size() - firstPage},
               {"laterPageMoments", laterPage ? Json(*laterPage) : Json(nullptr)},
               {"nextCursor", live->nextCursor ? Json(true) : Json(nullptr)},
               {"mutations", mutations}});
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("shell momentwatch-fixture",
                   "The automation Moment Watch fixture of --kind KIND over --root DIR: its record, Moments, summary "
                   "and the outcome of each mutation (a kind that is no fixture leaves the store-backed controller)",
                   {}, momentWatchFixtureCommand);
