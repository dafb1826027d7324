// Folder loading and the viewport memory as operations of `appstate run`
// scripts. Each folder operation's result describes the browser after it:
// the outcome, currentFolder, the listed names (and the first-observation
// dates patched in so far), the selection triple, the
// failure and message, the loading flag, browserItemsRevision, the journal
// entries the step added and the two location keys.
//
//   {"call": "holdListing"}
//   {"call": "loadFolder", "arguments": {"url": "/tmp/t/A"}}        // waits at its listing
//   {"call": "loadFolder", "arguments": {"url": "/tmp/t/B"}}
//   {"call": "releaseListing"}                                       // A superseded, B loaded
#include "app_state_script.h"
#include "command_registry.h"
#include "script_listings.h"

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/stored_preference.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <algorithm>
#include <filesystem>

namespace tovrin::dev {
namespace folder_loading_operations {

using URL = std::filesystem::path;

// The report only reads this key. The name is spelled out here, so it has to stay identical to the
// one the value is stored under.
const char* const kUnavailableRestorationPathKey = "preferences.unavailableRestorationPath.v1";

// The path is taken as written, with no check that it exists. A missing key, a non-string value
// and arguments that are not an object all end in the same error. Malformed arguments throw with
// the code 2 throughout these operations, while a step that fails as it runs throws without one.
URL urlArgument(const Json& arguments, const char* key = "url") {
    if (!arguments.is_object() || !arguments.contains(key) || !arguments.at(key).is_string())
        throw CommandError(std::string("the operation needs \"") + key + "\": a path", 2);
    return URL(arguments.at(key).get<std::string>());
}

// An absent flag counts as false, but an explicit null is rejected, unlike in optionalURL. The
// function does not check that the arguments are an object; loadFolder calls urlArgument first,
// which does.
bool flagArgument(const Json& arguments, const char* key) {
    if (!arguments.contains(key)) return false;
    if (!arguments.at(key).is_boolean()) throw CommandError(std::string("\"") + key + "\" is true or false", 2);
    return arguments.at(key).get<bool>();
}

// A path or null for the optional arguments.
std::optional<URL> optionalURL(const Json& arguments, const char* key) {
    // Absent and null both give nullopt, so the caller cannot tell them apart.
    if (!arguments.contains(key) || arguments.at(key).is_null()) return std::nullopt;
    if (!arguments.at(key).is_string()) throw CommandError(std::string("\"") + key + "\" is a path or null", 2);
    return URL(arguments.at(key).get<std::string>());
}

// The match is exact, so "Grid" does not find grid. A missing mode reads as null, skips the loop
// and ends in the same error as an unknown name.
BrowserMode modeArgument(const Json& arguments) {
    const Json mode = arguments.value("mode", Json());
    if (mode.is_string())
        for (BrowserMode candidate : allCases<BrowserMode>())
            if (mode.get<std::string>() == rawValue(candidate)) return candidate;
    throw CommandError("\"mode\" is table, grid or gallery", 2);
}

// Gives write access to the run's listing catalogue, which a run may lack. loadFolder calls this
// even when nothing is held, so it needs such a catalogue as much as holdListing and
// releaseListing do.
ScriptListings& listings(const AppStateScript& s) {
    if (!s.listings) throw CommandError("this run's catalogue cannot hold listings");
    return *s.listings;
}

Json optionalPath(const std::optional<URL>& url) { return url ? Json(url->string()) : Json(); }

// No remembered state gives a bare null. A state that exists keeps all five keys, with null for an
// unset item or offset, so a script can tell "nothing remembered" from "remembered without a
// selection".
Json viewportJson(const std::optional<BrowserViewportState>& state) {
    if (!state) return Json();
    return {{"folderID", state->folderID.string()},
            {"browserMode", rawValue(state->browserMode)},
            {"selectedItemID", optionalPath(state->selectedItemID)},
            {"leadingItemID", optionalPath(state->leadingItemID)},
            {"contentOffset", state->contentOffset ? Json(*state->contentOffset) : Json()}};
}

// Reads a property through the script's property table, so the report encodes it the way the table
// does. The name has to be in that table, because the lookup result is dereferenced directly.
Json property(const AppState& state, const char* name) { return appStateProperty(name)->read(state); }

// Marks where a step's journal entries begin. Call it before the step does its work and pass the
// result to browserReport, which drains and takes its snapshot the same way at the other end.
std::size_t journalCount(AppState& state) {
    DiagnosticJournal& journal = state.diagnosticJournal();
    journal.drain();
    return journal.snapshot(std::chrono::system_clock::now()).events.size();
}

// The browser after a folder operation, with the journal entries from `journalBefore` on.
Json browserReport(AppState& state, std::size_t journalBefore, Json outcome) {
    Json names = Json::array();
    Json firstObserved = Json::object();
    // An item without a first observation is left out of firstObservedAt rather than given a null.
    // The dates are keyed by display name, so among items with equal names the last one listed
    // supplies the date.
    for (const FileItem& item : state.browserListing().folderSnapshot().items) {
        names.push_back(item.displayName);
        if (item.firstObservedAt) firstObserved[item.displayName] = formatDatetimeText(*item.firstObservedAt);
    }
    Json selected = Json::array();
    for (const URL& id : state.browserSelection().selectedItemIDs()) selected.push_back(id.string());
    DiagnosticJournal& journal = state.diagnosticJournal();
    journal.drain();
    const auto events = journal.snapshot(std::chrono::system_clock::now()).events;
    Json added = Json::array();
    // Relies on new entries coming last in the snapshot. With journalBefore at 5 and 8 events now,
    // entries 5, 6 and 7 are reported; if the snapshot holds only 3, the start is clamped to 3 and
    // the list stays empty.
    for (std::size_t i = std::min(journalBefore, events.size()); i < events.size(); ++i)
        added.push_back({{"code", rawValue(events[i].code)}, {"operation", rawValue(events[i].operation)}});
    QSettings& defaults = state.defaults();
    // A key that is not stored is reported as null, so both location keys are present in each
    // report.
    const auto key = [&](const char* name) {
        const auto value = storedString(defaults, name);
        return value ? Json(*value) : Json();
    };
    return {{"outcome", std::move(outcome)},
            {"currentFolder", state.locationsDestination().currentFolder().string()},
            {"items", std::move(names)},
            {"firstObservedAt", std::move(firstObserved)},
            {"selectedItemIDs", std::move(selected)},
            {"selectedItemID", optionalPath(state.browserSelection().selectedItemID())},
            {"browserSelectionAnchorID", optionalPath(state.browserSelection().browserSelectionAnchorID())},
            {"folderLoadFailure", property(state, "folderLoadFailure")},
            {"lastErrorMessage", property(state, "lastErrorMessage")},
            {"isLoadingFolder", state.browserListing().isLoadingFolder()},
            {"browserItemsRevision", state.browserListing().browserItemsRevision()},
            {"journal", std::move(added)},
            {"keys",
             {{kCurrentFolderPathKey, key(kCurrentFolderPathKey)},
              {kUnavailableRestorationPathKey, key(kUnavailableRestorationPathKey)}}}};
}

// Call this only once the future has finished, since result() would otherwise block. A cancelled
// future has no result to read, so it is tested first and becomes null.
Json outcomeJson(const QFuture<FolderLoadOutcome>& future) {
    return future.isCanceled() ? Json() : Json(rawValue(future.result()));
}

// Null stands for two outcomes here: a load still waiting at its held listing, and one whose
// future was cancelled. The first kind is also remembered in pendingLoads, and releaseListing
// gives its final outcome.
TOVRIN_APPSTATE_OPERATION(
    "loadFolder",
    "{\"url\": PATH, \"restoresSelection\", \"keepsUnavailableRestoration\", \"defersUnavailable\", "
    "\"externalItems\": [PATH...]}: one folder load, its outcome and the browser after it; while listings are held "
    "the load waits at its listing (outcome null) until releaseListing",
    [](AppStateScript& s, const Json& arguments) {
        const URL url = urlArgument(arguments);
        // The flags are filled in by position, so their order has to follow the fields of
        // FolderLoadOptions.
        const FolderLoadOptions options{flagArgument(arguments, "restoresSelection"),
                                        flagArgument(arguments, "keepsUnavailableRestoration"),
                                        flagArgument(arguments, "defersUnavailable")};
        std::vector<URL> external;
        const Json items = arguments.value("externalItems", Json::array());
        // Looping over a JSON string would visit the string itself once, so without this test a
        // lone path would pass as a list. An explicit null is refused here too; only a missing key
        // means no external items.
        if (!items.is_array()) throw CommandError("\"externalItems\" is a list of paths", 2);
        for (const Json& item : items) {
            if (!item.is_string()) throw CommandError("\"externalItems\" is a list of paths", 2);
            external.emplace_back(item.get<std::string>());
        }
        // Both counts are taken before the load starts. Taken later, they could already include
        // this load's own journal entries or its held listing, and the wait below would then miss
        // its arrival.
        const std::size_t journalBefore = journalCount(s.state);
        ScriptListings& catalog = listings(s);
        const std::size_t heldBefore = catalog.heldCount();
        QFuture<FolderLoadOutcome> load = s.state.browserListing().loadFolder(url, options, std::move(external));
        // Held: wait until the load reaches the catalogue (or ends before it, as a package does).
        const bool holding = catalog.isHolding();
        // The held count is compared with its earlier value because other loads may be waiting
        // already. With one held before, this load's arrival makes it two and ends the wait. When
        // nothing is held, only the finished future does.
        const bool waited = s.waitUntil(
            [&] { return load.isFinished() || (holding && catalog.heldCount() > heldBefore); });
        if (!waited) throw CommandError("the load did not finish");
        // Only a held load can be unfinished at this point. Its future is kept with its path so
        // that releaseListing can wait for it, and the script moves on to its next step.
        if (!load.isFinished()) {
            catalog.pendingLoads.emplace_back(url, load);
            return browserReport(s.state, journalBefore, Json());
        }
        return browserReport(s.state, journalBefore, outcomeJson(load));
    });

TOVRIN_APPSTATE_OPERATION("holdListing", "The catalogue's listings wait until releaseListing",
                          [](AppStateScript& s, const Json&) {
                              // Answers null instead of a browser report, as nothing has been
                              // loaded yet. Later loadFolder steps see the hold through
                              // isHolding().
                              listings(s).hold();
                              return Json();
                          });

TOVRIN_APPSTATE_OPERATION(
    "releaseListing",
    "Answer the held listings in order and wait for the loads that waited; {\"loads\": [{\"url\", \"outcome\"}...]} "
    "and the browser after them",
    [](AppStateScript& s, const Json&) {
        // Counted before the release, so the journal entries of all the released loads fall into
        // this one step.
        const std::size_t journalBefore = journalCount(s.state);
        ScriptListings& catalog = listings(s);
        // The release has to precede the wait, because the pending loads are stopped at these very
        // listings.
        catalog.release();
        // Emptying the list first means each load is reported by one release only, even if the
        // wait below fails and throws.
        auto pending = std::exchange(catalog.pendingLoads, {});
        // With no pending loads all_of is true at once, and the step answers with an empty "loads"
        // list.
        if (!s.waitUntil([&] {
                return std::all_of(pending.begin(), pending.end(), [](const auto& load) { return load.second.isFinished(); });
            }))
            throw CommandError("the released loads did not finish");
        Json loads = Json::array();
        // Loads are listed in the order they were started: A held first and B second give A's
        // outcome, then B's, whichever finished first.
        for (const auto& [url, load] : pending) loads.push_back({{"url", url.string()}, {"outcome", outcomeJson(load)}});
        Json report = browserReport(s.state, journalBefore, Json());
        // Each load carries its own outcome, so the single one from the shared report is dropped.
        report.erase("outcome");
        report["loads"] = std::move(loads);
        return report;
    });

TOVRIN_APPSTATE_OPERATION("cancelFolderLoad", "The loading overlay's Cancel; the browser after it",
                          [](AppStateScript& s, const Json&) {
                              // The report is taken right after the call, with no wait.
                              // pendingLoads is left alone, so a held load that was cancelled
                              // still shows up in the next releaseListing.
                              const std::size_t journalBefore = journalCount(s.state);
                              s.state.browser().cancelFolderLoad();
                              return browserReport(s.state, journalBefore, Json());
                          });

TOVRIN_APPSTATE_OPERATION("awaitFirstObservations",
                          "{\"count\": N}: wait until N listed items carry the library's first observation; the browser then",
                          [](AppStateScript& s, const Json& arguments) {
                              const Json count = arguments.value("count", Json(1));
                              // The parser stores whole numbers from zero up as unsigned, so -1
                              // and 2.5 are refused and the conversion to size_t below cannot
                              // wrap.
                              if (!count.is_number_unsigned()) throw CommandError("\"count\" is a number of items", 2);
                              // Fetches the snapshot anew on each call, since the dates are
                              // patched into the listing while the step waits.
                              const auto observed = [&] {
                                  const auto& items = s.state.browserListing().folderSnapshot().items;
                                  return std::size_t(std::count_if(items.begin(), items.end(), [](const FileItem& item) {
                                      return item.firstObservedAt.has_value();
                                  }));
                              };
                              const std::size_t journalBefore = journalCount(s.state);
                              // A count of 0 is met immediately. A count above the number of
                              // listed items cannot be met unless the listing grows, and the error
                              // then says how many items did get a date.
                              if (!s.waitUntil([&] { return observed() >= count.get<std::size_t>(); }))
                                  throw CommandError("only " + std::to_string(observed()) + " items carry a first observation");
                              return browserReport(s.state, journalBefore, Json());
                          });

TOVRIN_APPSTATE_OPERATION("classifyLocation", "{\"url\": PATH}: what is there", [](AppStateScript& s, const Json& arguments) {
    QFuture<LocationKind> kind = s.state.browser().classifyLocation(urlArgument(arguments));
    // result() blocks on an unfinished future, so it is read only after this wait. The answer is
    // the kind alone, without a browser report.
    if (!s.waitUntil([&] { return kind.isFinished(); })) throw CommandError("the probe did not finish");
    return Json(rawValue(kind.result()));
});

// ---- The viewport memory: each answers the memory after it

Json memoryJson(const AppState& state) {
    // Folders keep the order in which the state hands them over, so a script can check how a step
    // reordered them.
    Json order = Json::array();
    for (const URL& folder : state.browser().viewportLRU()) order.push_back(folder.string());
    return {{"viewportLRU", std::move(order)},
            {"pendingBrowserRestore", viewportJson(state.browserPresentation().pendingBrowserRestore())}};
}

TOVRIN_APPSTATE_OPERATION(
    "recordBrowserViewport",
    "{\"leadingItemID\": PATH|null, \"contentOffset\": N|null}: a host's settled visible range of the current folder",
    [](AppStateScript& s, const Json& arguments) {
        // contains() is false for anything but an object, so without this test a list or a string
        // would pass as "no item, no offset" and be recorded.
        if (!arguments.is_object()) throw CommandError("the arguments are an object", 2);
        std::optional<double> offset;
        if (arguments.contains("contentOffset") && !arguments.at("contentOffset").is_null()) {
            if (!arguments.at("contentOffset").is_number()) throw CommandError("\"contentOffset\" is a number or null", 2);
            offset = arguments.at("contentOffset").get<double>();
        }
        // The offset has been checked above and optionalURL throws before the call is made, so
        // malformed arguments record nothing.
        s.state.browserPresentation().recordBrowserViewport(optionalURL(arguments, "leadingItemID"), offset);
        Json out = memoryJson(s.state);
        // Reads the memory back for the current folder and mode. "saved" is null if nothing is
        // remembered for that pair.
        out["saved"] = viewportJson(s.state.browserPresentation().savedBrowserViewport(
            s.state.locationsDestination().currentFolder(), s.state.browserPresentation().browserMode()));
        return out;
    });
TOVRIN_APPSTATE_OPERATION("saveBrowserViewport", "Remember the current folder's mode and focus",
                          [](AppStateScript& s, const Json&) {
                              s.state.browserPresentation().saveBrowserViewport();
                              Json out = memoryJson(s.state);
                              // Looked up by the same folder and mode as in recordBrowserViewport,
                              // so the "saved" values of the two steps can be compared.
                              out["saved"] = viewportJson(s.state.browserPresentation().savedBrowserViewport(
                                  s.state.locationsDestination().currentFolder(),
                                  s.state.browserPresentation().browserMode()));
                              return out;
                          });
TOVRIN_APPSTATE_OPERATION("savedBrowserViewport",
                          "{\"url\": PATH, \"mode\": \"table\"|\"grid\"|\"gallery\"}: the folder's remembered state",
                          [](AppStateScript& s, const Json& arguments) {
                              // Folder and mode are both required and need not be the current
                              // ones. The answer is null when that pair has no remembered state.
                              return viewportJson(s.state.browserPresentation().savedBrowserViewport(
                                  urlArgument(arguments), modeArgument(arguments)));
                          });
TOVRIN_APPSTATE_OPERATION(
    "takePendingBrowserRestore",
    "{\"url\": PATH, \"mode\": \"table\"|\"grid\"|\"gallery\"}: the restore a host takes when it lays the folder out",
    [](AppStateScript& s, const Json& arguments) {
        // The take comes first and the pending restore is read afterwards, so the second value
        // shows what the take left behind. "taken" is null when there was nothing to hand over for
        // this folder and mode.
        Json out{{"taken", viewportJson(s.state.browserPresentation().takePendingBrowserRestore(
                               urlArgument(arguments), modeArgument(arguments)))}};
        out["pendingBrowserRestore"] = viewportJson(s.state.browserPresentation().pendingBrowserRestore());
        return out;
    });

}  // namespace folder_loading_operations
}  // namespace tovrin::dev
