// tovrin-dev commands of tag-aware transcript queries:
//
//   tags query compile TEXT
//       -> {"source", "hasPositiveAnchor", "containsTagClause", "holdsForEmptyFile", "tagNameKeys"}
//   tags query eval --query Q --archive ARCHIVE.json --source ID [--duration D] [--segments SEGMENTS.json]
//                   [--bindings BINDINGS.json] [--path P]
//       -> {"extents": ["wholeFile" | {"startSeconds", "endSeconds"}, ...]}
//   tags query present (the options of eval) --interval INTERVAL.json --rows ROWS.json [--no-transcript]
//                   [--fallback TEXT]
//       -> the Moment's presentation, highlight markers as \u0001 and \u0002
//
// ARCHIVE.json is a tag archive as a tags backup carries it; SEGMENTS.json
// [{"startSeconds", "endSeconds", "text"}]; ROWS.json transcript rows
// [{"index", "startSeconds", "durationSeconds", "text"}]; BINDINGS.json
// {tag-name key: tag UUID}; INTERVAL.json {"startSeconds", "endSeconds"}.
// A query that cannot be evaluated prints as query_compile_failure.h says; a
// tag error {"error": case, "detail"}; a refused interval {"error":
// "invalidInterval", "kind", "detail"}; a file that does not decode
// {"error": "decoding", "detail"}; all exit 1.
#include "command_registry.h"
#include "query_compile_failure.h"
#include "tag_presentation_json.h"
#include "tags_failure.h"

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/query/user_tag_query_evaluator.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

Json stringsJson(const auto& strings) {
    Json out = Json::array();
    for (const auto& s : strings) out.push_back(s);
    return out;
}

// A query as the parser made it; text that does not parse fails as the compiler says.
CanonicalSearchQuery parsedQuery(const std::string& text) {
    auto parsed = CanonicalSearchQueryParser::parse(text);
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid) compileTranscriptQuery(text);  // throws
    return std::move(*parsed.query);
}

struct FileOptions {
    CanonicalSearchQuery query;
    UserTagArchive archive;
    Uuid source;
    std::optional<double> duration;
    std::vector<UserTagQueryEvaluator::Segment> segments;
    UserTagBindings bindings;
    std::optional<std::string> path;
};

template <typename Decode>
auto decodedFile(const std::string& path, Decode decode) {
    const Json value = readJsonFile(path);
    try {
        return decode(value);
    } catch (const json::DecodingError& error) {
        throw json::DecodingError(path + ": " + error.what());
    }
}

FileOptions fileOptions(const Arguments& a) {
    FileOptions options{parsedQuery(a.required("query")), {}, {}, a.optionalDouble("duration"), {}, {}, a.value("path")};
    options.archive = decodedFile(a.required("archive"), decodeUserTagArchive);
    const auto source = Uuid::parse(a.required("source"));
    if (!source) throw CommandError("--source: not a UUID: " + a.required("source"));
    options.source = *source;
    if (const auto file = a.value("segments"))
        options.segments = decodedFile(*file, [](const Json& list) {
            std::vector<UserTagQueryEvaluator::Segment> segments;
            for (const auto& item : list)
                segments.push_back({decodeMomentInterval(item), json::requireString(item, "text")});
            return segments;
        });
    if (const auto file = a.value("bindings"))
        options.bindings = decodedFile(*file, [](const Json& object) {
            UserTagBindings bindings;
            for (const auto& [key, value] : object.items()) bindings[key] = detail::decodeUuid(value);
            return bindings;
        });
    return options;
}

Json extentJson(const UserTagExtent& extent) {
    if (extent.isWholeFile()) return "wholeFile";
    return encodeMomentInterval(*extent.interval());
}

int reportingQueryFailures(const std::function<int()>& body) {
    try {
        return body();
    } catch (const MomentWatchQueryCompileError& error) {
        return queryCompileFailure(error);
    } catch (const UserTagError& error) {
        return userTagFailure(error);
    } catch (const MomentIntervalError& error) {
        printJson(Json{{"error", "invalidInterval"}, {"kind", momentIntervalErrorKindName(error.kind)}, {"detail", error.what()}});
        return 1;
    } catch (const json::DecodingError& error) {
        return tagStoreFailure("decoding", error.what());
    }
}

TOVRIN_DEV_COMMAND("tags query compile", "Compile a transcript query and answer its questions", {}, [](Arguments& a) {
    const std::string& text = a.positional(1, "tags query compile TEXT").front();
    return reportingQueryFailures([&] {
        const CanonicalSearchQuery query = compileTranscriptQuery(text);
        printJson(Json{{"source", query.source},
                       {"hasPositiveAnchor", query.expression.hasPositiveAnchor()},
                       {"containsTagClause", query.expression.containsTagClause()},
                       {"holdsForEmptyFile", query.expression.holdsForEmptyFile()},
                       {"tagNameKeys", stringsJson(query.expression.tagNameKeys())}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags query eval", "The extents of one tagged file on which a query holds", {}, [](Arguments& a) {
    return reportingQueryFailures([&] {
        const FileOptions o = fileOptions(a);
        const auto extents = UserTagQueryEvaluator::evaluate(o.query.expression, o.source, o.duration, o.segments,
                                                             o.archive, o.bindings, std::nullopt, o.path);
        Json out = Json::array();
        for (const auto& extent : extents) out.push_back(extentJson(extent));
        printJson(Json{{"extents", std::move(out)}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags query present", "What one Moment of a tagged file shows for a query", {"no-transcript"},
                   [](Arguments& a) {
    return reportingQueryFailures([&] {
        const FileOptions o = fileOptions(a);
        const MomentInterval interval = decodedFile(a.required("interval"), decodeMomentInterval);
        const auto rows = decodedFile(a.required("rows"), [](const Json& list) {
            std::vector<TranscriptSegment> rows;
            for (const auto& item : list)
                rows.push_back({json::requireInt64(item, "index"), json::requireNumber(item, "startSeconds"),
                                json::requireNumber(item, "durationSeconds"), std::nullopt,
                                json::requireString(item, "text")});
            return rows;
        });
        printJson(presentationJson(UserTagQueryEvaluator::presentation(
            o.query, o.source, rows, o.archive, o.bindings, a.value("fallback").value_or("Tagged moment"), interval,
            !a.has("no-transcript"), std::nullopt, o.path)));
        return 0;
    });
});

}  // namespace
