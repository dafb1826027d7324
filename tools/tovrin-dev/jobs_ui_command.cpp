// The Jobs button and panel from outside: build them over the records of a
// history file, take a screenshot and print the widget tree.
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/jobsui/jobs_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>
#include <utility>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Draws the Jobs button, and with --open its panel, over job records taken from a JSON file, saves
// the picture as a PNG and prints the widgets as JSON. Control runs straight through uiCommand:
// the records are read before Qt starts, replayed into a centre held in memory, and the button is
// then built on that centre. The centre and the button get the same fixed instant as their clock.
// Grabbing and describing the widgets come last, once the event loop has had time to lay them out.
SystemTime dateArgument(const std::string& text) {
    if (auto date = json::parseISO8601(text)) return *date;
    // Only text refused as ISO 8601 gets here. stod stops at the first character it cannot use, so
    // "12.5" sets used to 4, the whole length, while "12.5x" also sets it to 4 but has 5
    // characters and falls through to the error.
    try {
        std::size_t used = 0;
        const double seconds = std::stod(text, &used);
        if (used == text.size()) return json::fromSecondsSince2001(seconds);
    } catch (const std::exception&) {
    }
    // A number with trailing text ends here, and so does text for which stod throws, since the
    // empty handler lets it fall through. One message covers them all.
    throw CommandError("--now is not a date (seconds since 2001 or ISO 8601): " + text);
}

// The file is read outside the try, so a failure of readJsonFile keeps its own message; only a
// decoding failure is reworded to name the path.
std::vector<BackgroundActivityRecord> readRecords(const std::string& path) {
    // Read without the centre's relaunch recovery, so active jobs stay active
    // and the file is never rewritten or isolated.
    const Json document = readJsonFile(path);
    try {
        return decodeBackgroundActivityRecords(document);
    } catch (const std::exception& error) {
        throw CommandError(path + " does not hold job records: " + error.what());
    }
}

// Rebuilds each record in an in-memory centre through the centre's own
// operations, with handlers that do nothing, so the controls offered match
// the stored capabilities. Queued has no operation that enters it and is
// shown as running.
void replay(BackgroundActivityCenter& center, const std::vector<BackgroundActivityRecord>& records) {
    const auto nothing = [] {};
    for (const auto& r : records) {
        const auto& caps = r.capabilities;
        // An absent canRunNow counts as false. Such a deferred record needs one call and takes no
        // handlers. A deferred record that can run now goes the long way instead, because its
        // control needs a runNow handler, and it ends in the default case of the switch below.
        if (r.state == BackgroundActivityState::deferred && !caps.canRunNow.value_or(false)) {
            center.recordDeferred(r.id, r.kind, r.title, r.magnitude, r.startedAt, r.settleTime(),
                                  r.message.value_or(std::string()));
            continue;
        }
        BackgroundActivityHandlers handlers;
        // A paused or pausing record gets a pause handler even if its stored capabilities do not
        // offer pausing, because the switch below brings it back to that state through
        // requestPause.
        const bool pausedish = r.state == BackgroundActivityState::paused || r.state == BackgroundActivityState::pausing;
        if (caps.canCancel) handlers.cancel = nothing;
        if (caps.canPause || pausedish) handlers.pause = nothing;
        if (caps.canResume) handlers.resume = nothing;
        if (caps.canRetry) handlers.retry = nothing;
        if (caps.canRunNow.value_or(false)) handlers.runNow = nothing;
        if (caps.canSkipCurrent.value_or(false)) handlers.skipCurrent = nothing;
        // Has to come before the other calls for this record, which all find the activity by r.id.
        center.start(r.id, r.kind, r.title, r.magnitude, r.phase, r.startedAt, handlers);
        if (r.progress) center.updateProgress(r.id, r.phase, r.progress);
        if (r.transcriptionOutcomes)
            center.setTranscriptionOutcomes(r.id, *r.transcriptionOutcomes,
                                            r.transcriptionOutcomeTotalCount.value_or(0));
        switch (r.state) {
        case BackgroundActivityState::queued:
        case BackgroundActivityState::running: break;
        case BackgroundActivityState::pausing: center.requestPause(r.id); break;
        // Paused is entered in two steps, a request and its confirmation. A record stored without
        // a phase is confirmed with the text "Paused".
        case BackgroundActivityState::paused:
            center.requestPause(r.id);
            center.confirmPause(r.id, r.phase.value_or("Paused"));
            break;
        case BackgroundActivityState::cancelling: center.markCancelling(r.id); break;
        // Takes the settled states and also the deferred records that can run now. The stored
        // settleTime is passed on, so the end of the job does not become the time of the replay.
        default:
            center.finish(r.id, r.state, r.message, r.recoverySuggestion, r.failure, r.outputs, r.settleTime());
            break;
        }
        // Comes after the state change so that the stored values have the last word on these two
        // controls for a job that is still open; an absent value again counts as false.
        if (!isSettled(r.state)) {
            center.setSkipCurrentAvailable(r.id, caps.canSkipCurrent.value_or(false));
            center.setRunNowAvailable(r.id, caps.canRunNow.value_or(false));
        }
    }
}

