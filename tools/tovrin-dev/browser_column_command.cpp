// `tovrin-dev browser column --state FILE.json [--action A]`: what the
// browser column shows for a snapshot of the state, and what an action of
// its controls changes.
#include "command_registry.h"

#include "Tovrin/browsercontent/browsercontent.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

TOVRIN_DEV_COMMAND("browser column",
                   "What the browser column shows for --state FILE.json (content, pill, insets, Select All, state view, "
                   "transfer slot); --action select-all|dismiss-error|cancel-transfer|dismiss-transfer prints the "
                   "changed members",
                   {}, [](Arguments& arguments) {
    const std::string path = arguments.required("state");
    const Json input = readJsonFile(path);
    BrowserColumnSnapshot snapshot;
    try {
        snapshot = decodeBrowserColumnSnapshot(input);
    } catch (const json::DecodingError& error) {
        throw CommandError(path + ": " + error.what());
    }
    Json output = encodeBrowserColumn(snapshot);
    if (const auto raw = arguments.value("action")) {
        const auto action = browserColumnActionFromRaw(*raw);
        if (!action || (*action != BrowserColumnAction::selectAll && *action != BrowserColumnAction::dismissError &&
                        *action != BrowserColumnAction::cancelTransfer && *action != BrowserColumnAction::dismissTransfer))
            throw CommandError("unknown --action " + *raw +
                               " (select-all, dismiss-error, cancel-transfer or dismiss-transfer)");
        const BrowserColumnSnapshot after = applyBrowserColumnAction(snapshot, *action);
        output = {{"action", *raw}, {"changed", browserColumnChanges(snapshot, after)}, {"after", encodeBrowserColumn(after)}};
    }
    printJson(output);
    return 0;
});

}  // namespace
