// tovrin-dev commands of the Moment Watch query engine's building blocks:
//
//   watch moments    --segments SEGMENTS.json --before S --after S --gap S
//   watch candidates --clause TEXT --transcripts DB --scopes DIR,... --enabled DIR,... [--tags TAGS.json]
//   watch tagged     --input TAGGED.json [--presentations [--query Q]]
//   watch prepare    --definition DEF.json --enabled DIR,...
//
// SEGMENTS.json: an array of {"directoryPath", "filePath", "assetID"?,
// "fileDurationSeconds", "segmentIndex", "startSeconds", "endSeconds",
// "text", "rank"?}. TAGS.json: {"tagIDsByKey": {key: UUID}, "sources": [tag
// source], "assignments": [tag assignment]}. TAGGED.json: TAGS.json's
// "sources" and "assignments" and "files": [{"path", "directory",
// "sourceID", "duration"?, "extents": [extent], "rows"?: [{"index",
// "startSeconds", "durationSeconds", "text"}]}]. Moments print as arrays of
// {"assetID", "mediaPath", "directoryPath", "interval", "evidence",
// "taggedExtent"}; with --presentations each tagged Moment also shows what
// the presentation builder is given ("presentationInput") and, with --query,
// what it shows ("tagPresentation", over the input's "tags": [tag], sources
// and assignments). An interval
// refused prints {"error": case, "message": text} and exits 1. prepare
// prints {"expression", "folders"}; a watch without an enabled folder or
// transcript term, a definition the model refuses and a rule that does not
// compile print {"error": case, "message": text, ...} and exit 1.
#include "composition_arguments.h"

#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/query/user_tag_query_evaluator.h"
#include "query_compile_failure.h"
#include "tag_presentation_json.h"
#include "Tovrin/transcripts/transcript_store.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Engine = MomentWatchQueryEngine;

// Decodes the elements in order. The element type is taken from decode(list[0]) inside decltype,
// which is never evaluated, so an empty array is fine and gives an empty vector. Something other
// than an array is a CommandError; an element's own failure comes out through json::within, which
// is given its index.
template <typename Decode>
auto decodeList(const Json& list, const char* what, Decode decode) {
    if (!list.is_array()) throw CommandError(std::string(what) + " is not an array");
    std::vector<decltype(decode(list[0]))> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(json::within(i, [&] { return decode(list[i]); }));
    return out;
}

// Only assetID and rank may be missing. Ranges are not checked here: a segment whose end lies
// before its start decodes and goes on to buildMoments as it is.
MomentWatchRawSegment decodeSegment(const Json& value) {
    MomentWatchRawSegment s;
    s.directoryPath = json::requireString(value, "directoryPath");
    s.filePath = json::requireString(value, "filePath");
    s.assetID = json::optionalString(value, "assetID");
    s.fileDurationSeconds = json::requireNumber(value, "fileDurationSeconds");
    s.segmentIndex = json::requireInt64(value, "segmentIndex");
    s.startSeconds = json::requireNumber(value, "startSeconds");
    s.endSeconds = json::requireNumber(value, "endSeconds");
    s.text = json::requireString(value, "text");
    s.rank = json::optionalNumber(value, "rank");
    return s;
}

TranscriptSegment decodeEngineRow(const Json& value) {
    TranscriptSegment row;
    row.index = json::requireInt64(value, "index");
    row.startSeconds = json::requireNumber(value, "startSeconds");
    row.durationSeconds = json::requireNumber(value, "durationSeconds");
    row.text = json::requireString(value, "text");
    return row;
}

// The tag lookups in the shapes that the engine's functions take.
struct TagMaps {
    Engine::TagIdentifiersByKey tagIDsByKey;
    Engine::TagSourcesByPath sourcesByPath;
    Engine::AssignmentsBySource assignmentsBySource;
};

// Each member is optional, and one left out gives an empty map. The keys of sources and
// assignments come from the decoded values, so the input lists them as plain arrays.
TagMaps decodeTagMaps(const Json& value) {
    TagMaps maps;
    if (const auto it = value.find("tagIDsByKey"); it != value.end()) {
        if (!it->is_object()) throw CommandError("\"tagIDsByKey\" is not an object");
        for (const auto& [key, id] : it->items()) maps.tagIDsByKey.emplace(key, detail::decodeUuid(id));
    }
    // emplace does not replace an entry, so of two sources with the same path the first one stays.
    if (const auto it = value.find("sources"); it != value.end())
        for (auto& source : decodeList(*it, "\"sources\"", decodeUserTagSource))
            maps.sourcesByPath.emplace(source.path, std::move(source));
    // Assignments are grouped by source and keep their input order within each group.
    if (const auto it = value.find("assignments"); it != value.end())
        for (auto& assignment : decodeList(*it, "\"assignments\"", decodeUserTagAssignment))
            maps.assignmentsBySource[assignment.target.sourceID].push_back(std::move(assignment));
    return maps;
}

