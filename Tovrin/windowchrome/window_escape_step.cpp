/*
 * Turns one press of Esc into at most one call that changes the app state, in stages that hand
 * plain values along. A snapshot of the window and state is taken first, the choice is made from
 * that snapshot alone, and only the last stage changes the state. The text that names a call and
 * the call itself sit in two separate switches, so a new action needs a case in both, and a value
 * neither switch lists ends as a pass.
 */
#include "Tovrin/windowchrome/window_escape_step.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

namespace tovrin {

namespace {

// Keeps the empty search field apart from one with text, so the policy can answer Esc differently
// for the two.
EscapeKeyResponder escapeResponderOf(WindowEscapeFocus focus) {
    switch (focus) {
    case WindowEscapeFocus::none: return EscapeKeyResponder::other;
    case WindowEscapeFocus::browserSearchEmpty: return EscapeKeyResponder::emptySearchField;
    case WindowEscapeFocus::browserSearchWithText: return EscapeKeyResponder::searchFieldWithText;
    case WindowEscapeFocus::otherText: return EscapeKeyResponder::editableText;
    }
    // Reached only by a value outside the enumerators, such as 0, since the enumeration starts at
    // 1.
    return EscapeKeyResponder::other;
}

// The first match wins, so the order of the browser tests is the rule. In the moment watch
// destination, for example, a tag filter that is still set is not passed on at all.
EscapeKeyContext escapeContextOf(const WindowEscapeFacts& f) {
    switch (f.viewerMode) {
    case ViewerMode::browser:
        if (f.isMomentWatchDestination) return EscapeKeyContext::moments(f.hasMomentSelection);
        // The tagged Moments of the filter: Esc clears the filter unless matches are selected.
        if (f.isTagMomentsSearchActive && !f.hasSearchMatchSelection) return EscapeKeyContext::browser(false, true);
        // Tagged Moments get this far once matches are selected. With the tag search on,
        // transcript matches showing and a selection, this gives searchMatches(true); when the
        // selection is gone, the test above gives browser(false, true) on the next press.
        if (f.showsTranscriptMatches) return EscapeKeyContext::searchMatches(f.hasSearchMatchSelection);
        // A single selected item does not count: a count of 1 passes false, a count of 2 passes
        // true.
        return EscapeKeyContext::browser(f.selectedItemCount > 1, f.hasTagFilter);
    case ViewerMode::image: return EscapeKeyContext::imageViewer(f.isImmersive);
    case ViewerMode::video: return EscapeKeyContext::videoViewer(f.isImmersive);
    case ViewerMode::audio: return EscapeKeyContext::audioViewer();
    case ViewerMode::document:
    case ViewerMode::filePreview: return EscapeKeyContext::otherViewer();
    }
    return EscapeKeyContext::browser(false, false);
}

}  // namespace

// Selections and filters are read whatever the viewer mode is; escapeContextOf later picks those
// that matter in that mode.
WindowEscapeFacts windowEscapeFacts(const AppStateAreas& state, const WindowEscapeEnvironment& environment) {
    WindowEscapeFacts f;
    f.isFindBarPresented = state.services().documentFind().isPresented();
    f.hasSheetOrModal = environment.hasSheetOrModal();
    f.focus = environment.focus();
    f.dismissiblePane = state.window().dismissiblePaneOverlay();
    f.viewerMode = state.browserPresentation().viewerMode();
    // Only the viewer of the current mode is asked, so an immersive flag left in the other one has
    // no effect. Each viewer state may be null, which leaves isImmersive false.
    if (f.viewerMode == ViewerMode::image)
        f.isImmersive = state.viewers().imageViewerState() && state.viewers().imageViewerState()->isImmersive();
    else if (f.viewerMode == ViewerMode::video)
        f.isImmersive = state.viewers().videoViewerState() && state.viewers().videoViewerState()->isImmersive();
    f.isMomentWatchDestination = state.locationsDestination().isMomentWatchDestination();
    f.hasMomentSelection = !state.watches().selectedMomentIDs().empty();
    f.isTagMomentsSearchActive = state.tags().isTagMomentsSearchActive();
    // The scope alone is not enough: with the transcripts scope but an empty last completed query
    // this stays false, and Esc is judged as in the plain browser.
    f.showsTranscriptMatches = state.search().searchScope() == SearchScope::transcripts &&
                               !state.services().transcriptSearch().lastCompletedQuery().empty();
    f.hasSearchMatchSelection = !state.search().selectedSearchMatchIDs().empty();
    f.selectedItemCount = state.browserSelection().selectedItemIDs().size();
    f.hasTagFilter = !state.tags().browserTagFilter().empty();
    return f;
}

// The find bar is not part of the situation, so a caller that uses this without decideWindowEscape
// must deal with the bar first.
EscapeKeySituation windowEscapeSituation(const WindowEscapeFacts& facts) {
    EscapeKeySituation s;
    s.presentsModal = facts.hasSheetOrModal;
    s.responder = escapeResponderOf(facts.focus);
    s.overlayPane = facts.dismissiblePane;
    s.context = escapeContextOf(facts);
    return s;
}

WindowEscapeDecision decideWindowEscape(const WindowEscapeFacts& facts) {
    // The find bar closes first, even from its own field; not under a sheet.
    if (facts.isFindBarPresented && !facts.hasSheetOrModal) return {true, EscapeKeyAction::passThrough};
    // An open find bar under a sheet also ends here, and the policy then sees presentsModal as
    // true.
    return {false, EscapeKeyPolicy::action(windowEscapeSituation(facts))};
}

// The results are string literals, so the pointer stays valid and is not freed. The find bar is
// tested first because its decision carries passThrough, which would give an empty name.
const char* windowEscapeCallName(const WindowEscapeDecision& decision) {
    if (decision.dismissesFindBar) return "DocumentFindSession.dismiss(restoreFocus)";
    switch (decision.action) {
    case EscapeKeyAction::passThrough: return "";
    case EscapeKeyAction::dismissLibraryOverlay: return "AppState.hidePane(library)";
    case EscapeKeyAction::dismissInspectorOverlay: return "AppState.hidePane(inspector)";
    case EscapeKeyAction::clearItemSelection: return "AppState.selectSingleItem(none)";
    case EscapeKeyAction::clearFilter: return "AppState.setBrowserTagFilter([])";
    case EscapeKeyAction::clearSearchMatchSelection: return "AppState.selectAllSearchMatches([])";
    case EscapeKeyAction::clearMomentSelection: return "AppState.selectMoments([])";
    case EscapeKeyAction::leaveImageImmersive: return "AppState.exitImageImmersive";
    case EscapeKeyAction::leaveVideoImmersive: return "AppState.exitVideoImmersive";
    case EscapeKeyAction::closeViewer: return "AppState.closeViewer";
    case EscapeKeyAction::returnToPreviousViewer: return "AppState.goBackFromViewer";
    }
    return "";
}

// The decision is not checked against the state again, so carry it out before the state it was
// made from can change.
bool performWindowEscape(AppStateAreas& state, const WindowEscapeDecision& decision) {
    if (decision.dismissesFindBar) {
        state.services().documentFind().dismiss(true);
        return true;
    }
    switch (decision.action) {
    case EscapeKeyAction::passThrough: return false;
    case EscapeKeyAction::dismissLibraryOverlay: state.window().hidePane(AppPane::library); return true;
    case EscapeKeyAction::dismissInspectorOverlay: state.window().hidePane(AppPane::inspector); return true;
    case EscapeKeyAction::clearItemSelection:
        state.browserSelection().selectSingleItem(std::nullopt);
        return true;
    // The same setter as the tag filter bar's Clear Filter.
    case EscapeKeyAction::clearFilter: state.tags().setBrowserTagFilter({}); return true;
    // Both empty the selection and drop its anchor.
    case EscapeKeyAction::clearSearchMatchSelection: state.search().selectAllSearchMatches({}); return true;
    case EscapeKeyAction::clearMomentSelection: state.watches().selectMoments({}); return true;
    case EscapeKeyAction::leaveImageImmersive: state.viewers().exitImageImmersive(); return true;
    case EscapeKeyAction::leaveVideoImmersive: state.viewers().exitVideoImmersive(); return true;
    case EscapeKeyAction::closeViewer:
        state.browserViewing().closeViewer();
        return true;
    case EscapeKeyAction::returnToPreviousViewer: state.viewers().goBackFromViewer(); return true;
    }
    // An unlisted action counts as not handled, so the key goes on.
    return false;
}

// Reading, deciding and acting happen in one call, which leaves no gap for the facts to go stale.
bool handleWindowEscape(AppStateAreas& state, const WindowEscapeEnvironment& environment) {
    return performWindowEscape(state, decideWindowEscape(windowEscapeFacts(state, environment)));
}

}  // namespace tovrin
