// tovrin-dev commands of change monitoring: watch roots and print change
// batches, run one reconciliation pass of a monitored folder, run the
// supervisor over a library file while device events are fed from JSON lines,
// and show which monitored folders a device event selects.
//
// Output is one compact JSON object a line, flushed at once, so that a script
// can follow it while the command runs. SIGINT and SIGTERM end watch and
// observe cleanly (exit 0).
#include "command_registry.h"
#include "device_event_line.h"
#include "reconciliation_result_json.h"
#include "termination_signals.h"
#include "volume_facts_option.h"

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/library/library.h"
#include "Tovrin/volumes/volumes.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <signal.h>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The lock covers the whole line and its flush, so lines from the supervisor's callbacks and from
// the event reader cannot mix. Everything observe prints goes through here.
void printLine(const Json& value) {
    static std::mutex outputLock;  // lines come from several threads
    std::lock_guard lock(outputLock);
    std::cout << value.dump() << std::endl;
}

Json batchJson(const AssetChangeBatch& batch) {
    // Starts as an array, so a batch with no recovery reasons prints [] and not null.
    Json reasons = Json::array();
    for (const auto reason : batch.recoveryReasons) reasons.push_back(rawValue(reason));
    return {{"dirtyRootPaths", batch.dirtyRootPaths},
            {"latestEventID", batch.latestEventID},
            {"recoveryReasons", reasons},
            {"changedPaths", batch.changedPaths}};
}

Json countersJson(const AssetReconciliationSupervisor::Counters& c) {
    return {{"receivedLifecycleEvents", c.receivedLifecycleEvents},
            {"selectedRoots", c.selectedRoots},
            {"startedPasses", c.startedPasses},
            {"settledPasses", c.settledPasses},
            {"cancelledPasses", c.cancelledPasses},
            {"coalescedLifecycleEvents", c.coalescedLifecycleEvents}};
}


// Looks the folder up inside a read of the store and copies it out, so the result does not depend
// on the connection. An unknown identifier ends the command with an error that names it.
LibraryMonitoredDirectory directoryWithID(const LibraryStore& store, const std::string& directoryID) {
    std::optional<LibraryMonitoredDirectory> directory;
    store.read([&](Connection& c) { directory = LibraryStore::monitoredDirectoryWithID(c, directoryID); });
    if (!directory) throw CommandError("no monitored folder " + directoryID);
    return *directory;
}

}  // namespace

// [{"directoryID", "canonicalPath", "volumeIdentifier": text | null, "availability"}]; the identifier's
// UTF-8 bytes are the folder's volume identifier, as the event's are.
std::vector<LibraryMonitoredDirectory> directoriesFromFile(const std::string& path) {
    const Json list = readJsonFile(path);
    // An empty list is accepted and gives no folders; anything but a list is refused.
    if (!list.is_array()) throw CommandError(path + " is not a list of monitored folders");
    std::vector<LibraryMonitoredDirectory> directories;
    for (const auto& item : list) {
        // Reads one optional text field. A missing key and a null both give no value, while a
        // value of another type is an error. An item that is not an object, such as 5, gives no
        // value for any key and so fails the check for the required fields below.
        const auto text = [&](const char* key) -> std::optional<std::string> {
            if (!item.is_object() || !item.contains(key) || item[key].is_null()) return std::nullopt;
            if (!item[key].is_string()) throw CommandError(path + ": \"" + key + "\" must be text");
            return item[key].get<std::string>();
        };
        LibraryMonitoredDirectory d;
        const auto id = text("directoryID");
        const auto canonicalPath = text("canonicalPath");
        // Only these two fields are required. An empty text counts as present.
        if (!id || !canonicalPath) throw CommandError(path + ": each folder needs a directoryID and a canonicalPath");
        d.directoryID = *id;
        d.canonicalPath = *canonicalPath;
        // The text is taken byte for byte, with no decoding: "ab" becomes the two bytes 0x61 and
        // 0x62. Without the field the folder keeps its default volume identifier.
        if (const auto volume = text("volumeIdentifier")) d.volumeIdentifier = LibraryBytes(volume->begin(), volume->end());
        // A folder with no availability counts as available, but a name that is not in the table
        // is an error, so a misspelt one is not quietly taken as the default.
        const auto availability =
            json::enumFromRaw(text("availability").value_or("available"), kLibraryDirectoryAvailabilityNames);
        if (!availability) throw CommandError(path + ": availability is available, offline, missing or denied");
        d.availability = *availability;
        directories.push_back(std::move(d));
    }
    return directories;
}

