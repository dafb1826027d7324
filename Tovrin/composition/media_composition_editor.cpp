/*
 * Applies editing commands to a composition and keeps the earlier states for undo and redo. A
 * successful perform stores the state from before the command and empties the redo stack. Both
 * undo and redo go through travel, which trades the current state for a stored one by way of
 * restore.
 */
#include "Tovrin/composition/media_composition_editor.h"

#include <map>

namespace tovrin {

void MediaCompositionEditor::perform(const MediaComposition::Command& command) {
    Snapshot before{composition, selection};
    if (!composition.apply(command)) return;
    std::set<Uuid> kept;
    if (std::holds_alternative<MediaComposition::Command::Duplicate>(command.value)) {
        std::set<Uuid> earlier;
        for (const auto& o : before.composition.occurrences) earlier.insert(o.id);
        // Ids absent before the command are the copies: {a, b} becoming {a, b, c} selects only c.
        for (const auto& o : composition.occurrences)
            if (!earlier.count(o.id)) kept.insert(o.id);
    } else {
        for (const auto& o : composition.occurrences)
            if (selection.count(o.id)) kept.insert(o.id);
    }
    selection = std::move(kept);
    undoStack.push_back(std::move(before));
    redoStack.clear();
}

namespace {

// Undo and redo are mirror images: take the last snapshot of one stack, keep
// the current state on the other, and restore the taken one.
void travel(MediaCompositionEditor& editor, std::vector<MediaCompositionEditor::Snapshot>& from,
            std::vector<MediaCompositionEditor::Snapshot>& to) {
    if (from.empty()) return;
    auto snapshot = std::move(from.back());
    from.pop_back();
    // Has to precede restore, which overwrites both fields.
    to.push_back({editor.composition, editor.selection});
    editor.restore(std::move(snapshot));
}

}  // namespace

void MediaCompositionEditor::undo() {
    travel(*this, undoStack, redoStack);
}

void MediaCompositionEditor::redo() {
    travel(*this, redoStack, undoStack);
}

void MediaCompositionEditor::restore(Snapshot snapshot) {
    // Read out now, because the assignment below replaces the whole composition.
    const auto destination = composition.destination;
    std::map<Uuid, MergeSourceSummary> probed;
    for (const auto& source : composition.sources)
        if (source.capabilities) probed.emplace(source.id, *source.capabilities);

    composition = std::move(snapshot.composition);
    // A source without a current probe result keeps whatever the snapshot held.
    for (auto& source : composition.sources)
        if (const auto it = probed.find(source.id); it != probed.end()) source.capabilities = it->second;
    selection = std::move(snapshot.selection);
    composition.destination.reset();
    if (destination && destination->fits(composition)) composition.destination = destination;
}

}  // namespace tovrin