// A repeated folder counts once, and empty pieces are dropped, so "A,,B" gives A and B.
std::set<std::string> folderSet(const Arguments& a, const char* name) {
    std::set<std::string> folders;
    for (const auto& folder : splitCommas(a.required(name)))
        if (!folder.empty()) folders.insert(folder);
    return folders;
}

// The exit code is returned, not thrown, so the refusal is printed as JSON on its own.
int intervalRefusal(const MomentIntervalError& error) {
    printJson({{"error", momentIntervalErrorKindName(error.kind)}, {"message", error.what()}});
    return 1;
}

int momentsCommand(Arguments& a) {
    const Json list = readJsonFile(a.required("segments"));
    const auto segments = decodeList(list, "--segments", decodeSegment);
    try {
        // The numbers are parsed inside the try, but only an interval refusal is answered as JSON;
        // a number that does not parse leaves the command as its own error.
        const auto moments = Engine::buildMoments(segments, parseDouble(a.required("before"), "--before"),
                                                  parseDouble(a.required("after"), "--after"),
                                                  parseDouble(a.required("gap"), "--gap"));
        Json out = Json::array();
        for (const auto& m : moments) out.push_back(momentMatchJson(m));
        printJson(out);
        return 0;
    } catch (const MomentIntervalError& e) {
        return intervalRefusal(e);
    }
}

int candidatesCommand(Arguments& a) {
    const auto parsed = parseSearchExpression(a.required("clause"));
    // candidateFilePaths works on a single clause, so an expression that joins several is refused
    // before any file is opened.
    if (parsed.kind != CanonicalSearchExpression::Kind::clause)
        throw CommandError("--clause must be one term, not an expression");
    TagMaps maps;
    // Without --tags the maps stay empty, and the lookup runs with no known tag, source or
    // assignment.
    if (const auto tags = a.value("tags")) maps = decodeTagMaps(readJsonFile(*tags));
    auto store = std::make_shared<TranscriptStore>(a.required("transcripts"));
    // Only the transcript store is given. The tag data comes from the maps passed below, so the
    // command needs no tag database.
    const Engine engine(store, nullptr, nullptr, nullptr);
    const auto paths = engine.candidateFilePaths(parsed.clause, maps.tagIDsByKey, maps.sourcesByPath,
                                                 maps.assignmentsBySource, folderSet(a, "scopes"),
                                                 folderSet(a, "enabled"));
    // No value prints null, which differs from [], a selection that holds no file.
    printJson(paths ? Json(*paths) : Json(nullptr));
    return 0;
}

// Failures end in two ways: a definition that does not decode is a CommandError, while a refusal
// by the model, the query or the compiler is an answer printed as JSON with exit code 1.
int prepareCommand(Arguments& a) {
    const Json value = readJsonFile(a.required("definition"));
    const std::set<std::string> enabled = folderSet(a, "enabled");
    try {
        const MomentWatchTranscriptQuery prepared =
            Engine::prepareTranscriptQuery(decodeMomentWatchDefinition(value), enabled);
        printJson({{"expression", prepared.expression}, {"folders", prepared.folders}});
        return 0;
    } catch (const json::DecodingError& e) {
        throw CommandError(std::string("--definition: ") + e.what());
    } catch (const MomentWatchModelError& e) {
        printJson({{"error", momentWatchModelErrorKindName(e.kind())}, {"message", e.what()}});
    } catch (const MomentWatchQueryError& e) {
        printJson({{"error", "unavailable"}, {"message", e.what()}});
    } catch (const MomentWatchQueryCompileError& e) {
        return queryCompileFailure(e);
    }
    // Reached only from the two handlers above that print and do not return.
    return 1;
}

