/*
 * Checks the table of keyboard shortcuts from three sides: its contents and order, the text made
 * from an entry, and the bindings that Linux uses instead. An entry's modifiers and key name yield
 * both a plain identifier and a glyph form, and the tests hold these to one fixed modifier order.
 * The Linux tests go through the override rows first and then ask for the binding of each entry,
 * expecting unlisted entries to pass through unchanged. Action titles serve as the keys there,
 * which works because an earlier test proves them unique.
 */
#include "Tovrin/shell/command_shortcut_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace policy = CommandShortcutPolicy;
using enum ShortcutModifier;

// The indexes pin places in the list, so adding, removing or moving an entry means updating the
// count and the positions after it.
TEST(CommandShortcutPolicy, HoldsTheFortySevenEntriesInOrderWithUniqueTitles) {
    ASSERT_EQ(policy::all.size(), 47U);
    EXPECT_EQ(policy::all.front()->action, "Save Moment Watch");
    EXPECT_EQ(policy::all[7]->action, "Tags\u2026");
    EXPECT_EQ(policy::all[17]->action, "Play/Pause");
    EXPECT_EQ(policy::all[26]->action, "Tovrin Help");
    EXPECT_EQ(policy::all[39]->action, "Merge\u2026");
    EXPECT_EQ(policy::all[41]->action, "Tag Moment\u2026");
    EXPECT_EQ(policy::all.back()->action, "Move Entry Down");
    EXPECT_EQ(policy::tags.action, TovrinActionTitles::tags);

    std::set<std::string_view> titles;
    // insert gives false in "second" for a title already present, so a duplicate is reported by
    // its name.
    for (const auto* entry : policy::all) EXPECT_TRUE(titles.insert(entry->action).second) << entry->action;
}

TEST(CommandShortcutPolicy, EveryKeyNameNamesItsKey) {
    // The key is either a character or a named key, and the entry stores its name separately; this
    // rebuilds the name from the key so that the two cannot drift apart. A named key added without
    // a case here yields an empty string and fails the comparison.
    const auto nameOf = [](const ShortcutKey& key) -> std::string {
        if (const char* character = std::get_if<char>(&key)) return std::string(1, *character);
        switch (std::get<ShortcutNamedKey>(key)) {
        case ShortcutNamedKey::returnKey: return "return";
        case ShortcutNamedKey::deleteKey: return "delete";
        case ShortcutNamedKey::space: return "space";
        case ShortcutNamedKey::leftArrow: return "left";
        case ShortcutNamedKey::rightArrow: return "right";
        case ShortcutNamedKey::upArrow: return "up";
        case ShortcutNamedKey::downArrow: return "down";
        }
        return {};
    };
    for (const auto* entry : policy::all) EXPECT_EQ(nameOf(entry->key), entry->keyName) << entry->action;
}

TEST(CommandShortcutPolicy, ShowsModifiersInGlyphOrderWhateverOrderTheSetWasBuiltIn) {
    std::vector<ShortcutModifier> modifiers{command, control, shift};
    // next_permutation stops after the last ordering, so only a sorted start visits all 3! = 6 of
    // them.
    std::sort(modifiers.begin(), modifiers.end());
    do {
        ShortcutModifierSet set;
        for (ShortcutModifier m : modifiers) set.insert(m);
        const policy::Shortcut shortcut{"Any", 't', "t", set, {}};
        EXPECT_EQ(shortcut.modifierSymbols(), "\u2303\u21E7\u2318");
        EXPECT_EQ(shortcut.identifier(), "control+shift+command+t");
    } while (std::next_permutation(modifiers.begin(), modifiers.end()));
    EXPECT_EQ((ShortcutModifierSet{shift, option}), (ShortcutModifierSet{option, shift}));
}

