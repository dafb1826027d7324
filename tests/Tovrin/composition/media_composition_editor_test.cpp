// The review's editor: undo steps only for real changes, the selection
// after copies and removals, probe results and destinations across undo
// and redo, and a history that is never cut short.
#include "Tovrin/composition/media_composition_editor.h"

#include "composition_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace tovrin::test;
using Command = Composition::Command;
using Editor = MediaCompositionEditor;

// Three entries from three distinct files, so a changed order shows both in the labels and in the
// list of source URLs.
Editor threeFiles() {
    return Editor(compose({timed("/m/a.m4a", 0, 5), timed("/m/b.m4a", 0, 5), timed("/m/c.m4a", 0, 5)}));
}

// The id is read from the current order, so after a move the same position names another entry.
Uuid idAt(const Editor& e, std::size_t position) {
    return e.composition.occurrences[position].id;
}

// A destination computed for the composition as it is now.
CompositionDestination multiSourceDestinationFor(const Composition& c) {
    // The third field is fixed at true, which fits only because the tests pass a composition of
    // three files. The URLs, the output and forceAsk are read from c, so the record follows its
    // present order and flags.
    return {{OutputRuleMode::nextToSource, std::nullopt}, "/m", true, c.orderedSourceURLs(), c.output, c.forceAsk};
}

TEST(MediaCompositionEditor, ANoOpLeavesNoTraceAndKeepsTheRedoHistory) {
    auto e = threeFiles();
    e.perform({Command::SetCanvas{Composition::Canvas::square}});
    e.perform({Command::Move{idAt(e, 0), 1}});
    // The canvas stays square and the move waits to be redone, with the order back at a, b, c.
    e.undo();
    e.selection = {idAt(e, 2)};
    const auto before = e;
    // Each command finds its result already in place: the canvas is square, c is last and has no
    // neighbour one step on, the id to duplicate matches no entry, and the selected c already sits
    // at offset 2.
    for (const Command& noOp : {Command{Command::SetCanvas{Composition::Canvas::square}},
                                Command{Command::Move{idAt(e, 2), 1}}, Command{Command::Duplicate{{Uuid::random()}}},
                                Command{Command::MoveSelection{e.selection, 2}}}) {
        e.perform(noOp);
        EXPECT_EQ(e, before) << noOp.caseName();
    }
    // The undone move is still there to redo and turns a, b, c into b, a, c.
    e.redo();
    EXPECT_EQ(labels(e.composition), (std::vector<std::string>{"/m/b.m4a@0", "/m/a.m4a@0", "/m/c.m4a@0"}));

    // A change after an undo drops what could be redone.
    e.undo();
    e.perform({Command::SetForceAsk{true}});
    EXPECT_TRUE(e.redoStack.empty());
    // The canvas change and the new forceAsk change; the undone move is gone from both stacks.
    EXPECT_EQ(e.undoStack.size(), 2u);
}

TEST(MediaCompositionEditor, DuplicateSelectsTheCopiesAndOneUndoTakesThemBack) {
    auto e = threeFiles();
    const std::set<Uuid> picked = {idAt(e, 0), idAt(e, 2)};
    e.selection = picked;
    const auto before = e.composition;
    e.perform({Command::Duplicate{picked}});
    ASSERT_EQ(e.composition.occurrences.size(), 5u);
    std::set<Uuid> copies;
    // Entries that were there from the start have copyOrdinal 0, so a nonzero value marks a copy.
    for (const auto& o : e.composition.occurrences)
        if (o.copyOrdinal) copies.insert(o.id);
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_EQ(e.selection, copies);
    e.undo();
    EXPECT_EQ(e.composition, before);
    // The undo restores the selection as it was before the command; the ids of the copies would no
    // longer match any entry.
    EXPECT_EQ(e.selection, picked);
    EXPECT_EQ(e.redoStack.size(), 1u);
}

TEST(MediaCompositionEditor, RemovingDropsOnlyTheRemovedIdFromTheSelection) {
    auto e = threeFiles();
    e.selection = {idAt(e, 0), idAt(e, 1)};
    const auto kept = idAt(e, 1);
    e.perform({Command::Remove{idAt(e, 0)}});
    EXPECT_EQ(e.selection, std::set<Uuid>{kept});
    e.undo();
    // The removed entry returns under its old id and is selected again.
    EXPECT_EQ(e.selection.size(), 2u);
}

