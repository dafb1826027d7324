// The help window from outside: a topic's content as JSON with the shortcut
// groups' shown keys, and each topic's page for ui shot.
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/design/design.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/uikit.h"

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Prints a help topic as JSON, plays a launch up to its Getting Started presentation, and
// registers one gallery page per help topic. The content command reads the same shell functions
// and key labels as the help view, so its output follows the window's text. The launch command
// depends on order: the platform is chosen before the application exists, and the settings, topic
// and scene manager are built before the library window and outlive it. The pages are added while
// static objects initialise.
int helpContentCommand(Arguments& a) {
    const std::string name = a.required("topic");
    const auto topic = fromRawValue<TovrinHelpTopic>(name);
    if (!topic) {
        std::string known;
        // Builds "a, b, c": the separator goes in front of each name but the first. The names come
        // from allCases, so a topic added to the enum is listed without a change here.
        for (TovrinHelpTopic each : allCases<TovrinHelpTopic>()) known += (known.empty() ? "" : ", ") + rawValue(each);
        throw CommandError("unknown topic \"" + name + "\"; the topics are " + known, 2);
    }
    // The page text gets the same key formatter as the shortcut rows below, so a shortcut is
    // spelled alike in both places.
    const TovrinHelpTopicContent page = helpTopicContent(*topic, &TovrinHelpView::keyLabel);
    Json sections = Json::array();
    for (const TovrinHelpSection& section : page.sections) {
        Json items = Json::array();
        for (const TovrinHelpItem& item : section.items)
            items.push_back({{"title", item.title}, {"detail", item.detail}, {"symbol", item.symbol}});
        sections.push_back({{"title", section.title}, {"items", items}});
    }
    Json groups = Json::array();
    // For a topic without the grid, groups stays an empty array, so the shortcutGroups key is
    // present either way.
    if (topicShowsShortcutGrid(*topic))
        for (const TovrinHelpShortcutGroup& group : helpShortcutGroups()) {
            Json rows = Json::array();
            for (const CommandShortcutPolicy::Shortcut* shortcut : group.shortcuts)
                rows.push_back({{"action", std::string(shortcut->action)},
                                {"identifier", shortcut->identifier()},
                                {"keys", TovrinHelpView::keyLabel(*shortcut)}});
            groups.push_back({{"title", std::string(group.title)}, {"shortcuts", rows}});
        }
    printJson({{"topic", *topic},
               {"title", title(*topic)},
               {"symbol", symbol(*topic)},
               {"summary", page.summary},
               {"sections", sections},
               {"shortcutGroups", groups}});
    return 0;
}

TOVRIN_DEV_COMMAND("shell help-content",
                   "A help topic's summary, sections and items, and on keyboardShortcuts the shortcut groups with "
                   "their shown keys: --topic gettingStarted|browseAndView|searchAndTranscribe|tags|"
                   "keyboardShortcuts|privacyAndData (exit 2 on another)",
                   {}, helpContentCommand);

