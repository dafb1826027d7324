// The help window from outside: a topic's content as JSON with the shortcut
// groups' shown keys, and each topic's page for ui shot.
#include "command_registry.h"

#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/uikit.h"

#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

int helpContentCommand(Arguments& a) {
    const std::string name = a.required("topic");
    const auto topic = fromRawValue<TovrinHelpTopic>(name);
    if (!topic) {
        std::string known;
        for (TovrinHelpTopic each : allCases<TovrinHelpTopic>()) known += (known.empty() ? "" : ", ") + rawValue(each);
        throw CommandError("unknown topic \"" + name + "\"; the topics are " + known, 2);
    }
    const TovrinHelpTopicContent page = helpTopicContent(*topic, &TovrinHelpView::keyLabel);
    Json sections = Json::array();
    for (const TovrinHelpSection& section : page.sections) {
        Json items = Json::array();
        for (const TovrinHelpItem& item : section.items)
            items.push_back({{"title", item.title}, {"detail", item.detail}, {"symbol", item.symbol}});
        sections.push_back({{"title", section.title}, {"items", items}});
    }
    Json groups = Json::array();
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

// ---- The help window's pages for ui shot

struct HelpPageFixture {
    HelpTopicSelection topic;
};

ViewGalleryView helpPage(TovrinHelpTopic topic) {
    return {"help." + rawValue(topic), "The help window on " + title(topic),
            QSize(TovrinHelpView::kDefaultWidth, TovrinHelpView::kDefaultHeight),
            [topic](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                auto& shared = fixture.make<HelpPageFixture>();
                shared.topic.setSelectedTopic(topic);
                return std::make_unique<TovrinHelpView>(shared.topic, [] {});
            }};
}

const bool kHelpPages = [] {
    for (TovrinHelpTopic topic : allCases<TovrinHelpTopic>()) ViewGallery::add(helpPage(topic));
    return true;
}();

}  // namespace