// Widgets other than labels and buttons give an empty string, and widgetTree then leaves the
// "text" key out. Button text is returned as set, including any & that marks a mnemonic.
QString visibleText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    return {};
}

// Recurses over the visible child widgets. The window argument stays the same at each depth,
// because visibility is judged relative to that root. Empty properties are left out to keep the
// output short.
Json widgetTree(const QWidget* widget, const QWidget* window) {
    Json node = {{"class", widget->metaObject()->className()},
                 {"objectName", widget->objectName().toStdString()},
                 {"enabled", widget->isEnabled()}};
    if (const QString text = visibleText(widget); !text.isEmpty()) node["text"] = text.toStdString();
    if (!widget->toolTip().isEmpty()) node["toolTip"] = widget->toolTip().toStdString();
    if (!widget->accessibleName().isEmpty()) node["accessibleName"] = widget->accessibleName().toStdString();
    if (!widget->accessibleDescription().isEmpty())
        node["accessibleValue"] = widget->accessibleDescription().toStdString();
    Json children = Json::array();
    for (const QObject* child : widget->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // Skipping a hidden widget drops its whole subtree. Nested windows are skipped too, which
        // is why uiCommand prints the popover's tree separately.
        if (!w || w->isWindow() || !w->isVisibleTo(window)) continue;
        children.push_back(widgetTree(w, window));
    }
    if (!children.empty()) node["children"] = std::move(children);
    return node;
}

// Waits while still delivering events; a plain sleep would leave posted layout and paint work
// undone.
void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the picture depends on: the popover's size and the rows it has built
// (rows are built lazily, once their slot is in view after layout).
std::pair<QSize, int> popoverLook(const QWidget* popover) {
    // The count -1 tells a missing or hidden popover from a visible one without rows, which gives
    // 0, so its appearance counts as a change of look.
    if (!popover || !popover->isVisible()) return {QSize(), -1};
    int built = 0;
    for (const QWidget* child : popover->findChildren<QWidget*>())
        if (child->objectName().startsWith("background-activity-")) ++built;
    return {popover->size(), built};
}

