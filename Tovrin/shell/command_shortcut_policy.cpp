/*
 * Derives what the shortcut table leaves out: display text, the scopes an entry is live in and its
 * Linux keys. The modifier text walks kShortcutModifierNames, so its order comes from that list
 * and not from how an entry was written. scopes and linuxBinding look an entry up by value, so a
 * copy finds the same row as the table's own object. The action title is part of that comparison,
 * which keeps Rename and Save Moment Watch apart although both are command and return.
 */
#include "Tovrin/shell/command_shortcut_policy.h"

#include <QString>


namespace tovrin {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kKeyDisplays{{
    {"left", "\u2190"},
    {"right", "\u2192"},
    {"up", "\u2191"},
    {"down", "\u2193"},
    {"return", "Return"},
    {"delete", "Delete"},
    {"space", "Space"},
}};

}  // namespace

std::string shortcutKeyDisplay(std::string_view keyName) {
    for (const auto& [name, display] : kKeyDisplays)
        if (name == keyName) return std::string(display);
    // Decoding to UTF-16 lets toUpper reach beyond ASCII. The empty check has to come before
    // name.at(0), which needs at least one unit.
    const QString name = QString::fromUtf8(keyName.data(), static_cast<qsizetype>(keyName.size()));
    if (name.isEmpty()) return {};
    // One character, which may take two UTF-16 units.
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // With "f2", first is 1 and the size 2, so this is skipped and the next line joins "F" and
    // "2"; "t" ends here as "T".
    if (name.size() == first) return name.toUpper().toStdString();
    return (name.left(first).toUpper() + name.mid(first)).toStdString();
}

namespace CommandShortcutPolicy {

using enum CommandShortcutScope;

namespace {

// Scope values start at 1, so bit 0 stays unused: libraryWindow is 2, quickViewer 4, mergeReview 8
// and momentWatchSheet 16.
constexpr unsigned bit(CommandShortcutScope scope) { return 1U << static_cast<unsigned>(scope); }

constexpr unsigned kLibrary = bit(libraryWindow);
constexpr unsigned kQuickViewer = bit(quickViewer);
constexpr unsigned kMergeReview = bit(mergeReview);
constexpr unsigned kWatchSheet = bit(momentWatchSheet);
// Both windows show the viewers (playing, zooming, finding) and the Help
// menu; the sheets have only their own few keys.
constexpr unsigned kWindows = kLibrary | kQuickViewer;

struct ScopeRow {
    const Shortcut* entry;
    unsigned scopes;
};

// An entry added to the header needs a row here too; without one, scopes returns an empty list for
// it.
constexpr ScopeRow kScopes[] = {
    {&saveMomentWatch, kWatchSheet},
    {&find, kWindows},
    {&nextMatch, kWindows},
    {&previousMatch, kWindows},
    {&open, kLibrary},
    {&toggleFavorite, kLibrary},
    {&toggleTranscription, kLibrary},
    {&tags, kLibrary},
    {&rename, kLibrary},
    {&moveToTrash, kLibrary},
    {&back, kLibrary},
    {&previousItem, kLibrary},
    {&nextItem, kLibrary},
    {&previousOpenedFile, kQuickViewer},
    {&nextOpenedFile, kQuickViewer},
    {&goUp, kLibrary},
    {&refreshFolder, kLibrary},
    {&playPause, kLibrary | kQuickViewer | kMergeReview},
    {&mute, kWindows},
    {&skipBack, kWindows},
    {&skipForward, kWindows},
    {&stepBackFrame, kWindows},
    {&stepForwardFrame, kWindows},
    {&slower, kWindows},
    {&normalSpeed, kWindows},
    {&faster, kWindows},
    {&help, kWindows},
    {&fit, kWindows},
    {&actualSize, kWindows},
    {&zoomIn, kWindows},
    {&zoomOut, kWindows},
    {&rotateRight, kWindows},
    {&rotateLeft, kWindows},
    {&playPauseVideo, kWindows},
    {&playMode, kWindows},
    {&showHideLibrary, kLibrary},
    {&showHideInspector, kLibrary},
    {&showHideTranscript, kWindows},
    {&exportMoments, kLibrary},
    {&merge, kLibrary},
    {&startMoment, kLibrary},
    {&tagMoment, kLibrary},
    {&setMomentStartToPlayhead, kLibrary},
    {&setMomentEndToPlayhead, kLibrary},
    {&splitMomentAtPlayhead, kLibrary},
    {&moveEntryUp, kMergeReview},
    {&moveEntryDown, kMergeReview},
};

// The key mapping's name of an alternate: "Esc" is the Escape key; the
// others are their one character.
std::string_view alternateKeyName(std::string_view alternate) { return alternate == "Esc" ? "escape" : alternate; }

}  // namespace

std::string Shortcut::modifierSymbols() const {
    std::string symbols;
    for (const auto& name : kShortcutModifierNames)
        if (modifiers.contains(name.modifier)) symbols += name.glyph;
    return symbols;
}

std::string Shortcut::keyDisplay() const { return shortcutKeyDisplay(keyName); }

std::string Shortcut::identifier() const {
    std::string joined;
    // Each word brings its own "+", so a shortcut without modifiers is the bare key name, such as
    // "space".
    for (const auto& name : kShortcutModifierNames)
        if (modifiers.contains(name.modifier)) joined.append(name.word).push_back('+');
    return joined.append(keyName);
}

std::string Shortcut::glyphForm() const { return modifierSymbols() + keyDisplay(); }

std::vector<CommandShortcutScope> scopes(const Shortcut& shortcut) {
    std::vector<CommandShortcutScope> live;
    // playPause has the mask 2 + 4 + 8 = 14, which yields libraryWindow, quickViewer and
    // mergeReview. The order follows allCases, not the way the mask is written.
    for (const auto& row : kScopes)
        if (*row.entry == shortcut)
            for (CommandShortcutScope scope : allCases<CommandShortcutScope>())
                if (row.scopes & bit(scope)) live.push_back(scope);
    return live;
}

LinuxShortcutBinding linuxBinding(const Shortcut& shortcut) {
    LinuxShortcutBinding binding{shortcut.keyName, shortcut.modifiers, std::nullopt, false};
    // Set before the override loop, which leaves it alone: Back becomes left with option and still
    // keeps "escape".
    if (shortcut.alternate) binding.alternateKeyName = alternateKeyName(*shortcut.alternate);
    for (const auto& row : linuxOverrides)
        if (*row.entry == shortcut) {
            binding.keyName = row.keyName;
            binding.modifiers = row.modifiers;
            binding.overridden = true;
        }
    return binding;
}

}  // namespace CommandShortcutPolicy

}  // namespace tovrin
