// tovrin-dev tags playhead: the tag controller's range rules for editing a
// Moment at a playhead, without a store or a viewer:
//
//   tags playhead start|end|split --start S --end E --playhead P [--duration D]
//
// Prints the new range ({"startSeconds", "endSeconds"}), the two halves of a
// split as an array, or null when the rule refuses; exits 0 either way.
#include "command_registry.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

double secondsOption(const Arguments& a, const char* name) {
    const auto value = a.optionalDouble(name);
    if (!value) throw CommandError(std::string("--") + name + " takes seconds");
    return *value;
}

Json rangeJson(const MomentInterval& range) {
    return {{"startSeconds", range.startSeconds()}, {"endSeconds", range.endSeconds()}};
}

TOVRIN_DEV_COMMAND("tags playhead",
                   "Applies a Moment range rule at a playhead: start|end|split --start S --end E --playhead P "
                   "[--duration D]",
                   {}, [](Arguments& a) {
    const char* usage = "tags playhead start|end|split --start S --end E --playhead P [--duration D]";
    const std::string rule = a.positional(1, usage)[0];
    const double start = secondsOption(a, "start");
    const double end = secondsOption(a, "end");
    const double playhead = secondsOption(a, "playhead");
    const std::optional<double> duration = a.has("duration") ? std::optional(secondsOption(a, "duration"))
                                                             : std::nullopt;
    Json result = nullptr;
    if (rule == "start") {
        if (duration) throw CommandError("--duration applies to the end rule only");
        if (const auto range = UserTagController::rangeStartingAtPlayhead(start, end, playhead)) result = rangeJson(*range);
    } else if (rule == "end") {
        if (const auto range = UserTagController::rangeEndingAtPlayhead(duration, start, end, playhead))
            result = rangeJson(*range);
    } else if (rule == "split") {
        if (duration) throw CommandError("--duration applies to the end rule only");
        if (const auto halves = UserTagController::rangesSplitAtPlayhead(start, end, playhead))
            result = Json::array({rangeJson(halves->first), rangeJson(halves->second)});
    } else {
        throw CommandError(std::string("usage: ") + usage);
    }
    printJson(result);
    return 0;
});

}  // namespace
