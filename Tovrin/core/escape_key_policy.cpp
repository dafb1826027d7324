/*
 * Chooses the one thing an Escape press should do from a description of the current window state,
 * without changing anything itself. The checks run from the outermost layer inwards: modal, text
 * entry, overlay pane, then the content shown, and the first match wins. Repeated presses
 * therefore peel off one layer at a time, provided the caller carries out each action and
 * describes the new state.
 */
#include "Tovrin/core/escape_key_policy.h"

namespace tovrin {

const char* escapeKeyActionName(EscapeKeyAction action) {
    switch (action) {
    case EscapeKeyAction::passThrough: return "passThrough";
    case EscapeKeyAction::dismissLibraryOverlay: return "dismissLibraryOverlay";
    case EscapeKeyAction::dismissInspectorOverlay: return "dismissInspectorOverlay";
    case EscapeKeyAction::clearItemSelection: return "clearItemSelection";
    case EscapeKeyAction::clearFilter: return "clearFilter";
    case EscapeKeyAction::clearSearchMatchSelection: return "clearSearchMatchSelection";
    case EscapeKeyAction::clearMomentSelection: return "clearMomentSelection";
    case EscapeKeyAction::leaveImageImmersive: return "leaveImageImmersive";
    case EscapeKeyAction::leaveVideoImmersive: return "leaveVideoImmersive";
    case EscapeKeyAction::closeViewer: return "closeViewer";
    case EscapeKeyAction::returnToPreviousViewer: return "returnToPreviousViewer";
    }
    // Reached only by a value outside the enumerators above.
    return "passThrough";
}

EscapeKeyAction EscapeKeyPolicy::action(const EscapeKeySituation& situation) {
    if (situation.presentsModal) return EscapeKeyAction::passThrough;
    // The text field handles Escape itself (for example by clearing its text).
    if (situation.responder == EscapeKeyResponder::searchFieldWithText ||
        situation.responder == EscapeKeyResponder::editableText)
        return EscapeKeyAction::passThrough;
    // An overlay goes before anything in the content beneath it. With the library pane open over a
    // browser that has several items selected and a filter, successive presses give
    // dismissLibraryOverlay, clearItemSelection and clearFilter.
    if (situation.overlayPane == EscapeKeyOverlayPane::library) return EscapeKeyAction::dismissLibraryOverlay;
    if (situation.overlayPane == EscapeKeyOverlayPane::inspector) return EscapeKeyAction::dismissInspectorOverlay;

    const EscapeKeyContext& context = situation.context;
    switch (context.kind) {
    case EscapeKeyContextKind::browser:
        // A single selected item stays selected; only a multiple selection thins out.
        if (context.hasMultipleSelection) return EscapeKeyAction::clearItemSelection;
        // Reached with at most one item selected, so a multiple selection has to be cleared before
        // the filter.
        if (context.hasDismissibleFilter) return EscapeKeyAction::clearFilter;
        return EscapeKeyAction::passThrough;
    case EscapeKeyContextKind::searchMatches:
        return context.hasSelection ? EscapeKeyAction::clearSearchMatchSelection : EscapeKeyAction::passThrough;
    case EscapeKeyContextKind::moments:
        return context.hasSelection ? EscapeKeyAction::clearMomentSelection : EscapeKeyAction::passThrough;
    // Immersive mode is left first; the viewer itself closes only on a further press.
    case EscapeKeyContextKind::imageViewer:
        return context.isImmersive ? EscapeKeyAction::leaveImageImmersive : EscapeKeyAction::closeViewer;
    case EscapeKeyContextKind::videoViewer:
        return context.isImmersive ? EscapeKeyAction::leaveVideoImmersive : EscapeKeyAction::returnToPreviousViewer;
    // Audio ignores isImmersive and goes straight back.
    case EscapeKeyContextKind::audioViewer: return EscapeKeyAction::returnToPreviousViewer;
    case EscapeKeyContextKind::otherViewer: return EscapeKeyAction::closeViewer;
    }
    return EscapeKeyAction::passThrough;
}

}  // namespace tovrin
