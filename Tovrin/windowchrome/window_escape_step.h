#pragma once
// One press of Esc in the main window, one step: the document find bar
// closes first; otherwise the facts of the window and the state make the
// Escape situation, the Escape policy picks the action and it is carried out
// on the state (a pane hidden, a selection or the tag filter cleared, play
// mode left, the viewer left). A sheet, a modal window or typing passes.
//
//   const WindowEscapeFacts facts = windowEscapeFacts(state, environment);
//   const WindowEscapeDecision decision = decideWindowEscape(facts);
//   performWindowEscape(state, decision);   // false: the key goes on
//
// Main thread only (the deciding functions are pure).

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/core/escape_key_policy.h"

#include <cstddef>
#include <optional>

namespace tovrin {

class AppStateAreas;

// What has keyboard focus in the window.
enum class WindowEscapeFocus {
    none = 1,               // nothing, or text that cannot be edited
    browserSearchEmpty,     // the browser's search field, empty
    browserSearchWithText,
    otherText,              // any other editable text
};

// The window as the Esc step sees it.
class WindowEscapeEnvironment {
public:
    virtual ~WindowEscapeEnvironment() = default;
    // A sheet on the window or an application-modal window.
    virtual bool hasSheetOrModal() const = 0;
    virtual WindowEscapeFocus focus() const = 0;
};

// Everything the decision reads, from the window and the state.
struct WindowEscapeFacts {
    bool isFindBarPresented = false;
    bool hasSheetOrModal = false;
    WindowEscapeFocus focus = WindowEscapeFocus::none;
    std::optional<EscapeKeyOverlayPane> dismissiblePane;
    ViewerMode viewerMode = ViewerMode::browser;
    bool isImmersive = false;  // the image or video viewer of the mode
    bool isMomentWatchDestination = false;
    bool hasMomentSelection = false;
    bool isTagMomentsSearchActive = false;
    bool showsTranscriptMatches = false;  // transcript scope with a completed query
    bool hasSearchMatchSelection = false;
    std::size_t selectedItemCount = 0;
    bool hasTagFilter = false;
};

struct WindowEscapeDecision {
    bool dismissesFindBar = false;
    EscapeKeyAction action = EscapeKeyAction::passThrough;  // when the find bar stays
    bool isHandled() const { return dismissesFindBar || action != EscapeKeyAction::passThrough; }
};

WindowEscapeFacts windowEscapeFacts(const AppStateAreas& state, const WindowEscapeEnvironment& environment);
// The policy's input. Pure.
EscapeKeySituation windowEscapeSituation(const WindowEscapeFacts& facts);
// The find bar (without a sheet or modal window), else the policy's action. Pure.
WindowEscapeDecision decideWindowEscape(const WindowEscapeFacts& facts);
// What the step calls, as "DocumentFindSession.dismiss(restoreFocus)" or
// "AppState.goBackFromViewer"; empty for a pass.
const char* windowEscapeCallName(const WindowEscapeDecision& decision);
// Carries the decision out; true when the key was handled.
bool performWindowEscape(AppStateAreas& state, const WindowEscapeDecision& decision);
// All three for one press.
bool handleWindowEscape(AppStateAreas& state, const WindowEscapeEnvironment& environment);

}  // namespace tovrin
