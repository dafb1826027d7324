#pragma once
// The one table of command keyboard shortcuts. Menus, toolbar buttons,
// context menus, viewer key handling and the help window's Keyboard Shortcuts
// topic all read these entries, so what the help window lists is what a menu
// item really uses. An entry is written the desktop-neutral way (command,
// option, control, shift); how it is pressed on Linux is `linuxBinding`, the
// entry itself unless the override table replaces it. The widgets turn a
// binding into Qt key sequences (Tovrin/shell/shell_ui). Pure data, any thread.
//
//   using namespace tovrin;
//   CommandShortcutPolicy::merge.identifier();        // "command+shift+e"
//   CommandShortcutPolicy::toggleFavorite.glyphForm(); // "⌃⌘T"
//   CommandShortcutPolicy::linuxBinding(CommandShortcutPolicy::toggleFavorite);  // d with command: Ctrl+D
//   for (const auto* entry : CommandShortcutPolicy::all) ...

#include "TovrinInteractionTypes/choice_enumeration.h"
#include "TovrinInteractionTypes/shortcut_modifier.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovrin {

enum class ShortcutNamedKey { returnKey = 1, deleteKey, space, leftArrow, rightArrow, upArrow, downArrow };

// A character key, or one of the named keys.
using ShortcutKey = std::variant<char, ShortcutNamedKey>;

// The windows and sheets whose shortcuts are live at the same time; within
// one scope no two entries may share a key sequence.
enum class CommandShortcutScope { libraryWindow = 1, quickViewer, mergeReview, momentWatchSheet };

template <>
struct ChoiceEnumerationTraits<CommandShortcutScope> {
    static constexpr std::array<std::pair<CommandShortcutScope, const char*>, 4> names{{
        {CommandShortcutScope::libraryWindow, "libraryWindow"},
        {CommandShortcutScope::quickViewer, "quickViewer"},
        {CommandShortcutScope::mergeReview, "mergeReview"},
        {CommandShortcutScope::momentWatchSheet, "momentWatchSheet"},
    }};
};

// "←" for "left", "Return", "Delete", "Space" and the other arrows; any other
// one-character name upper-cased ("t" is "T", "[" stays "["); any longer name
// capitalised ("f2" is "F2").
std::string shortcutKeyDisplay(std::string_view keyName);

namespace CommandShortcutPolicy {

struct Shortcut {
    std::string_view action;  // the command's title as menus and the help window show it
    ShortcutKey key;
    std::string_view keyName;  // "t", "[", "return", "delete", "space", "left", "right", "up", "down"
    ShortcutModifierSet modifiers;
    std::optional<std::string_view> alternate;  // a second key, shown after the shortcut ("Esc", "0")

