// tovrin-dev commands of the typed time codes: reading them, the precise
// codes of seconds, and the Moment range two typed fields give.
//
//   timecode parse TEXT...                   [65.0, null, ...]
//   timecode format SECONDS...               ["01:05.25", ...]
//   timecode range START END [--duration D]  {"range": [s, e] | null, "summary": text}
//
// The plain codes of Moment citations stay with "watch timecode".
// Malformed arguments exit 1 with a message.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/momentinterval/typed_moment_range.h"
#include "Tovrin/timecode/time_code.h"

using namespace tovrin;
using namespace tovrin::dev;

TOVRIN_DEV_COMMAND("timecode parse", "Seconds of typed time codes (null where malformed)", {}, [](Arguments& a) {
    if (a.positional().empty()) throw CommandError("usage: timecode parse TEXT...");
    Json out = Json::array();
    for (const std::string& text : a.positional()) {
        const std::optional<double> seconds = parseTimeCode(text);
        out.push_back(seconds ? Json(*seconds) : Json(nullptr));
    }
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("timecode format", "Precise time codes of seconds, as editing fields show them", {},
                   [](Arguments& a) {
    if (a.positional().empty()) throw CommandError("usage: timecode format SECONDS...");
    Json out = Json::array();
    for (const std::string& text : a.positional()) out.push_back(preciseTimeCode(parseDouble(text, "a time")));
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("timecode range", "The Moment typed start and end fields give, with the line shown under them", {},
                   [](Arguments& a) {
    const auto& texts = a.positional(2, "timecode range START END [--duration D]");
    std::optional<double> duration;
    if (const auto text = a.value("duration")) duration = parseDouble(*text, "--duration");
    const std::optional<MomentInterval> range = typedMomentRange(texts[0], texts[1], duration);
    printJson(Json{{"range", range ? Json::array({range->startSeconds(), range->endSeconds()}) : Json(nullptr)},
                   {"summary", momentRangeSummary(texts[0], texts[1], duration)}});
    return 0;
});