// Runs events for at least minMs and then until the look has held for three
// passes in a row (at most maxMs): layout and row building chain through
// posted events, which a loaded machine may not have run within a fixed time.
void runEventsUntilSettled(const std::function<std::pair<QSize, int>()>& look, int minMs, int maxMs) {
    QElapsedTimer clock;
    clock.start();
    runEventsFor(minMs);
    std::pair<QSize, int> last = look();
    // A different look resets the count: after a first look A, the looks B, B, B, B give stable 0,
    // 1, 2, 3 and end the loop. The limit is tested between passes and includes minMs, so the last
    // pass can run a little beyond it.
    for (int stable = 0; stable < 3 && clock.elapsed() < maxMs;) {
        runEventsFor(50);
        const auto now = look();
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
}

int uiCommand(Arguments& a) {
    const std::string historyPath = a.required("history");
    const std::string screenshotPath = a.required("screenshot");
    const SystemTime now = a.value("now") ? dateArgument(*a.value("now")) : std::chrono::system_clock::now();
    const auto records = readRecords(historyPath);

    // Must precede the QApplication, which chooses its platform plugin when constructed. The
    // offscreen platform is used only when all three variables are unset or empty, so an explicit
    // choice or an existing display is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static;
    // argv ends with a null pointer as in main.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    auto jobs = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, now, [now] { return now; }, 0);
    BackgroundActivityCenter& center = *jobs;
    replay(center, records);
    // Declared before the window because the button is built from parts of this state: locals are
    // destroyed in reverse order, so the window and its button go first.
    test::TemporaryAppState made(jobs);
    AppState& state = *made.state;

    QMainWindow window;
    window.setObjectName("tovrin-dev.jobs-ui.window");
    TovrinAppearanceSettings appearance;
    appearance.colorScheme = a.has("dark") ? TovrinColorScheme::dark : TovrinColorScheme::light;
    auto* source = new TovrinFixedAppearanceSource(appearance, &window);
    new TovrinDesignRootModifier(&window, source);
    auto* toolbar = window.addToolBar("Main");
    toolbar->setMovable(false);
    // This spacer and the one after the button both expand, so they share the free width and hold
    // the button in the middle of the toolbar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    BackgroundActivityButton::Options options;
    options.now = [now] { return now; };
    auto* button = new BackgroundActivityButton(
        {state.services().backgroundActivities(), state.desktop(), state.window(), state.locationsNavigation()},
        &window, std::move(options));
    toolbar->addWidget(button);
    auto* spacer2 = new QWidget;
    spacer2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer2);
    auto* central = new TovrinColorSurface(TovrinColorRole::content);
    window.setCentralWidget(central);
    window.resize(900, 620);
    window.show();
    // Long enough for the processing indicator's 0.6 s debounce.
    runEventsFor(center.activeRecords().empty() ? 100 : 800);
    if (a.has("open")) {
        button->setPresented(true);
        // The button is asked for its popover again on each pass, so one that is created late is
        // still noticed.
        runEventsUntilSettled([button] { return popoverLook(button->popover()); }, 150, test::eventWaitMs());
    }

    // Offscreen windows are grabbed one by one; the popover is drawn where
    // it stands relative to the main window.
    QRect area(window.frameGeometry().topLeft(), window.size());
    QWidget* popover = button->popover();
    const bool withPopover = popover && popover->isVisible();
    // The picture grows to hold both windows. With the main window at 0,0 and 900 by 620, a
    // popover at 700,60 of 360 by 400 widens the area to 1060 by 620.
    if (withPopover) area = area.united(QRect(popover->pos(), popover->size()));
    // The image is sized in device pixels, so a 900 by 620 area at ratio 2 becomes 1800 by 1240.
    // Setting the ratio on the image next lets the painter below work in logical coordinates.
    QImage image(area.size() * window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window.devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that painting has ended before the image is saved.
        // Screen positions are shifted by the corner of the area, and the popover is drawn second
        // so that it lies on top.
        QPainter painter(&image);
        painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
        if (withPopover) painter.drawPixmap(popover->pos() - area.topLeft(), popover->grab());
    }
    if (!image.save(QString::fromStdString(screenshotPath), "PNG"))
        throw CommandError("could not write the screenshot " + screenshotPath);

    Json tree = {{"screenshot", screenshotPath},
                 {"presented", button->isPresented()},
                 {"window", widgetTree(&window, &window)}};
    if (withPopover) tree["popover"] = widgetTree(popover, popover);
    printJson(tree);
    return 0;
}

TOVRIN_DEV_COMMAND("jobs ui",
                   "Show the Jobs button (and with --open the panel) over the records of --history FILE, write "
                   "--screenshot OUT.png and print the widget tree [--dark] [--now DATE]",
                   (std::vector<std::string>{"open", "dark"}), uiCommand);

}  // namespace
