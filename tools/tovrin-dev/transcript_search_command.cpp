// The transcript search controller and the background folder search from
// outside: one search through a real coordinator's store (--support DIR,
// "transcripts.sqlite") with its later pages and match count, a timed script
// of searches on one controller, the name and path filtering of a listed
// folder, and the export filter.
// Related rows and tag matches come from files until their services exist.
#include "command_registry.h"
#include "core_application.h"
#include "device_snapshot_option.h"
#include "search_json.h"

#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcripts.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Controller = TranscriptSearchController;
using Publication = Controller::Publication;

const char* publicationName(Publication publication) {
    switch (publication) {
    case Publication::exact: return "exact";
    case Publication::related: return "related";
    case Publication::tags: return "tags";
    case Publication::noQuery: return "noQuery";
    case Publication::failure: return "failure";
    case Publication::page: return "page";
    }
    // Reached by a value outside the enum. The switch has no default, so a compiler that checks
    // enum switches can point out a Publication added without a name here.
    return "exact";
}

// An absent count prints as null, which a reader can tell apart from a finished count of 0
// segments in 0 files.
Json matchCountJson(const std::optional<TranscriptSearchMatchCount>& count) {
    if (!count) return nullptr;
    return {{"segments", count->segments}, {"files", count->files}, {"readyMilliseconds", count->readyMilliseconds}};
}

Json measurementJson(const std::optional<TranscriptSearchMeasurement>& m) {
    if (!m) return nullptr;
    // relatedReadyMilliseconds is the one optional field inside the measurement. Both sides of its
    // ?: are wrapped in Json because the two branches need a common type.
    return {{"exactReadyMilliseconds", m->exactReadyMilliseconds},
            {"relatedReadyMilliseconds", m->relatedReadyMilliseconds ? Json(*m->relatedReadyMilliseconds) : Json(nullptr)},
            {"keywordRowsRead", m->keywordRowsRead},
            {"nameQueries", m->nameQueries},
            {"nameCandidatesRead", m->nameCandidatesRead},
            {"exactFiles", m->exactFiles},
            {"exactSegments", m->exactSegments},
            {"relatedRowsRanked", m->relatedRowsRanked},
            {"relatedSegments", m->relatedSegments}};
}

// Reads standard input to its end before parsing. The caller's word for what it expected finishes
// the message, so "JSON" gives "standard input is not JSON: ..." followed by the parser's own
// text.
Json readInput(const char* what) {
    try {
        return Json::parse(std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()));
    } catch (const std::exception& error) {
        throw CommandError(std::string("standard input is not ") + what + ": " + error.what());
    }
}

// Collects the failures reported while it lives (their log lines), in place of the journal.
class ReportedFailures {
public:
    // The capture holds this object's address. The object has to stay where it is while it
    // listens, and its mutex already rules out copying or moving it.
    ReportedFailures() {
        LogSink::setCapture([this](const LogRecord& record) {
            // rfind with position 0 tests the prefix alone, so a line with "Failure " further in
            // is passed over, and the lock is not taken for it.
            if (record.line.rfind("Failure ", 0) != 0) return;
            std::lock_guard lock(m_lock);
            Json failure = {{"category", record.category}, {"line", record.line}};
            std::istringstream words(record.line);
            // Splits the line at white space and keeps what follows "code=": the word
            // "code=TVR-SEA-0001" loses its first five characters and gives "TVR-SEA-0001". A line
            // without such a word gets no "code" key, and with several the last one stands.
            for (std::string word; words >> word;)
                if (word.rfind("code=", 0) == 0) failure["code"] = word.substr(5);
            m_new.push_back(std::move(failure));
        });
    }
    // Taken off before the members go, since a record logged later would otherwise be written
    // through a dangling pointer.
    ~ReportedFailures() { LogSink::setCapture(nullptr); }
    // Those reported since the last call.
    Json take() {
        std::lock_guard lock(m_lock);
        // The list is set back to an empty array after the move, so a call with nothing new
        // answers [] and not null or whatever the move left behind.
        Json out = std::move(m_new);
        m_new = Json::array();
        return out;
    }

private:
    // Guards m_new, so that a record logged on another thread can be added while take() empties
    // the list.
    std::mutex m_lock;
    Json m_new = Json::array();
};