TaggedFile decodeTaggedFile(const Json& value) {
    TaggedFile file;
    file.path = json::requireString(value, "path");
    // The input has no separate url, so the path serves as both.
    file.url = file.path;
    file.directory = json::requireString(value, "directory");
    file.sourceID = json::decodeMember(value, "sourceID", detail::decodeUuid);
    file.duration = json::optionalNumber(value, "duration");
    file.extents = json::decodeMember(value, "extents", [](const Json& list) {
        return decodeList(list, "\"extents\"", decodeUserTagExtent);
    });
    // Without "rows" the file keeps the default of its rows member.
    if (const auto it = value.find("rows"); it != value.end()) file.rows = decodeList(*it, "\"rows\"", decodeEngineRow);
    return file;
}

int taggedCommand(Arguments& a) {
    const Json input = readJsonFile(a.required("input"));
    const TagMaps maps = decodeTagMaps(input);
    const auto files = json::decodeMember(input, "files", [](const Json& list) {
        return decodeList(list, "\"files\"", decodeTaggedFile);
    });
    // The presentations are the tag query evaluator's, over an archive of
    // the input's tags, sources and assignments.
    std::optional<CanonicalSearchQuery> query;
    if (const auto text = a.value("query")) query = compileTranscriptQuery(*text);
    UserTagArchive archive;
    if (const auto it = input.find("tags"); it != input.end()) archive.tags = decodeList(*it, "\"tags\"", decodeUserTag);
    // Filled from the decoded maps, so the archive holds the same sources and assignments that
    // buildTaggedMoments gets. Their order is that of the maps, not of the input.
    for (const auto& [path, source] : maps.sourcesByPath) archive.sources.push_back(source);
    for (const auto& [id, assignments] : maps.assignmentsBySource)
        archive.assignments.insert(archive.assignments.end(), assignments.begin(), assignments.end());
    // One record for each call of the presentation callback, in the order of the calls. It is
    // filled without a lock, so those calls must not overlap.
    std::vector<Json> inputs;
    TaggedMomentContext context;
    // Records what the builder hands over before answering, so the input can be printed even
    // without a query. The lambda holds references to inputs, query and archive, which therefore
    // have to outlive the build.
    context.presentation = [&](const TaggedMomentPresentationInput& in) {
        Json rows = Json::array();
        for (const auto& row : *in.rows) rows.push_back({{"index", row.index}, {"text", row.text}});
        inputs.push_back({{"label", in.label},
                          {"hasOwnRows", in.hasOwnRows},
                          {"rows", std::move(rows)},
                          {"assignmentCount", in.assignments->size()}});
        // A placeholder answer; the output loop removes it again, so it is not taken for a real
        // presentation.
        if (!query) return UserTagMatchPresentation{};
        return UserTagQueryEvaluator::presentation(*query, in.sourceID, *in.rows, archive, {}, in.label, in.interval,
                                                   in.hasOwnRows, *in.assignments, in.path);
    };
    TaskLauncher launcher(1);
    try {
        const bool presentations = a.has("presentations");
        // The same maps go in here and, through the archive, into the evaluator. The presentations
        // flag is passed on as given.
        const auto moments = Engine::buildTaggedMoments(files, context, maps.sourcesByPath, maps.assignmentsBySource,
                                                        presentations, launcher);
        Json out = Json::array();
        for (std::size_t i = 0; i < moments.size(); ++i) {
            Json m = momentMatchJson(moments[i]);
            // Record and Moment are paired by position, which needs one callback call for each
            // Moment, in the order of the result. at() throws if there are fewer records than
            // Moments.
            if (presentations) m["presentationInput"] = inputs.at(i);
            if (!query) m.erase("tagPresentation");
            out.push_back(std::move(m));
        }
        printJson(out);
        return 0;
    } catch (const MomentIntervalError& e) {
        return intervalRefusal(e);
    } catch (const MomentWatchQueryCompileError& e) {
        return queryCompileFailure(e);
    }
}

}  // namespace

TOVRIN_DEV_COMMAND("watch moments", "Moments of matching segments: --segments F.json --before S --after S --gap S", {},
                   momentsCommand);
TOVRIN_DEV_COMMAND("watch candidates",
                   "Files one clause selects, or null: --clause T --transcripts DB --scopes D,... --enabled D,... "
                   "[--tags F.json]",
                   {}, candidatesCommand);
// The list in braces names presentations, which is read with has() and takes no value; the other
// commands here read only options with values and leave the list empty.
TOVRIN_DEV_COMMAND("watch tagged", "Moments of tagged files: --input F.json [--presentations [--query Q]]", {"presentations"},
                   taggedCommand);
TOVRIN_DEV_COMMAND("watch prepare", "A watch's transcript expression and eligible folders: --definition F.json --enabled D,...",
                   {}, prepareCommand);
