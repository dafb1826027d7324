// tovrin-dev coordinator rebuild-index: the transcript index rebuild job run
// headless over a support folder (see transcription_session.h), with the
// library's enabled folders and the --enable ones (in memory). It ends when
// the rebuild has finished, then prints the rebuild's error (or null), what
// the --at actions did, the rebuild job's phases in order and the jobs.
//
//   --at POINT:ACTION, repeatable, each done once when its point comes:
//     POINT   deleting (the derived data is being deleted) | scanning#N (the Nth folder's phase shows)
//     ACTION  rebuild (a second rebuild) | rescan (a user rescan of the enabled folders)
//             | disable:FOLDER (FOLDER's transcription off, in memory)
//   --while-rescanning: a user rescan of the enabled folders starts first and
//   the rebuild starts at its first folder.
// Exit 1 when the rebuild or an action's rebuild failed.
#include "command_registry.h"
#include "transcription_session.h"

#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace tm = transcription_maintenance;

struct RebuildAt {
    std::string point;
    std::string action;
    std::string argument;
    bool done = false;
};

std::vector<RebuildAt> rebuildAts(const Arguments& a) {
    std::vector<RebuildAt> ats;
    for (const auto& text : a.values("at")) {
        const auto colon = text.find(':');
        if (colon == std::string::npos) throw CommandError("--at is POINT:ACTION, for example scanning#1:rebuild");
        RebuildAt at{text.substr(0, colon), text.substr(colon + 1), {}};
        if (const auto second = at.action.find(':'); second != std::string::npos) {
            at.argument = at.action.substr(second + 1);
            at.action.resize(second);
        }
        const bool scanning = at.point.starts_with("scanning#") && at.point.size() > 9 &&
                              at.point.find_first_not_of("0123456789", 9) == std::string::npos;
        if (at.point != "deleting" && !scanning) throw CommandError("unknown --at point " + at.point + " (deleting, scanning#N)");
        if (at.action != "rebuild" && at.action != "rescan" && at.action != "disable")
            throw CommandError("unknown --at action " + at.action + " (rebuild, rescan, disable:FOLDER)");
        if ((at.action == "disable") == at.argument.empty())
            throw CommandError("--at " + text + ": only disable takes a folder, and it needs one");
        ats.push_back(std::move(at));
    }
    return ats;
}

// The point a published phase of the rebuild job stands for, or nothing.
std::optional<std::string> pointOf(const std::string& phase) {
    if (phase == tm::kRebuildDeletingPhase) return "deleting";
    if (phase.starts_with("Scanning ")) {
        const auto end = phase.find(' ', 9);
        if (end != std::string::npos) return "scanning#" + phase.substr(9, end - 9);
    }
    return std::nullopt;
}

// A failed future's error text; null when it succeeded.
Json errorOf(const QFuture<void>& future) {
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const std::exception& e) {
        return e.what();
    }
    return nullptr;
}

}  // namespace

TOVRIN_DEV_COMMAND("coordinator rebuild-index",
                   "Run the transcript index rebuild job over the enabled folders and print its error, phases and "
                   "jobs: --support DIR [--enable F]... [--at POINT:ACTION]... [--while-rescanning] [--trace-corpus]",
                   {"while-rescanning", "trace-corpus"}, [](Arguments& a) {
                       auto ats = rebuildAts(a);
                       ReportingJournal journal;
                       // Every phase is published at once, so that each point is seen.
                       auto s = openTranscriptionSession(
                           a, {.lazyStore = true, .progressInterval = 0.0, .loadsEnabledFolders = true});
                       // As during a hand-off: files the passes queue wait, nothing claims them.
                       s->coordinator->setQuiescingForOwnershipHandoff(true);
                       auto enabled = s->coordinator->enabledDirectories();
                       for (const auto& folder : a.values("enable")) enabled.insert(tm::resolvedPath(folder));
                       s->coordinator->setEnabledDirectories(enabled);
                       const std::vector<std::string> folders(enabled.begin(), enabled.end());

                       std::optional<QFuture<void>> rebuild;
                       std::vector<QFuture<void>> pending;  // what the actions started
                       Json attempts = Json::array();
                       std::vector<std::pair<std::size_t, QFuture<void>>> attemptRebuilds;
                       const auto act = [&](RebuildAt& at) {
                           at.done = true;
                           attempts.push_back({{"at", at.point}, {"action", at.action}, {"argument", at.argument}});
                           if (at.action == "rebuild") {
                               attemptRebuilds.emplace_back(attempts.size() - 1, s->coordinator->rebuildTranscriptIndex());
                           } else if (at.action == "rescan") {
                               pending.push_back(s->coordinator->runRescanJob(folders, tm::kRescanAllTitle,
                                                                              tm::rescanMagnitude(std::int64_t(folders.size()))));
                           } else {
                               auto now = s->coordinator->enabledDirectories();
                               now.erase(tm::resolvedPath(at.argument));
                               s->coordinator->setEnabledDirectories(now);
                           }
                       };
                       Json phases = Json::array();
                       std::map<Uuid, std::string> shown;
                       const bool whileRescanning = a.has("while-rescanning");
                       const int observer = s->center->addObserver([&] {
                           for (const auto& record : s->center->records()) {
                               if (!record.phase || shown[record.id] == *record.phase) continue;
                               shown[record.id] = *record.phase;
                               if (record.kind == BackgroundActivityKind::rescan && whileRescanning && !rebuild &&
                                   record.phase->starts_with("Scanning "))
                                   rebuild = s->coordinator->rebuildTranscriptIndex();
                               if (record.kind != BackgroundActivityKind::indexing) continue;
                               phases.push_back(*record.phase);
                               const auto point = pointOf(*record.phase);
                               for (auto& at : ats)
                                   if (!at.done && point == at.point) act(at);
                           }
                       });
                       if (whileRescanning) {
                           if (folders.empty()) throw CommandError("--while-rescanning needs an enabled folder");
                           pending.push_back(s->coordinator->runRescanJob(folders, tm::kRescanAllTitle,
                                                                          tm::rescanMagnitude(std::int64_t(folders.size()))));
                           awaitFuture(pending.back());
                           if (!rebuild) throw CommandError("the rescan showed no folder phase");
                       } else {
                           rebuild = s->coordinator->rebuildTranscriptIndex();
                       }
                       // Done when the rebuild and everything the actions started have finished.
                       try {
                           awaitFuture(*rebuild);
                       } catch (const CommandError&) {
                           throw;
                       } catch (...) {
                       }
                       for (auto& future : pending) awaitFuture(future);
                       for (auto& [index, future] : attemptRebuilds) {
                           try {
                               awaitFuture(future);
                           } catch (const CommandError&) {
                               throw;
                           } catch (...) {
                           }
                       }
                       s->center->removeObserver(observer);

                       const Json error = errorOf(*rebuild);
                       bool failed = !error.is_null();
                       for (auto& [index, future] : attemptRebuilds) {
                           attempts[index]["error"] = errorOf(future);
                           failed = failed || !attempts[index]["error"].is_null();
                       }
                       for (const auto& at : ats)
                           if (!at.done) attempts.push_back({{"at", at.point}, {"action", at.action}, {"notReached", true}});
                       Json out = {{"enabledDirectories", Json(folders)},
                                   {"error", error},
                                   {"attempts", attempts},
                                   {"phases", phases},
                                   {"jobs", encodeBackgroundActivityRecords(s->center->records())}};
                       addSessionTrace(out, a, *s);
                       printJson(out);
                       return failed ? 1 : 0;
                   });
