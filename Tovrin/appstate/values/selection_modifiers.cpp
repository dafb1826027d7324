// A click's selection gesture.
#include "Tovrin/appstate/values/selection_modifiers.h"

namespace tovrin {

// Flags are tested singly, not compared as a whole, so extra modifiers cannot hide Ctrl or Shift,
// and the first match decides.
StickySelectionReducer::Gesture selectionGesture(Qt::KeyboardModifiers modifiers) {
    using Gesture = StickySelectionReducer::Gesture;
    if (modifiers.testFlag(Qt::ControlModifier)) return Gesture::toggle;
    if (modifiers.testFlag(Qt::ShiftModifier)) return Gesture::extend;
    return Gesture::plain;
}

}  // namespace tovrin