TOVRIN_DEV_COMMAND("library select-roots",
                   "The monitored folders a device event selects: --event FILE.json (one event object) --directories "
                   "FILE.json ([{directoryID, canonicalPath, volumeIdentifier, availability}]); prints {\"selected\": [ids]}",
                   {}, [](Arguments& a) {
                       // The event is written back to text so that it goes through parseEvent, the
                       // same parser that observe uses for its event lines.
                       const Json event = readJsonFile(a.required("event"));
                       const auto directories = directoriesFromFile(a.required("directories"));
                       // The selection works on the given list alone; no library file is opened
                       // and no folder is observed.
                       const auto selected = AssetReconciliationSupervisor::selectRoots(parseEvent(event.dump()), directories);
                       printJson({{"selected", Json(std::vector<std::string>(selected.begin(), selected.end()))}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("library watch", "Print a JSON line for each change batch under the roots: library watch ROOT... [--paths]",
                   {"paths"}, [](Arguments& a) {
                       std::vector<std::filesystem::path> roots(a.positional().begin(), a.positional().end());
                       std::stop_source stop;
                       // The handler only requests a stop. next() holds a token of the same source
                       // and returns no batch once stopped, which ends the loop and gives exit
                       // status 0. The handler refers to stop, so stop is declared before it and
                       // outlives it.
                       TerminationSignals termination([&] { stop.request_stop(); });
                       FSEventsChangeSource::Options options;
                       // Without --paths the source is not asked for paths; the changedPaths key
                       // is still printed for each batch.
                       options.reportsPaths = a.has("paths");
                       FSEventsChangeSource source(options);
                       AssetChangeSequence changes = source.changes(roots, 0);
                       try {
                           while (auto batch = changes.next(stop.get_token())) printLine(batchJson(*batch));
                       } catch (const FSEventsChangeSourceError& error) {
                           throw CommandError(error.what());
                       }
                       return 0;
                   });

TOVRIN_DEV_COMMAND("library pass",
                   "One reconciliation pass of a monitored folder: library pass DB DIRID [--volume-facts FILE]", {},
                   [](Arguments& a) {
                       if (a.positional().size() != 2) throw CommandError("usage: library pass DB DIRID [--volume-facts FILE]");
                       auto store = std::make_shared<LibraryStore>(LibraryStore::open(a.positional()[0]));
                       // Looked up before the supervisor is built, so an unknown identifier fails
                       // before any reconciling starts.
                       const LibraryMonitoredDirectory directory = directoryWithID(*store, a.positional()[1]);
                       AssetReconciliationSupervisor::Options options;
                       options.volumes = volumeFactsOption(a);
                       // The supervisor is used here only to make the coordinator that runs the
                       // pass. reloadRoots is not called, and both callbacks are null, so the
                       // result is the only thing printed.
                       AssetReconciliationSupervisor supervisor(store, std::make_shared<FSEventsChangeSource>(), nullptr,
                                                                nullptr, options);
                       try {
                           printJson(reconciliationResultJson(supervisor.makeCoordinator()->reconcile(directory, {})));
                       } catch (const DirectoryCensusError& error) {
                           throw CommandError(error.what());
                       } catch (const LibraryStoreError& error) {
                           throw CommandError(error.what());
                       }
                       return 0;
                   });

TOVRIN_DEV_COMMAND("library observe",
                   "Observe every monitored folder with an enabled capability, feeding device events from JSON lines: "
                   "library observe DB [--volume-facts FILE] [--events FILE|-]",
                   {}, [](Arguments& a) {
                       if (a.positional().size() != 1)
                           throw CommandError("usage: library observe DB [--volume-facts FILE] [--events FILE|-]");
                       auto store = std::make_shared<LibraryStore>(LibraryStore::open(a.positional()[0]));
                       const auto events = a.value("events");
                       std::ifstream eventFile;
                       // The file is opened before any observation starts, so an unreadable one
                       // fails at once. "-" stands for standard input and opens nothing.
                       if (events && *events != "-") {
                           eventFile.open(*events);
                           if (!eventFile) throw CommandError("cannot read --events " + *events);
                       }

                       // Shared with the event reader, which may outlive this call when it
                       // is blocked on standard input.
                       struct Progress {
                           // Guards finished and failure, which the main thread, the reader and
                           // the termination handler share.
                           std::mutex mutex;
                           std::condition_variable done;
                           bool finished = false;
                           std::exception_ptr failure;
                           // Called when a termination signal arrives and when the reader ends.
                           // Calling it twice does no harm, because finished only ever goes from
                           // false to true.
                           void finish() {
                               std::lock_guard lock(mutex);
                               finished = true;
                               done.notify_all();
                           }
                       };
                       auto progress = std::make_shared<Progress>();
                       TerminationSignals termination([progress] { progress->finish(); });

                       AssetReconciliationSupervisor::Options options;
                       options.volumes = volumeFactsOption(a);
                       // Shared, because the reader holds it too and may still be blocked on
                       // standard input when this function returns.
                       auto supervisor = std::make_shared<AssetReconciliationSupervisor>(
                           store, std::make_shared<FSEventsChangeSource>(),
                           [](const std::string& root) { printLine({{"didReconcile", root}}); },
                           [] { printLine({{"didSettle", true}}); }, options);
                       // Comes before the reader starts, so the roots are asked for before the
                       // first device event is handed over.
                       supervisor->reloadRoots();

                       // Without --events there is no reader, and only a termination signal ends
                       // the wait below.
                       std::thread reader;
                       if (events) {
                           // The file stream is a local of this function, which works because the
                           // reader is joined whenever it reads a file. Only the reader of
                           // standard input is ever detached.
                           std::istream* in = *events == "-" ? &std::cin : &eventFile;
                           reader = std::thread([in, progress, supervisor] {
                               std::string line;
                               try {
                                   while (std::getline(*in, line)) {
                                       // Skips blank lines, including one that holds just the
                                       // carriage return of a Windows line ending.
                                       if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
                                       // A line that cannot be parsed throws, so the reader stops
                                       // there and the whole command fails; later lines are not
                                       // read.
                                       const DeviceEnvironmentEvent event = parseEvent(line);
                                       const std::int64_t selected = supervisor->handleLifecycleEvent(event);
                                       printLine({{"event", toJson(event)}, {"selected", selected}});
                                       // Checked after each line, so once a signal has come the
                                       // reader finishes its current event and then stops instead
                                       // of working through the rest of the file.
                                       std::lock_guard lock(progress->mutex);
                                       if (progress->finished) return;
                                   }
                               } catch (...) {
                                   // This lock must end with the catch block: finish() takes the
                                   // same mutex, and a std::mutex cannot be locked twice by one
                                   // thread. The failure is stored before finished is set, so the
                                   // waiting thread finds it there.
                                   std::lock_guard lock(progress->mutex);
                                   progress->failure = std::current_exception();
                               }
                               // The end of the input ends the command too, not only a signal or
                               // an error.
                               progress->finish();
                           });
                       }
                       {
                           std::unique_lock lock(progress->mutex);
                           // The condition covers a wake-up without cause, and also a finish()
                           // that came before the wait began.
                           progress->done.wait(lock, [&] { return progress->finished; });
                       }
                       supervisor->cancelAllObservations();
                       if (reader.joinable()) {
                           if (*events == "-") reader.detach();  // a blocked read cannot be woken
                           else reader.join();
                       }
                       std::exception_ptr failed;
                       {
                           // A detached reader can still be running, so failure is copied under
                           // the lock.
                           std::lock_guard lock(progress->mutex);
                           failed = progress->failure;
                       }
                       // Thrown only after the observations are cancelled and the reader is joined
                       // or detached, since destroying a joinable thread ends the process. The
                       // counters are not printed in this case.
                       if (failed) std::rethrow_exception(failed);
                       printLine(countersJson(supervisor->counters()));
                       return 0;
                   });
