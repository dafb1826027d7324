// `ui dialogs`: the one sheet or alert the library window would show for a
// fixture of pending members, and with --press what a button changes:
//
//   tovrin-dev ui dialogs --state pending.json
//   tovrin-dev ui dialogs --state pending.json --press "Move 1 File to Trash"
//
// Sizes are formatted in the C locale so the output is the same everywhere.
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/dialog_fixture.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

Json currentJson(const DialogPresenter& presenter) {
    const auto request = presenter.current();
    return request ? encodeDialogRequest(*request) : Json(nullptr);
}

int dialogsCommand(Arguments& a) {
    const Json fixture = readJsonFile(a.required("state"));
    ensureCoreApplication();
    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    try {
        applyDialogFixture(state, fixture);
    } catch (const std::invalid_argument& error) {
        throw CommandError(error.what(), 2);
    }
    DialogPresenter presenter(state, QLocale::c());
    Json out{{"dialog", currentJson(presenter)}};
    if (const auto title = a.value("press")) {
        const auto request = presenter.current();
        if (!request) throw CommandError("no dialog is shown to press " + *title, 2);
        const Json before = dialogMembers(state);
        const auto pressed = presenter.press(request->kind, *title);
        if (!pressed) throw CommandError("the dialog has no enabled button " + *title, 2);
        QFuture<void> task = *pressed;
        if (!awaitCondition([&] { return task.isFinished(); })) throw CommandError("the pressed action did not end");
        // Follow-ups the action posted run before the members are read.
        tovrin::dev::awaitEvents(0);
        out["press"] = *title;
        out["changes"] = changedDialogMembers(before, dialogMembers(state));
        out["after"] = currentJson(presenter);
    }
    printJson(out);
    return 0;
}

TOVRIN_DEV_COMMAND("ui dialogs",
                   "The library window's dialog for a fixture of pending members: --state FILE.json "
                   "[--press TITLE] (then the member changes the press made and the dialog after it)",
                   {}, dialogsCommand);

}  // namespace
