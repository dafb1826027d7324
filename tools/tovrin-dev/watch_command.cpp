// tovrin-dev commands of the Moment values: time codes, widening and merging
// intervals, citing transcript rows, stepping a playlist, checking a stored
// Moment Watch record and the identity of a match.
//
//   watch timecode SECONDS...
//   watch interval pad INTERVAL.json --before B --after A --duration D
//   watch interval merge INTERVALS.json --gap G
//   watch cite ROWS.json --title T
//   watch playlist SOURCES.json [--step K]...   (clip ranges as composition plan reads them)
//   watch definition check FILE [--kind definition|rule|policy|scope|interval|cursor|match-id]
//   watch match-id MATCH.json
//
// An interval refused prints {"error": case, "message": text}; a record that
// does not decode prints {"kind", "codingPath", "description"}; both exit 1.
#include "composition_arguments.h"
#include "moment_match_json.h"

#include "Tovrin/momentwatch/momentwatch.h"

#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Accepts exactly one positional argument; none or several give the usage text as a CommandError.
// The result is a reference, not a copy, so it must not be kept beyond the Arguments it was read
// from.
const std::string& onlyPositional(const Arguments& a, const char* usage) {
    if (a.positional().size() != 1) throw CommandError(std::string("usage: ") + usage);
    return a.positional().front();
}

// The name is passed without dashes, as in "gap"; they are added only for the label handed to
// parseDouble, "--gap".
double requiredNumber(const Arguments& a, const char* name) {
    return parseDouble(a.required(name), std::string("--") + name);
}

// Returns the exit status as well as printing, so a catch block can return the call directly.
int decodingFailure(const json::DecodingError& error) {
    printJson(Json{{"kind", json::decodingErrorKindName(error.kind())},
                   {"codingPath", json::encodeCodingPath(error.codingPath())},
                   {"description", error.what()}});
    return 1;
}

int intervalFailure(const MomentIntervalError& error) {
    printJson(Json{{"error", momentIntervalErrorKindName(error.kind)}, {"message", error.what()}});
    return 1;
}

// Runs body over the file's JSON; refusals print as above.
template <typename Body>
int withFile(const std::string& path, Body body) {
    // Read outside the try, so a failure to read the file is not printed as a refused record; it
    // goes on to the caller. So does a CommandError thrown by body.
    const Json value = readJsonFile(path);
    try {
        // The body runs before withFile returns, which is why the commands can pass lambdas that
        // capture their locals by reference. Its result becomes the exit status.
        return body(value);
    } catch (const json::DecodingError& error) {
        return decodingFailure(error);
    } catch (const MomentIntervalError& error) {
        return intervalFailure(error);
    }
}

Json intervalsJson(const std::vector<MomentInterval>& intervals) {
    // Starting from an explicit array makes an empty list print as [].
    Json out = Json::array();
    for (const auto& interval : intervals) out.push_back(encodeMomentInterval(interval));
    return out;
}

MomentCitation::Row decodeRow(const Json& value) {
    // Braced initialisers are evaluated left to right, so when several fields are bad, index is
    // reported before text and text before startSeconds.
    return {json::requireInt64(value, "index"), json::requireString(value, "text"), json::requireNumber(value, "startSeconds")};
}

Json entryJson(const MomentPlaylist& playlist) {
    // The index is not checked here: the playlist must have at least one entry and its current
    // index must lie inside entries.
    const auto& entry = playlist.entries()[static_cast<std::size_t>(playlist.currentIndex())];
    return Json{{"currentIndex", playlist.currentIndex()},
                {"mediaURL", entry.mediaURL},
                {"range", encodeMomentInterval(entry.range)}};
}

// Decoding then encoding one record of the kind named.
Json recheck(const std::string& kind, const Json& value) {
    if (kind == "definition") return encodeMomentWatchDefinition(decodeMomentWatchDefinition(value));
    if (kind == "rule") return encodeTranscriptMomentRule(decodeTranscriptMomentRule(value));
    if (kind == "policy") return encodeMomentResultPolicy(decodeMomentResultPolicy(value));
    if (kind == "scope") return encodeMomentWatchScope(decodeMomentWatchScope(value));
    if (kind == "interval") return encodeMomentInterval(decodeMomentInterval(value));
    if (kind == "cursor") return encodeMomentPageCursor(decodeMomentPageCursor(value));
    if (kind == "match-id") return encodeMomentMatchID(decodeMomentMatchID(value));
    // Reached only after the file has been read, so an unreadable file is reported ahead of a bad
    // kind.
    throw CommandError("--kind must be definition, rule, policy, scope, interval, cursor or match-id, not " + kind);
}