// One controller over a coordinator whose store factory opens DIR/transcripts.sqlite
// on first need, as the application's does; a store that cannot be opened is
// reported by the coordinator and leaves the controller without a store.
struct SearchSession {
    std::string folder;
    ReportedFailures failures;
    std::unique_ptr<TranscriptionCoordinator> coordinator;
    std::unique_ptr<Controller> controller;

    // The order matters. The controller goes first because it asks the coordinator for its store.
    // Then up to ten short rounds of events let calls already queued be delivered while the
    // coordinator still exists. The failures member is destroyed after this body, so what the
    // coordinator logs on its way out is still captured.
    ~SearchSession() {
        controller.reset();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        coordinator.reset();
    }

    // One line per publication, in order.
    void printPublications() {
        // The controller is both sender and context, so the connection ends with it. The lambda
        // also keeps this session's address, which stays put because openSession makes the session
        // on the heap.
        QObject::connect(controller.get(), &Controller::published, controller.get(),
                         [this](Publication publication, std::int64_t generation) {
                             // Everything but the publication and its generation is read from the
                             // controller at the moment of the signal. failures.take() empties the
                             // list, so a reported failure shows on the first publication line
                             // after it and is not repeated.
                             Json line = {{"publication", publicationName(publication)},
                                          {"generation", generation},
                                          {"query", controller->requestedQuery()},
                                          {"directoryPath", optionalText(controller->requestedDirectoryPath())},
                                          {"isSearching", controller->isSearching()},
                                          {"isFindingRelated", controller->isFindingRelated()},
                                          {"isRefreshing", controller->isRefreshing()},
                                          {"lastCompletedQuery", controller->lastCompletedQuery()},
                                          {"errorMessage", optionalText(controller->errorMessage())},
                                          {"measurement", measurementJson(controller->lastMeasurement())},
                                          {"hasMoreResults", controller->hasMoreResults()},
                                          {"exactMatchCount", matchCountJson(controller->exactMatchCount())},
                                          {"results", filesJson(controller->results())},
                                          {"relatedResults", filesJson(controller->relatedResults())},
                                          {"reportedFailures", failures.take()}};
                             // The controller publishes no reason here, so the requested query is
                             // compiled once more to get the diagnostic that explains why nothing
                             // ran.
                             if (publication == Publication::noQuery)
                                 line["diagnostic"] =
                                     diagnosticJson(CompiledCorpusQuery::compile(controller->requestedQuery()).diagnostic);
                             // Flushed line by line, so a reader on a pipe sees a publication when
                             // it happens and keeps the earlier lines if the command later fails.
                             std::cout << json::encodeCompact(line) << "\n" << std::flush;
                         });
    }
};

// Rows for every query (an array) or by the query's plain words (an object of arrays).
TranscriptSemanticRanker rankerFrom(const std::string& file) {
    // Read outside the try block, so an error from reading the file keeps its own message. The
    // block below adds the option's name to errors about the shape of the rows.
    const Json j = readJsonFile(file);
    std::map<std::string, TranscriptSemanticRows> byWords;
    std::optional<TranscriptSemanticRows> always;
    try {
        auto rows = [](const Json& list) {
            TranscriptSemanticRows out;
            for (const auto& row : list) out.push_back(rowFrom(row));
            return out;
        };
        // An array sets the optional even when it is empty, so [] means "no rows for any query"
        // and is not mistaken for the object form.
        if (j.is_array())
            always = rows(j);
        else
            for (const auto& [words, list] : j.items()) byWords[words] = rows(list);
    } catch (const std::exception& error) {
        throw CommandError("--related-rows " + file + ": " + error.what());
    }
    // Captures copies, so the ranker needs neither the file nor the parsed JSON afterwards. Words
    // are looked up by exact text: a file with the key "harbour walk" answers those words, while
    // "harbour" alone gets an empty list, not an error. The second argument is not used, and the
    // future is ready at once.
    return [always, byWords](const std::string& words, const std::string&) {
        if (always) return QtFuture::makeReadyFuture(*always);
        const auto found = byWords.find(words);
        return QtFuture::makeReadyFuture(found == byWords.end() ? TranscriptSemanticRows{} : found->second);
    };
}