    // The glyphs of the modifiers in the order ⌃ ⌥ ⇧ ⌘; empty for none.
    std::string modifierSymbols() const;
    // shortcutKeyDisplay of the key name.
    std::string keyDisplay() const;
    // "control", "option", "shift", "command" for those present, then the
    // key name, joined by "+": the help window's identity of a shortcut.
    std::string identifier() const;
    // modifierSymbols then keyDisplay: "⌃⌘T", "⇧]", "Space".
    std::string glyphForm() const;

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The modifiers as the table writes them.
inline constexpr auto kCommand = ShortcutModifier::command;
inline constexpr auto kOption = ShortcutModifier::option;
inline constexpr auto kControl = ShortcutModifier::control;
inline constexpr auto kShift = ShortcutModifier::shift;

inline constexpr Shortcut saveMomentWatch{"Save Moment Watch", ShortcutNamedKey::returnKey, "return", {kCommand}, {}};
inline constexpr Shortcut find{"Find", 'f', "f", {kCommand}, {}};
inline constexpr Shortcut nextMatch{"Next Match", 'g', "g", {kCommand}, {}};
inline constexpr Shortcut previousMatch{"Previous Match", 'g', "g", {kCommand, kShift}, {}};
inline constexpr Shortcut open{"Open", 'o', "o", {kCommand}, {}};
inline constexpr Shortcut toggleFavorite{"Toggle Favorite", 't', "t", {kCommand, kControl}, {}};
inline constexpr Shortcut toggleTranscription{"Toggle Transcription", 't', "t", {kCommand, kShift}, {}};
inline constexpr Shortcut tags{TovrinActionTitles::tags, 't', "t", {kCommand, kControl, kShift}, {}};
inline constexpr Shortcut rename{"Rename", ShortcutNamedKey::returnKey, "return", {kCommand}, {}};
inline constexpr Shortcut moveToTrash{"Move to Trash", ShortcutNamedKey::deleteKey, "delete", {}, {}};
inline constexpr Shortcut back{"Back", 'b', "b", {kCommand}, "Esc"};
inline constexpr Shortcut previousItem{"Previous Item", ShortcutNamedKey::leftArrow, "left", {}, {}};
inline constexpr Shortcut nextItem{"Next Item", ShortcutNamedKey::rightArrow, "right", {}, {}};
inline constexpr Shortcut previousOpenedFile{"Previous Opened File", '[', "[", {kCommand}, {}};
inline constexpr Shortcut nextOpenedFile{"Next Opened File", ']', "]", {kCommand}, {}};
inline constexpr Shortcut goUp{"Go Up", ShortcutNamedKey::upArrow, "up", {kCommand}, {}};
inline constexpr Shortcut refreshFolder{"Refresh Folder", 'r', "r", {kCommand}, {}};
inline constexpr Shortcut playPause{"Play/Pause", ShortcutNamedKey::space, "space", {}, {}};
inline constexpr Shortcut mute{"Mute", 'm', "m", {}, {}};
inline constexpr Shortcut skipBack{"Skip Back", 'j', "j", {}, {}};
inline constexpr Shortcut skipForward{"Skip Forward", 'l', "l", {}, {}};
inline constexpr Shortcut stepBackFrame{"Step Back Frame", ',', ",", {}, {}};
inline constexpr Shortcut stepForwardFrame{"Step Forward Frame", '.', ".", {}, {}};
inline constexpr Shortcut slower{"Slower", '[', "[", {}, {}};
inline constexpr Shortcut normalSpeed{"Normal Speed", ']', "]", {kShift}, {}};
inline constexpr Shortcut faster{"Faster", ']', "]", {}, {}};
inline constexpr Shortcut help{"Tovrin Help", '/', "/", {kCommand}, {}};
inline constexpr Shortcut fit{"Fit", '0', "0", {kCommand}, "0"};
inline constexpr Shortcut actualSize{"Actual Size", '1', "1", {kCommand}, "1"};
inline constexpr Shortcut zoomIn{"Zoom In", '=', "=", {kCommand}, "="};
inline constexpr Shortcut zoomOut{"Zoom Out", '-', "-", {kCommand}, "-"};
inline constexpr Shortcut rotateRight{"Rotate Right", 'r', "r", {}, {}};
inline constexpr Shortcut rotateLeft{"Rotate Left", 'r', "r", {kShift}, {}};
inline constexpr Shortcut playPauseVideo{"Play/Pause Video", 'k', "k", {}, {}};
inline constexpr Shortcut playMode{"Play Mode", 'f', "f", {}, {}};
inline constexpr Shortcut showHideLibrary{"Show/Hide Library", 's', "s", {kCommand, kOption}, {}};
inline constexpr Shortcut showHideInspector{"Show/Hide Inspector", 'i', "i", {kCommand, kOption}, {}};
inline constexpr Shortcut showHideTranscript{"Show/Hide Transcript", 't', "t", {kCommand, kOption}, {}};
inline constexpr Shortcut exportMoments{"Export Moments", 'e', "e", {kCommand}, {}};
inline constexpr Shortcut merge{"Merge\u2026", 'e', "e", {kCommand, kShift}, {}};
inline constexpr Shortcut startMoment{"Start Moment", 'i', "i", {}, {}};
inline constexpr Shortcut tagMoment{"Tag Moment\u2026", 'o', "o", {}, {}};
inline constexpr Shortcut setMomentStartToPlayhead{"Set Moment Start to Playhead", '[', "[", {kOption}, {}};
inline constexpr Shortcut setMomentEndToPlayhead{"Set Moment End to Playhead", ']', "]", {kOption}, {}};
inline constexpr Shortcut splitMomentAtPlayhead{"Split Moment at Playhead", '\\', "\\", {kOption}, {}};
inline constexpr Shortcut moveEntryUp{"Move Entry Up", ShortcutNamedKey::upArrow, "up", {kCommand, kOption}, {}};
inline constexpr Shortcut moveEntryDown{"Move Entry Down", ShortcutNamedKey::downArrow, "down", {kCommand, kOption},
                                        {}};

// Every entry, in the table's order.
inline constexpr std::array<const Shortcut*, 47> all{
    &saveMomentWatch, &find, &nextMatch, &previousMatch, &open, &toggleFavorite, &toggleTranscription, &tags,
    &rename, &moveToTrash, &back, &previousItem, &nextItem, &previousOpenedFile, &nextOpenedFile, &goUp,
    &refreshFolder, &playPause, &mute, &skipBack, &skipForward, &stepBackFrame, &stepForwardFrame, &slower,
    &normalSpeed, &faster, &help, &fit, &actualSize, &zoomIn, &zoomOut, &rotateRight, &rotateLeft,
    &playPauseVideo, &playMode, &showHideLibrary, &showHideInspector, &showHideTranscript, &exportMoments, &merge,
    &startMoment, &tagMoment, &setMomentStartToPlayhead, &setMomentEndToPlayhead, &splitMomentAtPlayhead,
    &moveEntryUp, &moveEntryDown,
};

// The scopes an entry is live in, in scope order.
std::vector<CommandShortcutScope> scopes(const Shortcut& shortcut);

// ---- Linux

// How an entry is pressed on Linux, in the names of the key mapping
// (Tovrin/uikit/key_mapping.h: command is Ctrl, option Alt, control Meta).
struct LinuxShortcutBinding {
    std::string_view keyName;  // "f2", "forwarddelete", "left", "t"
    ShortcutModifierSet modifiers;
    std::optional<std::string_view> alternateKeyName;  // "escape" for the alternate "Esc"
    bool overridden = false;                           // replaced by the override table

