#pragma once
// The working state of a merge review: the composition under review, the
// selected occurrences, and whole-copy snapshots for undo and redo. Every
// change goes through perform; a command that changes nothing leaves no
// trace (no undo step, no change of selection, the redo history kept).
//
//   MediaCompositionEditor editor(review.composition);
//   editor.perform({MediaComposition::Command::Duplicate{editor.selection}});  // selects the copies
//   editor.undo();   // copies gone, old selection back; probe results kept
//
// The stacks have no depth limit: history lasts as long as the editor.
// A plain value; its operations never fail.

#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/composition/media_composition.h"

#include <set>
#include <vector>

namespace tovrin {

struct MediaCompositionEditor {
    struct Snapshot {
        MediaComposition composition;
        std::set<Uuid> selection;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    MediaComposition composition;
    std::set<Uuid> selection;
    std::vector<Snapshot> undoStack;  // oldest first; the next to undo last
    std::vector<Snapshot> redoStack;  // the next to redo last

    MediaCompositionEditor() = default;
    explicit MediaCompositionEditor(MediaComposition composition) : composition(std::move(composition)) {}

    void perform(const MediaComposition::Command& command);
    // Each does nothing when its stack is empty; neither clears the other stack.
    void undo();
    void redo();
    // Brings back the snapshot's composition and selection, keeping the
    // capabilities probed since, and the current destination only while it
    // fits the restored composition (never the snapshot's own).
    void restore(Snapshot snapshot);

    friend bool operator==(const MediaCompositionEditor&, const MediaCompositionEditor&) = default;
};

}  // namespace tovrin