// The same Moment matches for every tag query.
Controller::TagSearch tagSearchFrom(const std::string& file) {
    // mediaPath is required in each match, and leaving it out ends in a CommandError that names
    // the option. Start and end default to 0 and evidence to none, so {"mediaPath": "/a.mp4"} is a
    // complete entry.
    const Json j = readJsonFile(file);
    std::vector<MomentMatch> matches;
    try {
        for (const auto& m : j) {
            MomentMatch match;
            match.mediaPath = m.at("mediaPath").get<std::string>();
            match.interval = MomentInterval(m.value("startSeconds", 0.0), m.value("endSeconds", 0.0));
            for (const auto& summary : m.value("evidence", Json::array())) {
                MomentEvidence evidence;
                evidence.summary = summary.get<std::string>();
                match.evidence.push_back(std::move(evidence));
            }
            matches.push_back(std::move(match));
        }
    } catch (const std::exception& error) {
        throw CommandError("--tag-matches " + file + ": " + error.what());
    }
    // Both arguments are ignored and the answer is ready at once, so what the controller does with
    // tag matches can be watched without a tag service.
    return [matches](const std::string&, const std::string&) { return QtFuture::makeReadyFuture(matches); };
}

// The session is built in the order its parts depend on each other: the application object first,
// then the failure capture so that a store that fails to open is caught, then the coordinator, and
// last the controller that asks it for the store.
std::unique_ptr<SearchSession> openSession(const Arguments& a, Controller::Timing timing = {}) {
    ensureCoreApplication();
    auto s = std::make_unique<SearchSession>();
    const std::string folder = a.required("folder");
    // A folder that cannot be resolved is used as typed, so the search still runs, with that text
    // as its directory.
    s->folder = realPath(folder).value_or(folder);
    const std::filesystem::path support = a.required("support");
    std::error_code ignored;
    std::filesystem::create_directories(support, ignored);  // one that cannot be made shows as the store failing
    const auto database = support / TranscriptStore::kDatabaseFileName;
    // The scheduler and the store factory are what a search needs here, and the other services are
    // null. The library factory throws, so an attempt to open the library shows up as an error.
    s->coordinator = std::make_unique<TranscriptionCoordinator>(
        nullptr, nullptr, nullptr, makeScheduler(),
        [database] { return std::make_shared<TranscriptStore>(database); },
        []() -> std::shared_ptr<LibraryStore> { throw std::runtime_error("transcript search opens no library"); },
        nullptr, TranscriptionCoordinator::defaultBookmarkResolver);
    // The controller's store callback holds a guarded pointer, not the session. Once the
    // coordinator is destroyed the pointer reads null and the callback answers "no store" in place
    // of touching freed memory.
    QPointer<TranscriptionCoordinator> coordinator(s->coordinator.get());
    s->controller = std::make_unique<Controller>(
        [coordinator]() -> std::shared_ptr<TranscriptSearching> {
            return coordinator ? coordinator->openStore() : nullptr;
        },
        std::move(timing));
    // The ranker and the tag search are set before the session is returned, so the first search
    // already has them. Without the options neither setter is called.
    if (auto rows = a.value("related-rows")) s->controller->setSemanticRanker(rankerFrom(*rows));
    if (auto tags = a.value("tag-matches")) s->controller->setTagSearch(tagSearchFrom(*tags));
    // Connected before the caller can add a slot of its own. Qt runs slots in the order they were
    // connected, so the line for a publication is printed before a caller's slot reacts to it.
    s->printPublications();
    return s;
}

// The condition is tested before the clock, so one that already holds returns at once without
// handling events. The deadline belongs to this call alone, and a caller that waits several times
// gets the full time for each wait.
void runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + test::eventWait();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) throw CommandError("timed out", 3);
        awaitEvents();
    }
}

// Returns nothing but 0; a failed search leaves by exception. Callers print their closing line
// first, because nothing after this call runs on failure.
int failedExit(const Controller& controller) {
    if (!controller.errorMessage()) return 0;
    throw CommandError(std::string("transcript search failed: ") + Controller::kFailureMessage + " (TVR-SEA-0001)");
}

