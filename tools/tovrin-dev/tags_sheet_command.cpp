// The Manage Tags sheet from outside: open it over a tag database file, or
// draw it offscreen once it has loaded and checked the tagged files.
//
//   tags sheet --db FILE [--screenshot OUT.png] [--filter TEXT] [--dark] [--volume-facts F]
//
// With --screenshot it prints {"screenshot", "rows": [{"name", "files",
// "moments", "folders"}], "unavailable", "message"} and exits 0; without, the
// sheet stays open until "Done". A database that cannot be opened prints the
// tags commands' failure (see tags_failure.h).
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tags_failure.h"
#include "volume_facts_option.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/tags/tags_ui/tags_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

int sheetCommand(Arguments& a) {
    const std::string database = a.required("db");
    const auto screenshot = a.value("screenshot");
    if (screenshot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    const auto store = UserTagStore::open(database, volumeFactsOption(a));
    const SystemTime now = std::chrono::system_clock::now();
    test::TemporaryAppState made(
        std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, now, [now] { return now; }, 0));
    AppState& state = *made.state;
    state.userTags().setStore(store);
    if (const auto filter = a.value("filter")) state.tags().setManageTagsInitialFilter(*filter);
    state.tags().setManageTagsPresented(true);

    ManageTagsView sheet(state.tags(), state.services().userTags());
    state.userTags().setFileChooser(std::make_shared<TagFileDialogs>(&sheet));
    TovrinAppearanceSettings appearance;
    appearance.colorScheme = a.has("dark") ? TovrinColorScheme::dark : TovrinColorScheme::light;
    new TovrinDesignRootModifier(&sheet, new TovrinFixedAppearanceSource(appearance, &sheet));

    if (!screenshot) {
        QObject::connect(&state.tags(), &ObservableObject::changed, &app, [&](PropertyId id) {
            if (id == TagsProperty::isManageTagsPresented && !state.tags().isManageTagsPresented()) app.quit();
        });
        sheet.show();
        app.exec();
        printJson(Json{{"presented", state.tags().isManageTagsPresented()}});
        return 0;
    }

    // Drawn once the availability check has ended and the load it triggers is done.
    bool checkEnded = false;
    int loadsAfterCheck = 0;
    QObject::connect(&state.userTags(), &UserTagController::availabilityCheckEnded, &app, [&] { checkEnded = true; });
    QObject::connect(&sheet.model(), &ManageTagsViewModel::loadFinished, &app, [&] {
        if (checkEnded) ++loadsAfterCheck;
    });
    sheet.show();
    QElapsedTimer clock;
    clock.start();
    while (!(checkEnded && loadsAfterCheck > 0) && clock.elapsed() < 20'000) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!checkEnded) throw CommandError("the tagged files were not checked within 20 s");
    QCoreApplication::processEvents();

    if (!sheet.grab().save(QString::fromStdString(*screenshot), "PNG"))
        throw CommandError("could not write the screenshot " + *screenshot);
    Json rows = Json::array();
    for (const auto& tag : sheet.model().filteredSummaries())
        rows.push_back({{"name", tag.name}, {"files", tag.files}, {"moments", tag.ranges}, {"folders", tag.folders}});
    const auto& message = state.userTags().errorMessage();
    printJson(Json{{"screenshot", *screenshot},
                   {"rows", rows},
                   {"unavailable", state.userTags().unavailableSources().size()},
                   {"message", message ? Json(*message) : Json(nullptr)}});
    return 0;
}

TOVRIN_DEV_COMMAND("tags sheet",
                   "Open the Manage Tags sheet over --db FILE; with --screenshot OUT.png draw it offscreen once it has "
                   "loaded and print its rows [--filter TEXT] [--dark] [--volume-facts F]",
                   (std::vector<std::string>{"dark"}), [](Arguments& a) {
                       return reportingTagStoreFailures([&] { return sheetCommand(a); });
                   });

}  // namespace