// A launch as far as Getting Started goes: a stand-in library window shown
// with the presenter over the defaults file, the launch flags and the
// process environment deciding whether it may present.
int gettingStartedCommand(Arguments& a) {
    // Without --defaults this is the file of the application's own domain, and the presenter below
    // works on it directly; pass a file to keep a trial run apart from it.
    const std::string file = a.value("defaults").value_or(
        SettingsPreferencesStore().fileOfDomain("com.tovrin.mac").string());
    const std::optional<std::string> screenshot = a.value("screenshot");
    // Mirrors a real argument list, with the program name first and the flags spelled out again
    // with their dashes, because the shell's launch checks read that form.
    QStringList arguments{QStringLiteral("tovrin")};
    for (const char* flag : {"ui-testing", "demo-studio"})
        if (a.has(flag)) arguments << QStringLiteral("--") + QString::fromLatin1(flag);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // On the display when there is one (a launch under Xvfb), else offscreen.
    preferOffscreenWithoutDisplay();
    // Qt picks its platform plugin while the application object is constructed, so the offscreen
    // preference has to be set before this line.
    const auto app = makeFixedLookApplication();
    QSettings defaults(QString::fromStdString(file), QSettings::IniFormat);
    // scenes is given topic and appearance by address or reference, so both are declared first and
    // are destroyed after it.
    HelpTopicSelection topic;
    TovrinFixedAppearanceSource appearance;
    SceneManager scenes(topic, &appearance, sceneReduceMotionOverride(arguments, environment));
    bool presented = false;
    {
        // The inner scope destroys the library window, and the presenter attached to it, while
        // defaults, topic, scenes and presented still exist; the presenter's callback refers to
        // the last two.
        QWidget library;
        library.setWindowTitle(QStringLiteral("Tovrin"));
        library.resize(720, 420);
        // Attached before show(), since it is the show that sets the presentation off.
        presentGettingStartedOnShow(&library, std::make_unique<AutomaticGettingStartedPresenter>(
                                                  defaults, topic, automaticallyPresentsGettingStarted(arguments, environment),
                                                  [&] {
                                                      presented = true;
                                                      scenes.openHelp();
                                                  }));
        library.show();
        // The presentation is queued behind the show; a short turn of the loop runs it.
        // A loop of its own: quitting the application would close its windows.
        QEventLoop turn;
        QTimer::singleShot(200, &turn, &QEventLoop::quit);
        turn.exec();
        // Null when no help window was opened. The JSON then says so, and a requested picture is
        // skipped without an error; only a failed write throws.
        QWidget* help = scenes.window(QString::fromLatin1(SceneManager::kHelpWindow));
        if (screenshot && help && !renderToPng(*help, help->size(), QString::fromStdString(*screenshot)))
            throw CommandError("could not write the picture " + *screenshot);
        // null means that no boolean is stored under the key, which is kept apart from a stored
        // false.
        Json flag = nullptr;
        if (const auto stored = storedBoolean(defaults, kGettingStartedPresentedKey)) flag = *stored;
        printJson({{"defaults", file},
                   {"enabled", automaticallyPresentsGettingStarted(arguments, environment)},
                   {"presented", presented},
                   {"helpWindowOpen", help != nullptr},
                   {"helpWindowTitle", help ? help->windowTitle().toStdString() : std::string()},
                   {"topic", topic.selectedTopic()},
                   {"presentedFlag", flag}});
        // Closes the help window while the topic and appearance behind it are still alive.
        scenes.closeWindow(QString::fromLatin1(SceneManager::kHelpWindow));
    }
    return 0;
}

TOVRIN_DEV_COMMAND("shell getting-started",
                   "Show a stand-in library window with the one-time Getting Started presentation: [--defaults FILE] "
                   "(else com.tovrin.mac.conf under $XDG_CONFIG_HOME/Tovrin) [--ui-testing] [--demo-studio] "
                   "[--screenshot PNG]",
                   (std::vector<std::string>{"ui-testing", "demo-studio"}), gettingStartedCommand);

// ---- The help window's pages for ui shot

struct HelpPageFixture {
    // Kept in the fixture because the view built on it outlives the lambda that creates it.
    HelpTopicSelection topic;
};

// Names the page after the topic's raw value, such as "help.tags". The builder copies topic, as it
// runs after this function has returned.
ViewGalleryView helpPage(TovrinHelpTopic topic) {
    return {"help." + rawValue(topic), "The help window on " + title(topic),
            QSize(TovrinHelpView::kDefaultWidth, TovrinHelpView::kDefaultHeight),
            [topic](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                auto& shared = fixture.make<HelpPageFixture>();
                // Set before the view is constructed, so the page starts out on its topic.
                shared.topic.setSelectedTopic(topic);
                return std::make_unique<TovrinHelpView>(shared.topic, [] {});
            }};
}

// The stored true has no meaning of its own; it gives the lambda a static initialiser to run in.
// Looping over allCases gives a new topic its page without an edit.
const bool kHelpPages = [] {
    for (TovrinHelpTopic topic : allCases<TovrinHelpTopic>()) ViewGallery::add(helpPage(topic));
    return true;
}();

}  // namespace
