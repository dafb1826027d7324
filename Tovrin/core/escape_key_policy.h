#pragma once
// What Escape does in the main window: one pure decision from a snapshot of
// the window's situation, so it is testable without a window.
//
//   EscapeKeySituation s;
//   s.context = EscapeKeyContext::imageViewer(true);
//   EscapeKeyPolicy::action(s)  -> EscapeKeyAction::leaveImageImmersive

#include <optional>
#include <string_view>

namespace tovrin {

enum class EscapeKeyResponder {
    other = 1,            // no responder, non-editable text, controls
    searchFieldWithText,  // the browser's search field (or its field editor) with text
    emptySearchField,
    editableText,         // any other editable text
};

enum class EscapeKeyOverlayPane {
    library = 1,
    inspector,
};

enum class EscapeKeyContextKind {
    imageViewer = 1,
    videoViewer,
    audioViewer,
    otherViewer,
    moments,
    searchMatches,
    browser,
};

// What the main area shows. Only the flags of the kind matter.
struct EscapeKeyContext {
    EscapeKeyContextKind kind = EscapeKeyContextKind::browser;
    bool isImmersive = false;           // imageViewer, videoViewer
    bool hasSelection = false;          // moments, searchMatches
    bool hasMultipleSelection = false;  // browser
    bool hasDismissibleFilter = false;  // browser

    static EscapeKeyContext imageViewer(bool isImmersive) { return {EscapeKeyContextKind::imageViewer, isImmersive}; }
    static EscapeKeyContext videoViewer(bool isImmersive) { return {EscapeKeyContextKind::videoViewer, isImmersive}; }
    static EscapeKeyContext audioViewer() { return {EscapeKeyContextKind::audioViewer}; }
    static EscapeKeyContext otherViewer() { return {EscapeKeyContextKind::otherViewer}; }
    static EscapeKeyContext moments(bool hasSelection) { return {EscapeKeyContextKind::moments, false, hasSelection}; }
    static EscapeKeyContext searchMatches(bool hasSelection) {
        return {EscapeKeyContextKind::searchMatches, false, hasSelection};
    }
    static EscapeKeyContext browser(bool hasMultipleSelection, bool hasDismissibleFilter) {
        return {EscapeKeyContextKind::browser, false, false, hasMultipleSelection, hasDismissibleFilter};
    }
};

struct EscapeKeySituation {
    bool presentsModal = false;  // a sheet on the window, or a modal window
    EscapeKeyResponder responder = EscapeKeyResponder::other;
    std::optional<EscapeKeyOverlayPane> overlayPane;  // the visible overlay focused most recently
    EscapeKeyContext context;
};

enum class EscapeKeyAction {
    passThrough = 1,
    dismissLibraryOverlay,
    dismissInspectorOverlay,
    clearItemSelection,
    clearFilter,
    clearSearchMatchSelection,
    clearMomentSelection,
    leaveImageImmersive,
    leaveVideoImmersive,
    closeViewer,
    returnToPreviousViewer,
};

const char* escapeKeyActionName(EscapeKeyAction action);

class EscapeKeyPolicy {
public:
    // The one action for the situation; passThrough leaves the key to the
    // responder chain. Pure; any thread.
    static EscapeKeyAction action(const EscapeKeySituation& situation);
};

}  // namespace tovrin
