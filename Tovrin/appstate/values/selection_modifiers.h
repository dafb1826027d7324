#pragma once
// The modifiers of a click on a list and the selection gesture they make:
// the browser, the Moment Watches, the search results and the views that
// select by clicks derive their gestures here.
//
//   selectionGesture(Qt::ControlModifier | Qt::ShiftModifier)  -> StickySelectionReducer::Gesture::toggle

#include "Tovrin/composition/merge_selection.h"

#include <QtCore/qnamespace.h>

namespace tovrin {

// The modifiers of a click, mapped from the toolkit's (Ctrl and Shift).
struct SelectionModifiers {
    bool ctrl = false;
    bool shift = false;
    friend bool operator==(const SelectionModifiers&, const SelectionModifiers&) = default;
};

// The reducer's gesture of a click's modifiers (the key mapping's Ctrl
// stands for Command): Ctrl toggles and wins over Shift, else Shift
// extends, else plain; Alt and Meta change nothing. Every click list
// derives its gesture here.
StickySelectionReducer::Gesture selectionGesture(Qt::KeyboardModifiers modifiers);

}  // namespace tovrin
