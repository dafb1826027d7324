// tovrin-dev tags edit-request REQUEST.json: the identity and title of the
// request a Moment's range editor is shown for.
//
//   {"url": "/Movies/a.mov", "tagIDs": ["…"], "tagNames": ["Chorus"],
//    "start": 12, "end": 20.5, "duration": 60}        (duration may be null or absent)
//
// Prints {"id", "title"}; a malformed request exits non-zero.
#include "command_registry.h"

#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Builds a MomentEditRequest from a JSON object and prints the id and title that the request
// itself computes; no tag database is opened. The object is checked as it is read, and the first
// bad member raises a CommandError before anything is printed. textList takes a missing list as
// empty, while seconds rejects a missing number, so the command tests for an optional number
// before calling it.
std::vector<std::string> textList(const Json& request, const char* key) {
    std::vector<std::string> out;
    if (!request.contains(key)) return out;
    const Json& value = request[key];
    if (!value.is_array()) throw CommandError(std::string("\"") + key + "\" must be an array of texts");
    for (const Json& item : value) {
        if (!item.is_string()) throw CommandError(std::string("\"") + key + "\" must be an array of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

double seconds(const Json& request, const char* key) {
    if (!request.contains(key) || !request[key].is_number())
        throw CommandError(std::string("\"") + key + "\" must be a number of seconds");
    return request[key].get<double>();
}

TOVRIN_DEV_COMMAND("tags edit-request", "The id and title of a Moment range editor's request: REQUEST.json", {},
                   [](Arguments& a) {
    const std::string path = a.positional(1, "tags edit-request REQUEST.json")[0];
    const Json request = readJsonFile(path);
    if (!request.is_object()) throw CommandError(path + ": a request is an object");
    if (!request.contains("url") || !request["url"].is_string() || request["url"].get<std::string>().empty())
        throw CommandError("\"url\" must be a file path");
    MomentEditRequest made;
    made.url = request["url"].get<std::string>();
    made.tagIDs = textList(request, "tagIDs");
    made.tagNames = textList(request, "tagNames");
    // An unusable pair comes back empty instead of throwing, so the message can be worded here.
    // From 12 to 20.5 passes; from 20.5 to 12 does not.
    const auto range = MomentInterval::ifValid(seconds(request, "start"), seconds(request, "end"));
    if (!range) throw CommandError("\"start\" and \"end\" are not a Moment (start at least 0 and not after the end)");
    made.range = *range;
    // Null and absent both leave the duration at its default, but a text such as "60" still fails
    // in seconds.
    if (request.contains("duration") && !request["duration"].is_null()) made.duration = seconds(request, "duration");
    printJson({{"id", made.id()}, {"title", made.title()}});
    return 0;
});

}  // namespace
