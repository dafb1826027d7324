/*
 * Checks how the shortcut policy's entries turn into Linux key sequences and display text, and
 * which of the resulting keys collide. The first test pins the mapping and its overrides entry by
 * entry, and the second runs the clash search over the real table and wants it empty. The last two
 * pass their own rows to the same search: one with the plain mapping, to show which clashes the
 * overrides remove, and one with made-up keys, to show how clashes are grouped by scope. The tests
 * share no state, so they can run in any order.
 */
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"

#include "Tovrin/uikit/key_mapping.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

namespace policy = CommandShortcutPolicy;

// Joins the sequences in PortableText, which does not change with platform or language, so the
// expected strings can be plain literals. The order is kept, because the first sequence is the
// main one; fit gives "Ctrl+0 | 0".
std::string portable(const QList<QKeySequence>& sequences) {
    QStringList texts;
    for (const QKeySequence& sequence : sequences) texts << sequence.toString(QKeySequence::PortableText);
    return texts.join(QStringLiteral(" | ")).toStdString();
}

TEST(CommandShortcutSequences, EntriesBecomeTheKeysLinuxUsersExpect) {
    struct Case {
        const policy::Shortcut& entry;
        const char* sequences;  // PortableText, " | " between them
        const char* shown;
    };
    const Case cases[] = {
        // Mapped as written: command is Ctrl, option Alt.
        {policy::saveMomentWatch, "Ctrl+Return | Ctrl+Enter", "Ctrl+Return"},
        {policy::merge, "Ctrl+Shift+E", "Ctrl+Shift+E"},
        {policy::goUp, "Ctrl+Up", "Ctrl+Up"},
        {policy::showHideLibrary, "Ctrl+Alt+S", "Ctrl+Alt+S"},
        {policy::setMomentStartToPlayhead, "Alt+[", "Alt+["},
        {policy::splitMomentAtPlayhead, "Alt+\\", "Alt+\\"},
        {policy::normalSpeed, "Shift+]", "Shift+]"},
        {policy::help, "Ctrl+/", "Ctrl+/"},
        // Without modifiers the key display shows them.
        {policy::playPause, "Space", "Space"},
        {policy::previousItem, "Left", "\u2190"},
        {policy::stepBackFrame, ",", ","},
        {policy::mute, "M", "M"},
        // Alternates are a second sequence, shown after " or ".
        {policy::fit, "Ctrl+0 | 0", "Ctrl+0 or 0"},
        {policy::zoomOut, "Ctrl+- | -", "Ctrl+- or -"},
        // The override table.
        {policy::rename, "F2", "F2"},
        {policy::moveToTrash, "Del", "Del"},
        {policy::back, "Alt+Left | Esc", "Alt+Left or Esc"},
        {policy::previousOpenedFile, "Alt+Left", "Alt+Left"},
        {policy::nextOpenedFile, "Alt+Right", "Alt+Right"},
        {policy::toggleFavorite, "Ctrl+D", "Ctrl+D"},
        {policy::tags, "Ctrl+T", "Ctrl+T"},
        {policy::showHideTranscript, "Ctrl+Alt+R", "Ctrl+Alt+R"},
        {policy::moveEntryUp, "Ctrl+Shift+Up", "Ctrl+Shift+Up"},
        {policy::moveEntryDown, "Ctrl+Shift+Down", "Ctrl+Shift+Down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry.action));
        EXPECT_EQ(portable(linuxShortcutSequences(c.entry)), c.sequences);
        // The display text is not simply the joined sequences: saveMomentWatch has both
        // Ctrl+Return and Ctrl+Enter but shows only the first, while fit shows both of its keys.
        EXPECT_EQ(linuxShortcutText(c.entry).toStdString(), c.shown);
    }
    // The cases above cover a selection; this loop goes through the whole table, so an entry added
    // with a key name the mapping cannot translate fails here by name.
    for (const auto* entry : policy::all) EXPECT_FALSE(linuxShortcutSequence(*entry).isEmpty()) << entry->action;
}

TEST(CommandShortcutSequences, NoTwoEntriesOfOneScopeShareASequenceAndNoneTakesAReservedOne) {
    const auto clashes = linuxShortcutClashes();
    // Reports each clash with its scope, key, reason and first entry, since the check for
    // emptiness below would not say which one to mend.
    for (const auto& clash : clashes)
        ADD_FAILURE() << rawValue(clash.scope) << ": " << clash.sequence.toString().toStdString() << " "
                      << clash.reason.toStdString() << " (" << clash.entries.front()->action << ")";
    EXPECT_TRUE(clashes.empty());
}

// The mapping alone, without the overrides, is what the override table mends.
TEST(CommandShortcutSequences, TheMappingAloneWouldTakeTheDesktopsKeys) {
    // Each entry gets one row with one sequence, taken straight from its key name and modifiers;
    // overrides and alternates stay out.
    std::vector<LinuxShortcutRow> mapped;
    for (const auto* entry : policy::all)
        mapped.push_back({entry, {shortcutSequence(entry->keyName, entry->modifiers)}});
    // A set makes the comparison independent of the order in which clashes are found and folds
    // repeats of one action and reason.
    std::set<std::pair<std::string, std::string>> found;  // action, reason
    for (const auto& clash : linuxShortcutClashes(mapped))
        for (const auto* entry : clash.entries) found.insert({std::string(entry->action), clash.reason.toStdString()});
    const std::set<std::pair<std::string, std::string>> expected{
        {"Toggle Favorite", "the desktop (Meta)"},
        {"Tags\u2026", "the desktop (Meta)"},
        {"Show/Hide Transcript", "the desktop's terminal"},
        {"Move Entry Up", "the desktop's workspace switching"},
        {"Move Entry Down", "the desktop's workspace switching"},
    };
    EXPECT_EQ(found, expected);
}

TEST(CommandShortcutSequences, ClashesAreFoundWithinAScopeOnly) {
    const QKeySequence ctrlF(Qt::CTRL | Qt::Key_F);
    const QKeySequence left(Qt::Key_Left);
    // Each row replaces an entry's real keys with chosen ones, while the scopes still come from
    // the entry itself.
    const std::vector<LinuxShortcutRow> rows{
        {&policy::find, {ctrlF}},
        {&policy::rename, {ctrlF}},                // library window: clashes with Find
        {&policy::previousItem, {left}},           // library window only
        {&policy::previousOpenedFile, {left}},     // quick viewer only: no clash
        {&policy::saveMomentWatch, {QKeySequence(Qt::CTRL | Qt::Key_Q)}},  // the application's Quit
        {&policy::moveEntryUp, {QKeySequence()}},  // a key name the mapping does not know
    };
    const auto clashes = linuxShortcutClashes(rows);
    // Six rows give three clashes: the shared Ctrl+F, the empty sequence and the reserved Ctrl+Q.
    // The two uses of Left add none.
    ASSERT_EQ(clashes.size(), 3U);
    EXPECT_EQ(clashes[0].scope, CommandShortcutScope::libraryWindow);
    EXPECT_EQ(clashes[0].sequence, ctrlF);
    // One clash lists both entries, in row order, rather than one clash per entry.
    EXPECT_EQ(clashes[0].entries, (std::vector<const policy::Shortcut*>{&policy::find, &policy::rename}));
    // An empty reason marks a clash between entries; a reserved or missing key carries a text
    // instead.
    EXPECT_TRUE(clashes[0].reason.isEmpty());
    // The results do not follow row order: moveEntryUp is the last row, yet its clash comes before
    // that of saveMomentWatch.
    EXPECT_EQ(clashes[1].scope, CommandShortcutScope::mergeReview);
    EXPECT_EQ(clashes[1].reason, QStringLiteral("no key: an unknown key name"));
    EXPECT_EQ(clashes[2].scope, CommandShortcutScope::momentWatchSheet);
    EXPECT_EQ(clashes[2].reason, QStringLiteral("Quit"));
}

}  // namespace
}  // namespace tovrin