    friend bool operator==(const LinuxShortcutBinding&, const LinuxShortcutBinding&) = default;
};

// Where the desktop's convention wins over the mapping: the key and
// modifiers Linux users expect, and why. Alternates are kept.
struct LinuxShortcutOverride {
    const Shortcut* entry;
    std::string_view keyName;
    ShortcutModifierSet modifiers;
    std::string_view reason;
};

inline constexpr std::array<LinuxShortcutOverride, 10> linuxOverrides{{
    {&rename, "f2", {}, "file managers rename with F2; Save Moment Watch keeps Ctrl+Return"},
    {&moveToTrash, "forwarddelete", {}, "Delete is the key Linux users press to trash (the mapping gives Backspace)"},
    {&back, "left", {kOption}, "back is Alt+Left"},
    {&previousOpenedFile, "left", {kOption}, "back and forward; the quick viewer has no Back"},
    {&nextOpenedFile, "right", {kOption}, "back and forward; the quick viewer has no Back"},
    {&toggleFavorite, "d", {kCommand}, "Meta combinations belong to the desktop; Ctrl+D bookmarks"},
    {&tags, "t", {kCommand}, "Meta combinations belong to the desktop; there are no tabs here"},
    {&showHideTranscript, "r", {kCommand, kOption}, "Ctrl+Alt+T opens a terminal on many desktops"},
    {&moveEntryUp, "up", {kCommand, kShift}, "Ctrl+Alt+arrows switch workspaces"},
    {&moveEntryDown, "down", {kCommand, kShift}, "Ctrl+Alt+arrows switch workspaces"},
}};

// Keys no entry may take on Linux: the application's own conventions
// outside this table and what desktops keep for themselves. Besides these,
// no entry uses control (Meta), which belongs to the desktop.
struct ReservedLinuxShortcut {
    std::string_view keyName;
    ShortcutModifierSet modifiers;
    std::string_view heldBy;
};

inline constexpr std::array<ReservedLinuxShortcut, 9> linuxReserved{{
    {"q", {kCommand}, "Quit"},
    {"w", {kCommand}, "Close Window"},
    {",", {kCommand}, "Settings"},
    {"f11", {}, "Full Screen"},
    {"t", {kCommand, kOption}, "the desktop's terminal"},
    {"left", {kCommand, kOption}, "the desktop's workspace switching"},
    {"right", {kCommand, kOption}, "the desktop's workspace switching"},
    {"up", {kCommand, kOption}, "the desktop's workspace switching"},
    {"down", {kCommand, kOption}, "the desktop's workspace switching"},
}};

// The entry's own key, modifiers and alternate unless an override row names it.
LinuxShortcutBinding linuxBinding(const Shortcut& shortcut);

}  // namespace CommandShortcutPolicy

}  // namespace tovrin