TEST(CommandShortcutPolicy, DisplaysKeysByName) {
    struct Case {
        std::string_view keyName;
        std::string display;
    };
    const Case cases[] = {
        {"delete", "Delete"}, {"return", "Return"}, {"space", "Space"}, {"left", "\u2190"}, {"right", "\u2192"},
        {"up", "\u2191"},     {"down", "\u2193"},   {"e", "E"},         {"\\", "\\"},       {"[", "["},
        {"/", "/"},           {"\u00e9", "\u00c9"}, {"f2", "F2"},       {"escape", "Escape"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shortcutKeyDisplay(c.keyName), c.display) << c.keyName;
}

TEST(CommandShortcutPolicy, IdentifiesAndShowsTheEntriesTheWayTheHelpWindowDoes) {
    struct Case {
        // A reference, so the checks read the policy's own entry and not a copy.
        const policy::Shortcut& entry;
        std::string identifier;
        std::string glyphForm;
    };
    const Case cases[] = {
        {policy::toggleFavorite, "control+command+t", "\u2303\u2318T"},
        // The modifiers' order is the glyphs' order, shift before command.
        {policy::merge, "shift+command+e", "\u21E7\u2318E"},
        {policy::playPause, "space", "Space"},
        {policy::normalSpeed, "shift+]", "\u21E7]"},
        {policy::moveToTrash, "delete", "Delete"},
        {policy::splitMomentAtPlayhead, "option+\\", "\u2325\\"},
        {policy::showHideTranscript, "option+command+t", "\u2325\u2318T"},
        {policy::moveEntryDown, "option+command+down", "\u2325\u2318\u2193"},
        {policy::back, "command+b", "\u2318B"},
        {policy::zoomOut, "command+-", "\u2318-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry.action));
        EXPECT_EQ(c.entry.identifier(), c.identifier);
        EXPECT_EQ(c.entry.glyphForm(), c.glyphForm);
    }
    // Two entries share an identity in different sheets.
    EXPECT_EQ(policy::saveMomentWatch.identifier(), "command+return");
    // An identifier is therefore no unique key over the whole list; the action title is.
    EXPECT_EQ(policy::rename.identifier(), policy::saveMomentWatch.identifier());
    EXPECT_TRUE(policy::moveToTrash.modifiers.empty());
    EXPECT_EQ(policy::back.alternate, "Esc");
    EXPECT_EQ(policy::fit.alternate, "0");
    EXPECT_FALSE(policy::find.alternate);
}

TEST(CommandShortcutPolicy, LinuxOverridesReplaceOnlyTheirEntriesAndKeepAlternates) {
    std::set<std::string_view> overridden;
    for (const auto& row : policy::linuxOverrides) {
        // Rows point to their entries, and this compares addresses: a row must refer to an object
        // that is itself in the list.
        EXPECT_NE(std::find(policy::all.begin(), policy::all.end(), row.entry), policy::all.end());
        EXPECT_TRUE(overridden.insert(row.entry->action).second) << "twice: " << row.entry->action;
        EXPECT_FALSE(row.modifiers.contains(control)) << row.entry->action << " uses Meta";
        EXPECT_FALSE(row.reason.empty());
    }
    for (const auto* entry : policy::all) {
        SCOPED_TRACE(std::string(entry->action));
        const auto binding = policy::linuxBinding(*entry);
        // Checked in both directions: a listed entry must be marked as overridden, and an unlisted
        // one must not be.
        EXPECT_EQ(binding.overridden, overridden.contains(entry->action));
        if (!binding.overridden) {
            EXPECT_EQ(binding.keyName, entry->keyName);
            EXPECT_EQ(binding.modifiers, entry->modifiers);
        }
        // Only the presence of an alternate must survive, not its spelling: "Esc" on the back
        // entry becomes "escape" in its binding.
        EXPECT_EQ(binding.alternateKeyName.has_value(), entry->alternate.has_value());
        EXPECT_FALSE(policy::scopes(*entry).empty());
    }
    // Back goes from command+b to option+left and is marked as overridden, while zoom in keeps its
    // own key and the mark stays false.
    EXPECT_EQ(policy::linuxBinding(policy::back),
              (policy::LinuxShortcutBinding{"left", {option}, "escape", true}));
    EXPECT_EQ(policy::linuxBinding(policy::zoomIn), (policy::LinuxShortcutBinding{"=", {command}, "=", false}));
    // A copy of an entry is the entry.
    const policy::Shortcut copy = policy::rename;
    // The copy has another address than the entry in the list, so a lookup by pointer alone would
    // miss the override and not return "f2".
    EXPECT_EQ(policy::linuxBinding(copy).keyName, "f2");
}

}  // namespace
}  // namespace tovrin
