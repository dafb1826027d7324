// tovrin-dev commands that evaluate Moment Watches with the query engine:
//
//   watch evaluate DEFINITION.json --transcripts FILE [--tags FILE] --enabled DIR [--enabled DIR]...
//                  [--limit N] [--after CURSOR.json] [--volume-facts F]
//       -> {"matches": [Moment], "nextCursor": cursor | null, "mediaDurationCalls": n}
//   watch exact-summary DEFINITION.json (the options of evaluate but --limit/--after) [--page-size N]
//       -> {"rawSegmentCount", "momentCount", "fileCount", "mediaDurationCalls"}
//   watch raw-summary DEFINITION.json (the same)
//       -> {"segmentCount", "fileCount", "mediaDurationCalls"}
//   watch search --query Q --folder DIR --transcripts FILE [--tags FILE] --enabled DIR... [--follows-tags]
//                [--volume-facts F]
//       -> {"matches": [Moment]}
//
// --transcripts and --tags name "transcripts.sqlite" and "user-tags.sqlite"
// files (a missing file is created empty); without --tags tags are
// unavailable. --limit defaults to 50, --page-size to 100. A Moment prints as
// tag_presentation_json.h says. mediaDurationCalls counts the measurements of
// media durations the evaluation made. A failure prints {"error": case,
// "message": text} (compile errors as query_compile_failure.h says) and exits 1.
#include "command_registry.h"
#include "query_compile_failure.h"
#include "tag_presentation_json.h"
#include "volume_facts_option.h"

#include "Tovrin/momentwatch/engine/moment_search.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <atomic>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Engine = MomentWatchQueryEngine;

struct Stores {
    std::shared_ptr<TranscriptStore> transcripts;
    std::shared_ptr<UserTagStore> tags;
};

Stores openStores(const Arguments& a) {
    Stores stores;
    stores.transcripts = std::make_shared<TranscriptStore>(a.required("transcripts"));
    if (const auto tags = a.value("tags")) stores.tags = UserTagStore::open(*tags, volumeFactsOption(a));
    return stores;
}

std::set<std::string> enabledFolders(const Arguments& a) {
    const auto values = a.values("enabled");
    return {values.begin(), values.end()};
}

MomentWatchDefinition definitionArgument(const Arguments& a, const char* usage) {
    const std::string& file = a.positional(1, usage).front();
    try {
        return decodeMomentWatchDefinition(readJsonFile(file));
    } catch (const json::DecodingError& e) {
        throw CommandError(file + ": " + e.what());
    }
}

int refusal(const char* kind, const std::exception& e) {
    printJson({{"error", kind}, {"message", e.what()}});
    return 1;
}

int reportingEngineFailures(const std::function<int()>& body) {
    try {
        return body();
    } catch (const MomentWatchQueryCompileError& e) {
        return queryCompileFailure(e);
    } catch (const MomentWatchQueryError& e) {
        return refusal("unavailable", e);
    } catch (const MomentWatchModelError& e) {
        return refusal(momentWatchModelErrorKindName(e.kind()), e);
    } catch (const MomentIntervalError& e) {
        return refusal(momentIntervalErrorKindName(e.kind), e);
    } catch (const UserTagError& e) {
        return refusal(userTagErrorKindName(e.kind()), e);
    }
}

// The engine with the default operations, counting the duration measurements.
struct CountingEngine {
    std::shared_ptr<std::atomic<std::int64_t>> calls = std::make_shared<std::atomic<std::int64_t>>(0);
    Engine engine;
    explicit CountingEngine(const Stores& stores)
        : engine(stores.transcripts, stores.tags, Engine::defaultScanDirectory, [calls = calls](const std::string& path) {
              ++*calls;
              return Engine::defaultMediaDuration(path);
          }) {}
};

int evaluateCommand(Arguments& a) {
    const MomentWatchDefinition definition = definitionArgument(a, "watch evaluate DEFINITION.json ...");
    MomentPageRequest request{a.optionalInt("limit").value_or(50), std::nullopt};
    if (const auto after = a.value("after")) {
        try {
            request.after = decodeMomentPageCursor(readJsonFile(*after));
        } catch (const json::DecodingError& e) {
            throw CommandError("--after " + *after + ": " + e.what());
        }
    }
    const Stores stores = openStores(a);
    return reportingEngineFailures([&] {
        CountingEngine counting(stores);
        const MomentPage page = counting.engine.evaluatePage(definition, enabledFolders(a), request);
        Json matches = Json::array();
        for (const auto& match : page.matches) matches.push_back(momentMatchJson(match));
        printJson({{"matches", std::move(matches)},
                   {"nextCursor", page.nextCursor ? encodeMomentPageCursor(*page.nextCursor) : Json(nullptr)},
                   {"mediaDurationCalls", counting.calls->load()}});
        return 0;
    });
}

int exactSummaryCommand(Arguments& a) {
    const MomentWatchDefinition definition = definitionArgument(a, "watch exact-summary DEFINITION.json ...");
    const Stores stores = openStores(a);
    return reportingEngineFailures([&] {
        CountingEngine counting(stores);
        const auto summary =
            counting.engine.exactSummary(definition, enabledFolders(a), a.optionalInt("page-size").value_or(100));
        printJson({{"rawSegmentCount", summary.rawSegmentCount},
                   {"momentCount", summary.momentCount},
                   {"fileCount", summary.fileCount},
                   {"mediaDurationCalls", counting.calls->load()}});
        return 0;
    });
}

int rawSummaryCommand(Arguments& a) {
    const MomentWatchDefinition definition = definitionArgument(a, "watch raw-summary DEFINITION.json ...");
    const Stores stores = openStores(a);
    return reportingEngineFailures([&] {
        CountingEngine counting(stores);
        const auto summary = counting.engine.rawSummary(definition, enabledFolders(a));
        printJson({{"segmentCount", summary.segmentCount},
                   {"fileCount", summary.fileCount},
                   {"mediaDurationCalls", counting.calls->load()}});
        return 0;
    });
}

int searchCommand(Arguments& a) {
    const Stores stores = openStores(a);
    return reportingEngineFailures([&] {
        const auto moments = UserTagQueryEvaluator::searchMoments(a.required("query"), a.required("folder"),
                                                                  stores.transcripts, stores.tags, enabledFolders(a),
                                                                  a.has("follows-tags"));
        Json matches = Json::array();
        for (const auto& match : moments) matches.push_back(momentMatchJson(match));
        printJson({{"matches", std::move(matches)}});
        return 0;
    });
}

}  // namespace

TOVRIN_DEV_COMMAND("watch evaluate",
                   "One page of a watch: DEF.json --transcripts DB [--tags DB] --enabled D... [--limit N] "
                   "[--after CURSOR.json] [--volume-facts F]",
                   {}, evaluateCommand);
TOVRIN_DEV_COMMAND("watch exact-summary",
                   "A watch's exact counts: DEF.json --transcripts DB [--tags DB] --enabled D... [--page-size N]", {},
                   exactSummaryCommand);
TOVRIN_DEV_COMMAND("watch raw-summary", "A watch's full-text counts: DEF.json --transcripts DB [--tags DB] --enabled D...",
                   {}, rawSummaryCommand);
TOVRIN_DEV_COMMAND("watch search",
                   "Every Moment of one folder for a query: --query Q --folder D --transcripts DB [--tags DB] "
                   "--enabled D... [--follows-tags]",
                   {"follows-tags"}, searchCommand);