// Nothing under way: no search, count or page.
bool idle(const Controller& controller) {
    // Also true before a search has begun. Waiting on it directly after search() relies on
    // hasSearchTask() being true from that call on, including the debounce wait.
    return !controller.hasSearchTask() && !controller.isCountingMatches() && !controller.isLoadingMoreResults();
}

TOVRIN_DEV_COMMAND("search transcripts",
                   "One transcript search, each publication a JSON line, then its match count: --folder F "
                   "--support DIR [--related-rows FILE] [--tag-matches FILE] [--refresh] [--pages N] QUERY; "
                   "--pages loads up to N pages after the first",
                   {"refresh"}, [](Arguments& a) {
    if (a.positional().size() != 1)
        throw CommandError("usage: search transcripts --folder F --support DIR [--related-rows FILE] "
                           "[--tag-matches FILE] [--refresh] [--pages N] QUERY");
    std::int64_t morePages = 0;
    if (auto pages = a.value("pages")) {
        try {
            morePages = std::stoll(*pages);
        } catch (const std::exception&) {
            // Text that is not a number joins the negative counts here, so both get the same
            // message below.
            morePages = -1;
        }
        if (morePages < 0) throw CommandError("--pages: a count of pages, 0 or more");
    }
    auto session = openSession(a);
    auto& controller = *session->controller;
    // Each later page is asked for once the one before it has come.
    QObject::connect(&controller, &Controller::published, &controller, [&](Publication publication, std::int64_t) {
        if (publication != Publication::exact && publication != Publication::page) return;
        // The order of the two tests keeps loadMoreResults() from being called once the count is
        // used up, and a call that returns false uses up nothing. With --pages 2 the exact
        // publication asks for one page (2 to 1), that page's publication asks for the next (1 to
        // 0), and the one after asks for none.
        if (morePages > 0 && controller.loadMoreResults()) --morePages;
    });
    controller.search(a.positional().front(), session->folder, a.has("refresh"));
    runUntil([&] { return idle(controller); });
    // Printed once all is idle, because the match count can come after the last publication. It
    // precedes failedExit(), so a failed search still gets this closing line.
    std::cout << json::encodeCompact(Json{{"generation", controller.searchGeneration()},
                                          {"exactMatchCount", matchCountJson(controller.exactMatchCount())},
                                          {"hasMoreResults", controller.hasMoreResults()}})
              << "\n"
              << std::flush;
    return failedExit(controller);
});

// --- script ---

struct Step {
    // Counted from the start of the script. The virtual timeline keeps fractions, while
    // --real-time cuts them to whole milliseconds.
    double atMilliseconds = 0;
    bool clear = false;
    std::string query;
    // Unset means the folder given with --folder.
    std::optional<std::string> folder;
    bool refresh = false;
};

std::vector<Step> stepsFrom(const Json& j) {
    if (!j.is_array()) throw CommandError("steps: a JSON array of {\"at\", \"search\" | \"clear\"} objects");
    std::vector<Step> steps;
    try {
        for (const auto& s : j) {
            Step step;
            step.atMilliseconds = s.value("at", 0.0);
            step.clear = s.value("clear", false);
            // "search" is required unless "clear" is true; a clear step ignores any query given
            // beside it.
            if (!step.clear) step.query = s.at("search").get<std::string>();
            if (s.contains("folder")) step.folder = s["folder"].get<std::string>();
            step.refresh = s.value("refresh", false);
            steps.push_back(std::move(step));
        }
    } catch (const std::exception& error) {
        throw CommandError(std::string("steps: ") + error.what());
    }
    // Stable, so steps with equal times keep the order they were written in. The "step" number in
    // the output counts places after this sort, not places in the input.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& x, const Step& y) { return x.atMilliseconds < y.atMilliseconds; });
    return steps;
}

