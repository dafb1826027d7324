#pragma once
// What the help window says: for each topic a summary and titled sections of
// items, and for Keyboard Shortcuts the three groups of entries from the one
// shortcut table. Texts that name a key take it from that table at each call,
// through the label the caller gives (the widgets pass the Linux shown text,
// linuxShortcutText), so no text types a key of its own.
//
//   const TovrinHelpTopicContent page = helpTopicContent(TovrinHelpTopic::tags, label);
//   for (const TovrinHelpSection& section : page.sections) ...
//   if (topicShowsShortcutGrid(topic)) for (const auto& group : helpShortcutGroups()) ...
//
// Pure; any thread.

#include "Tovrin/shell/command_shortcut_policy.h"
#include "TovrinInteractionTypes/tovrin_help_topic.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// One explained feature; identified by its title.
struct TovrinHelpItem {
    std::string title;
    std::string detail;
    std::string symbol;  // a symbol name of the icon map

    friend bool operator==(const TovrinHelpItem&, const TovrinHelpItem&) = default;
};

struct TovrinHelpSection {
    std::string title;
    std::vector<TovrinHelpItem> items;

    friend bool operator==(const TovrinHelpSection&, const TovrinHelpSection&) = default;
};

struct TovrinHelpTopicContent {
    std::string summary;
    std::vector<TovrinHelpSection> sections;

    friend bool operator==(const TovrinHelpTopicContent&, const TovrinHelpTopicContent&) = default;
};

// One card of the Keyboard Shortcuts grid: entries of the table, in order.
struct TovrinHelpShortcutGroup {
    std::string_view title;
    std::vector<const CommandShortcutPolicy::Shortcut*> shortcuts;
};

// How a table entry's keys are shown ("Ctrl+Shift+E", "Space", "Alt+Left or Esc").
using HelpKeyLabel = std::function<std::string(const CommandShortcutPolicy::Shortcut&)>;

// The topic's page with every key named through `keyLabel`.
TovrinHelpTopicContent helpTopicContent(TovrinHelpTopic topic, const HelpKeyLabel& keyLabel);

// "Browser and Files", "Viewing and Playback", "Panels and Output": built
// once, kept for the process.
const std::vector<TovrinHelpShortcutGroup>& helpShortcutGroups();

// Only the Keyboard Shortcuts page shows the groups, after its one section.
constexpr bool topicShowsShortcutGrid(TovrinHelpTopic topic) { return topic == TovrinHelpTopic::keyboardShortcuts; }

}  // namespace tovrin