TEST(MediaCompositionEditor, ProbeResultsLearnedLaterSurviveUndoAndRedo) {
    auto e = threeFiles();
    // Probed before the move, so the snapshot taken by the move holds this older result, and
    // nothing for the third source.
    e.composition.sources[0].capabilities = probed(false, true);
    e.perform({Command::Move{idAt(e, 0), 2}});
    // Probed after the change: one source again, one for the first time.
    e.composition.sources[0].capabilities = probed(true, true);
    e.composition.sources[2].capabilities = probed(false, true);
    const auto learned = e.composition.sources;
    e.undo();
    EXPECT_EQ(labels(e.composition)[0], "/m/a.m4a@0");
    // Putting the snapshot back unchanged would return the first source to its older result and
    // leave the third unprobed.
    EXPECT_EQ(e.composition.sources, learned);
    e.redo();
    EXPECT_EQ(e.composition.sources, learned);
    // A move by 2 exchanges the first entry with the last, giving c, b, a and not b, c, a.
    EXPECT_EQ(labels(e.composition)[0], "/m/c.m4a@0");
}

TEST(MediaCompositionEditor, TheDestinationIsKeptOnlyWhileItFitsTheRestoredComposition) {
    const struct {
        const char* name;
        Command change;
        bool keptByUndo;
    } cases[] = {
        {"a change of canvas", {Command::SetCanvas{Composition::Canvas::portrait}}, true},
        {"a change of the source order", {Command::Move{Uuid{}, 1}}, false},
        {"a change of forceAsk", {Command::SetForceAsk{true}}, false},
    };
    // Taken by value, because the id of the move is filled in below and the table is const.
    for (auto test : cases) {
        SCOPED_TRACE(test.name);
        auto e = threeFiles();
        // The ids exist only once the editor is built, so the table holds an empty one until here.
        if (auto* move = std::get_if<Command::Move>(&test.change.value)) move->id = idAt(e, 0);
        e.perform(test.change);
        ASSERT_EQ(e.undoStack.size(), 1u);
        // Computed after the change, so it fits the changed state. The undo keeps it only if the
        // URLs, the output and forceAsk are the same in the earlier state, which a canvas change
        // leaves alone.
        e.composition.destination = multiSourceDestinationFor(e.composition);
        e.undo();
        EXPECT_EQ(e.composition.destination.has_value(), test.keptByUndo);
        if (test.keptByUndo) { EXPECT_EQ(e.composition.destination, multiSourceDestinationFor(e.composition)); }
        // A destination the undo cleared stays absent after the redo.
        e.redo();
        EXPECT_EQ(e.composition.destination.has_value(), test.keptByUndo);
    }

    // The snapshot's own destination is never brought back.
    auto e = threeFiles();
    e.composition.destination = multiSourceDestinationFor(e.composition);
    e.perform({Command::SetCanvas{Composition::Canvas::square}});
    // The undo step was recorded while a destination was set, but the current composition now has
    // none, and that absence has to win.
    e.composition.destination.reset();
    e.undo();
    EXPECT_FALSE(e.composition.destination);
}

TEST(MediaCompositionEditor, ALongHistoryUndoesAndRedoesCompletely) {
    auto e = threeFiles();
    const auto opening = e;
    // states[i] is the composition after i commands, with the opening one at index 0.
    std::vector<Composition> states = {e.composition};
    for (int i = 0; i < 150; ++i) {
        // Swapping the first pair and the last pair in turn runs through abc, bac, bca, cba, cab,
        // acb and back to abc, so no command is a no-op and each adds one undo step.
        e.perform({Command::Move{idAt(e, std::size_t(i % 2)), 1}});
        states.push_back(e.composition);
    }
    ASSERT_EQ(e.undoStack.size(), 150u);
    const auto last = e;
    // The first undo takes back the 150th command and so lands on states[149].
    for (int i = 149; i >= 0; --i) {
        e.undo();
        ASSERT_EQ(e.composition, states[std::size_t(i)]) << i;
    }
    EXPECT_EQ(e.composition, opening.composition);
    EXPECT_EQ(e.redoStack.size(), 150u);
    e.undo();  // nothing left: the redo history stays
    EXPECT_EQ(e.redoStack.size(), 150u);
    for (int i = 0; i < 150; ++i) e.redo();
    EXPECT_EQ(e.composition, last.composition);
    EXPECT_EQ(e.undoStack, last.undoStack);
    EXPECT_TRUE(e.redoStack.empty());
    // With nothing to redo, the call changes neither the composition nor the stacks.
    e.redo();
    EXPECT_EQ(e, last);
}

}  // namespace
}  // namespace tovrin