TOVRIN_DEV_COMMAND("watch timecode", "Time codes of seconds, as Moments show them", {}, [](Arguments& a) {
    if (a.positional().empty()) throw CommandError("usage: watch timecode SECONDS...");
    Json out = Json::array();
    // Times are collected first and printed once, so one that fails to parse leaves no partial
    // list on the output.
    for (const auto& text : a.positional()) out.push_back(MomentCitation::timestamp(parseDouble(text, "a time")));
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("watch interval pad", "Widen an interval by context inside a media duration", {}, [](Arguments& a) {
    const std::string& path = onlyPositional(a, "watch interval pad INTERVAL.json --before B --after A --duration D");
    // Options are parsed before the file is opened, so a missing or malformed number is reported
    // first.
    const double before = requiredNumber(a, "before"), after = requiredNumber(a, "after");
    const double duration = requiredNumber(a, "duration");
    return withFile(path, [&](const Json& value) {
        // Decoding, padding and encoding all finish before anything is printed; a refusal from any
        // of them prints only the error object.
        printJson(encodeMomentInterval(decodeMomentInterval(value).padded(before, after, duration)));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("watch interval merge", "Merge intervals that overlap or lie within a gap", {}, [](Arguments& a) {
    const std::string& path = onlyPositional(a, "watch interval merge INTERVALS.json --gap G");
    const double gap = requiredNumber(a, "gap");
    return withFile(path, [&](const Json& value) {
        // The whole array is decoded before merging, so one bad element refuses the command and no
        // partial merge is printed.
        printJson(intervalsJson(MomentInterval::merged(decodeJsonArray(value, decodeMomentInterval), gap)));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("watch cite", "The citation text of transcript rows", {}, [](Arguments& a) {
    const std::string& path = onlyPositional(a, "watch cite ROWS.json --title T");
    const std::string title = a.required("title");
    return withFile(path, [&](const Json& value) {
        printJson(Json{{"text", MomentCitation::text(decodeJsonArray(value, decodeRow), title)}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("watch playlist", "Make a Moments playlist and step it; null when none can be made", {},
                   [](Arguments& a) {
    const std::string& path = onlyPositional(a, "watch playlist SOURCES.json [--step K]...");
    std::vector<std::int64_t> steps;
    // Steps are parsed up front, so a malformed one fails even when no playlist could be made.
    for (const auto& text : a.values("step")) steps.push_back(parseInt(text, "--step"));
    return withFile(path, [&](const Json& value) {
        auto playlist = MomentPlaylist::make(decodeJsonArray(value, sourceClipRangesFromTestJson));
        // No playlist is an answer and not an error: null is printed with status 0, so scripts
        // must look at the output and not the status.
        if (!playlist) {
            printJson(nullptr);
            return 0;
        }
        Json positions = Json::array();
        for (const auto step : steps) {
            // Steps add up, because each one moves the same playlist on from where the last left
            // it. With --step 1 --step 1, the second starts at the entry the first reached, and
            // positions gets two items. The starting entry is not listed, so without --step
            // positions is [].
            playlist->step(step);
            positions.push_back(entryJson(*playlist));
        }
        printJson(Json{{"entries", playlist->entries().size()}, {"positions", std::move(positions)}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("watch definition check", "Decode a stored Moment Watch record and print it re-encoded", {},
                   [](Arguments& a) {
    const std::string& path = onlyPositional(
        a, "watch definition check FILE [--kind definition|rule|policy|scope|interval|cursor|match-id]");
    const std::string kind = a.value("kind").value_or("definition");
    return withFile(path, [&](const Json& value) {
        // The kind is checked inside recheck, against the same names as the usage text above; a
        // new kind needs both changed, along with the message recheck throws.
        printJson(recheck(kind, value));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("watch match-id", "The identity of a Moment match given as JSON", {}, [](Arguments& a) {
    const std::string& path = onlyPositional(a, "watch match-id MATCH.json");
    return withFile(path, [](const Json& value) {
        // The identity is computed from the decoded match by id(), not read from the file, and is
        // written by the same encoder that recheck uses for match-id.
        printJson(encodeMomentMatchID(decodeMomentMatchFixture(value).id()));
        return 0;
    });
});

}  // namespace