// The debounce and the steps on one timeline of their own: events run in
// time order (a wait ending at a step's time after that step), and the
// lookups a search starts finish before time moves on, so a script gives the
// same publications on any machine.
class VirtualTimeline {
public:
    // The returned function keeps this timeline's address, so the timeline has to outlive the
    // controller that is given it.
    Controller::Timing timing() {
        Controller::Timing t;
        t.after = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
            ++m_waits;
            // The delay becomes an event at a fixed time: a wait of 300 begun at 100 is due at
            // 400. The context is held by a guarded pointer, so a wait whose context has gone does
            // not fire.
            add(m_now + double(delay.count()), [this, context = QPointer<QObject>(context), fire = std::move(fire)] {
                // Lowered before the context is checked, so waits() comes back to 0 even when the
                // context has gone, and the wait is no longer counted while its own function runs.
                --m_waits;
                if (context) fire();
            });
        };
        return t;  // measurements keep the real clock: they time the lookups
    }
    void add(double at, std::function<void()> event) {
        // After every event already due at the same time.
        auto it = std::upper_bound(m_events.begin(), m_events.end(), at,
                                   [](double time, const auto& e) { return time < e.first; });
        // upper_bound finds the first event later than the new one, so equal times run in the
        // order they were added. A script step at 400 is queued before the run begins, so a wait
        // that later falls due at 400 lands behind it.
        m_events.insert(it, {at, std::move(event)});
    }
    bool empty() const { return m_events.empty(); }
    // Debounce waits not yet over; the latest search's is among them while it waits.
    int waits() const { return m_waits; }
    // The queue must not be empty. The event is moved out and its slot removed before it is
    // called, because a search started by it may add a wait to the same queue.
    void runNext() {
        auto [at, event] = std::move(m_events.front());
        m_events.pop_front();
        // Time does not run backwards: a step written with a time of -5 runs first and leaves the
        // clock at 0.
        m_now = std::max(m_now, at);
        event();
    }

private:
    double m_now = 0;
    int m_waits = 0;
    // Kept sorted by time through add(), which is why the front is the next event.
    std::deque<std::pair<double, std::function<void()>>> m_events;
};

Json stepLine(std::size_t index, const Step& step, const Controller& controller, std::int64_t before) {
    // "started" compares the generation with the one read before the call, so a call that leaves
    // it unchanged shows as false.
    Json line = {{"step", index}, {"at", step.atMilliseconds}, {"call", step.clear ? "clear" : "search"},
                 {"generation", controller.searchGeneration()}, {"started", controller.searchGeneration() != before}};
    if (!step.clear) {
        line["query"] = step.query;
        line["refresh"] = step.refresh;
    }
    return line;
}

TOVRIN_DEV_COMMAND("search script",
                   "Timed search/clear steps on one controller, from stdin [{\"at\": ms, \"search\": Q, \"refresh\": "
                   "bool, \"folder\": F} | {\"at\": ms, \"clear\": true}]: --folder F --support DIR "
                   "[--related-rows FILE] [--tag-matches FILE] [--real-time]",
                   {"real-time"}, [](Arguments& a) {
    if (!a.positional().empty()) throw CommandError("usage: search script --folder F --support DIR < steps.json");
    const std::vector<Step> steps = stepsFrom(readInput("JSON"));
    VirtualTimeline timeline;
    const bool realTime = a.has("real-time");
    // The timeline is declared before the session and so destroyed after it, which the
    // controller's debounce function needs.
    auto session = openSession(a, realTime ? Controller::Timing{} : timeline.timing());
    auto& controller = *session->controller;

    std::size_t done = 0;
    auto runStep = [&](std::size_t index) {
        const Step& step = steps[index];
        // Read before the call, for stepLine to compare with. A publication made during the call
        // itself is printed ahead of this step's own line.
        const auto before = controller.searchGeneration();
        if (step.clear)
            controller.clear();
        else
            controller.search(step.query, step.folder ? realPath(*step.folder).value_or(*step.folder) : session->folder,
                              step.refresh);
        std::cout << json::encodeCompact(stepLine(index, step, controller, before)) << "\n" << std::flush;
        ++done;
    };
    if (realTime) {
        for (std::size_t i = 0; i < steps.size(); ++i)
            QTimer::singleShot(std::chrono::milliseconds(std::int64_t(steps[i].atMilliseconds)), Qt::PreciseTimer,
                               &controller, [&runStep, i] { runStep(i); });
        // Both tests are needed, since the controller is also idle before the first step and in
        // the gaps between steps. One deadline covers this whole wait, so the script's times have
        // to fit inside it.
        runUntil([&] { return done == steps.size() && idle(controller); });
    } else {
        for (std::size_t i = 0; i < steps.size(); ++i) timeline.add(steps[i].atMilliseconds, [&runStep, i] { runStep(i); });
        while (!timeline.empty()) {
            // One event at a time, with the lookups finished in between. After a search step its
            // wait is counted and the loop goes straight on; after that wait ends the count is 0,
            // and the loop stays until the search task is over.
            timeline.runNext();
            // A search past its wait finishes before the next event; one still waiting has its event queued.
            runUntil([&] { return !controller.hasSearchTask() || timeline.waits() > 0; });
        }
        // The loop above waits for search tasks alone, so a match count may still be running after
        // the last event.
        runUntil([&] { return idle(controller); });
    }
    // A failed search does not fail the script. It shows in the errorMessage and reportedFailures
    // of the publication lines.
    return 0;
});

// --- folder ---

std::set<MediaFilter> filtersFrom(const std::optional<std::string>& list) {
    std::set<MediaFilter> filters;
    // An empty set stands for "no filter", not for "nothing allowed".
    if (!list) return filters;
    std::istringstream names(*list);
    for (std::string name; std::getline(names, name, ',');) {
        // Empty names are skipped and the set drops repeats, so "videos,,audio,videos" gives two
        // filters.
        if (name.empty()) continue;
        auto filter = fromRawValue<MediaFilter>(name);
        if (!filter) throw CommandError("unknown filter " + name + " (images, videos, audio, folders, documents)");
        filters.insert(*filter);
    }
    return filters;
}

MediaKind kindOf(MediaFilter filter) {
    switch (filter) {
    case MediaFilter::images: return MediaKind::image;
    case MediaFilter::videos: return MediaKind::video;
    case MediaFilter::audio: return MediaKind::audio;
    case MediaFilter::folders: return MediaKind::folder;
    case MediaFilter::documents: return MediaKind::document;
    }
    return MediaKind::other;
}

Json keyJson(const BackgroundFolderSearch::Key& key) {
    Json filters = Json::array();
    for (auto filter : key.mediaFilters) filters.push_back(rawValue(filter));
    return {{"query", key.query}, {"sortedGeneration", key.sortedGeneration}, {"mediaFilters", filters}};
}

TOVRIN_DEV_COMMAND("search folder",
                   "Filter DIR's items by each QUERY in turn, as keystrokes would: DIR [--paths] "
                   "[--filters videos,audio,...] QUERY...",
                   {"paths"}, [](Arguments& a) {
    if (a.positional().size() < 2) throw CommandError("usage: search folder DIR [--paths] [--filters LIST] QUERY...");
    ensureCoreApplication();
    const std::filesystem::path directory = a.positional().front();
    FolderSnapshot listing;
    try {
        listing = FileCatalogService::listFolderNow(directory);
    } catch (const std::exception& error) {
        throw CommandError(directory.string() + " cannot be listed: " + error.what());
    }
    const std::set<MediaFilter> filters = filtersFrom(a.value("filters"));
    auto names = std::make_shared<std::vector<std::string>>();
    auto paths = std::make_shared<std::vector<std::string>>();
    // Unset means that all items count. An empty list that is set means a filter applies, so the
    // two states have to stay apart.
    std::optional<std::vector<bool>> eligible;
    std::set<MediaKind> kinds;
    for (auto filter : filters) kinds.insert(kindOf(filter));
    if (!filters.empty()) eligible.emplace();
    // The lists are filled in step, so one index means the same item in each, and the result's
    // indices rely on this. With the videos filter, a video followed by a document gives eligible
    // as true, false.
    for (const auto& item : listing.items) {
        names->push_back(item.displayName);
        paths->push_back(item.url.string());
        if (eligible) eligible->push_back(kinds.contains(item.mediaKind));
    }
    constexpr std::int64_t kGeneration = 1;  // one listing
    // The provider shares ownership of both lists and hands out the paths just when a query needs
    // them. The generation is fixed because the folder is listed once.
    const auto provider = [names, paths](bool needsPaths) {
        return BackgroundFolderSearch::Snapshot{kGeneration, *names,
                                                needsPaths ? std::optional(*paths) : std::nullopt};
    };

    // One search object serves all the queries, so a later query can reuse what an earlier one
    // prepared.
    BackgroundFolderSearch search;
    Json answers = Json::array();
    for (std::size_t i = 1; i < a.positional().size(); ++i) {
        const std::string& text = a.positional()[i];
        const auto parsed = CanonicalSearchQueryParser::parse(text);
        Json answer = {{"query", text}};
        // A query that cannot be parsed gets its diagnostic in the answer, and the queries after
        // it still run.
        if (!parsed.query) {
            answer["diagnostic"] = diagnosticJson(parsed.diagnostic);
            answers.push_back(std::move(answer));
            continue;
        }
        answer["unsupportedCapability"] = diagnosticJson(
            unsupportedCapabilityDiagnostic(parsed.query->expression, CanonicalSearchCapabilities::folderItems().supportedFields));
        // Paths are matched when --paths asks for it or when the query itself names the path
        // field.
        const bool needsPaths = a.has("paths") || containsField(parsed.query->expression, SearchQueryField::path);
        std::optional<BackgroundFolderSearch::Result> result;
        const auto request = search.search(*parsed.query, {text, kGeneration, filters}, needsPaths, eligible, provider,
                                           [&](const BackgroundFolderSearch::Result& r) { result = r; });
        answer["preparation"] = request == BackgroundFolderSearch::Request::skipped             ? "skipped"
                                : request == BackgroundFolderSearch::Request::preparationReused ? "reused"
                                                                                                : "started";
        // A skipped request is not waited for; the result already published stands as its answer,
        // and its key tells which query it was made for. Otherwise the callback writes into this
        // round's result, so the loop waits for it before going on.
        if (request == BackgroundFolderSearch::Request::skipped) {
            result = search.published();
        } else {
            runUntil([&] { return result.has_value(); });
        }
        // Can still be empty after a skipped request with nothing published; the answer then
        // carries no key, indices or names.
        if (result) {
            Json matched = Json::array();
            for (auto index : result->indices) matched.push_back((*names)[std::size_t(index)]);
            answer["key"] = keyJson(result->key);
            answer["indices"] = result->indices;
            answer["names"] = matched;
            answer["candidates"] = result->candidates;
            answer["milliseconds"] = result->milliseconds;
        }
        answers.push_back(std::move(answer));
    }
    printJson({{"folder", directory.string()}, {"items", names->size()}, {"answers", answers}});
    return 0;
});

// --- segments ---

TOVRIN_DEV_COMMAND("search segments",
                   "The segments on stdin (a list, or {\"segments\": [...]}) that QUERY keeps for a transcript export",
                   {}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: search segments QUERY < segments.json");
    const Json input = readInput("JSON");
    // The conditional yields a Json value, and binding it to this reference keeps it alive to the
    // end of the command. An object without "segments" counts as an empty list.
    const Json& list = input.is_object() ? input.value("segments", Json::array()) : input;
    std::vector<TranscriptSegment> segments;
    try {
        std::int64_t position = 0;
        for (const auto& s : list) {
            TranscriptSegment segment;
            // A segment without an index takes its place in the list. The place advances for all
            // segments, so indexes of none, 7, none become 0, 7, 2.
            segment.index = s.value("index", position);
            segment.startSeconds = s.value("startSeconds", 0.0);
            segment.durationSeconds = s.value("durationSeconds", 0.0);
            segment.text = s.at("text").get<std::string>();
            segments.push_back(std::move(segment));
            ++position;
        }
    } catch (const std::exception& error) {
        throw CommandError(std::string("bad segments: ") + error.what());
    }
    // Parsed here for the diagnostic in the output. The filtering below is given the query text
    // itself, not this result.
    const auto parsed = CanonicalSearchQueryParser::parse(a.positional().front());
    Json kept = Json::array();
    for (const auto& segment : Controller::matchingSegments(a.positional().front(), segments))
        kept.push_back({{"index", segment.index}, {"startSeconds", segment.startSeconds}, {"text", segment.text}});
    printJson({{"kept", kept}, {"diagnostic", diagnosticJson(parsed.diagnostic)}});
    return 0;
});

}  // namespace
