// The Esc step without a window: which situation the facts make and what
// one press calls, the find bar first; then the step on a real state.
#include "Tovrin/windowchrome/window_escape_step.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

// Builds plain facts about a window and runs them through decideWindowEscape(), whose decision is
// compared by the name of the one call it stands for. browserWith() and viewer() each give a
// starting state and with() changes single facts on top, so a row shows only what matters to it.
// Several rows set more than one reason at once, which pins down the order in which the reasons
// are tried. The last test looks at the situation made from the facts, one step before the
// decision.
WindowEscapeFacts browserWith(std::size_t selected, bool tagFilter) {
    WindowEscapeFacts f;
    f.selectedItemCount = selected;
    f.hasTagFilter = tagFilter;
    return f;
}

// Sets only the viewer's facts and leaves the selection and the tag filter at their defaults.
WindowEscapeFacts viewer(ViewerMode mode, bool immersive = false) {
    WindowEscapeFacts f;
    f.viewerMode = mode;
    f.isImmersive = immersive;
    return f;
}

// Takes the facts by value and returns the changed copy, so rows built from the same helper do not
// affect each other.
template <typename Change>
WindowEscapeFacts with(WindowEscapeFacts f, Change change) {
    change(f);
    return f;
}

// Three selected items with a tag filter give only the call that clears the selection; the filter
// waits for a later press. With one item selected the selection does not count, so the filter goes
// at once.
TEST(WindowEscapeStep, OnePressOneCall) {
    struct Case {
        const char* name;
        WindowEscapeFacts facts;
        std::string call;
    } cases[] = {
        {"find bar first, even over a pane and play mode",
         with(viewer(ViewerMode::video, true), [](auto& f) { f.isFindBarPresented = true; f.dismissiblePane = EscapeKeyOverlayPane::library; }),
         "DocumentFindSession.dismiss(restoreFocus)"},
        {"find bar, from its own field", with(viewer(ViewerMode::document), [](auto& f) {
             f.isFindBarPresented = true;
             // This focus alone makes a press pass, as the typing row shows. The find bar must
             // therefore be looked at before the focus, or Esc in its own field would do nothing.
             f.focus = WindowEscapeFocus::otherText;
         }),
         "DocumentFindSession.dismiss(restoreFocus)"},
        {"a sheet keeps even the find bar",
         with(viewer(ViewerMode::document), [](auto& f) { f.isFindBarPresented = true; f.hasSheetOrModal = true; }), ""},
        {"typing passes", with(viewer(ViewerMode::image), [](auto& f) { f.focus = WindowEscapeFocus::otherText; }), ""},
        {"the search field with text passes",
         with(browserWith(3, true), [](auto& f) { f.focus = WindowEscapeFocus::browserSearchWithText; }), ""},
        {"the empty search field is as nothing focused",
         with(browserWith(3, true), [](auto& f) { f.focus = WindowEscapeFocus::browserSearchEmpty; }),
         "AppState.selectSingleItem(none)"},
        {"an overlay pane before the selection",
         with(browserWith(3, true), [](auto& f) { f.dismissiblePane = EscapeKeyOverlayPane::inspector; }),
         "AppState.hidePane(inspector)"},
        {"three selected", browserWith(3, true), "AppState.selectSingleItem(none)"},
        {"one selected keeps it; the tag filter goes", browserWith(1, true), "AppState.setBrowserTagFilter([])"},
        {"nothing left", browserWith(1, false), ""},
        {"Moment Watch with a selection",
         with(browserWith(3, true), [](auto& f) { f.isMomentWatchDestination = true; f.hasMomentSelection = true; }),
         "AppState.selectMoments([])"},
        {"Moment Watch without one passes, tag filter or not",
         with(browserWith(3, true), [](auto& f) { f.isMomentWatchDestination = true; }), ""},
        {"tagged Moments without a match selection clear the filter",
         with(browserWith(0, true), [](auto& f) { f.isTagMomentsSearchActive = true; f.showsTranscriptMatches = true; }),
         "AppState.setBrowserTagFilter([])"},
        {"tagged Moments with selected matches clear those first", with(browserWith(0, true), [](auto& f) {
             f.isTagMomentsSearchActive = true;
             f.showsTranscriptMatches = true;
             // The one fact that differs from the row above. With it the press clears the matches
             // and keeps the filter; without it the filter goes.
             f.hasSearchMatchSelection = true;
         }),
         "AppState.selectAllSearchMatches([])"},
        {"transcript matches without a selection pass, whatever the browser holds",
         with(browserWith(3, true), [](auto& f) { f.showsTranscriptMatches = true; }), ""},
        {"image in play mode", viewer(ViewerMode::image, true), "AppState.exitImageImmersive"},
        {"image", viewer(ViewerMode::image), "AppState.closeViewer"},
        {"video in play mode", viewer(ViewerMode::video, true), "AppState.exitVideoImmersive"},
        {"video", viewer(ViewerMode::video), "AppState.goBackFromViewer"},
        {"audio", viewer(ViewerMode::audio), "AppState.goBackFromViewer"},
        {"document", viewer(ViewerMode::document), "AppState.closeViewer"},
        {"file preview", viewer(ViewerMode::filePreview), "AppState.closeViewer"},
    };
    for (const auto& c : cases) {
        const WindowEscapeDecision decision = decideWindowEscape(c.facts);
        // An empty name stands for no call at all.
        EXPECT_EQ(windowEscapeCallName(decision), c.call) << c.name;
        // Ties the two answers together: a press counts as handled exactly when it has a call, so
        // a press that passes is not swallowed.
        EXPECT_EQ(decision.isHandled(), !c.call.empty()) << c.name;
    }
}

TEST(WindowEscapeStep, SituationCarriesTheWindowFacts) {
    // A modal already decides what the press does, yet the other facts are set as well, to show
    // that the situation still carries them all.
    const WindowEscapeFacts f = with(viewer(ViewerMode::video, true), [](auto& facts) {
        facts.hasSheetOrModal = true;
        facts.focus = WindowEscapeFocus::browserSearchEmpty;
        facts.dismissiblePane = EscapeKeyOverlayPane::library;
    });
    const EscapeKeySituation s = windowEscapeSituation(f);
    EXPECT_TRUE(s.presentsModal);
    // The window's focus is translated into the responder kind used by the key rules: an empty
    // browser search becomes emptySearchField.
    EXPECT_EQ(s.responder, EscapeKeyResponder::emptySearchField);
    EXPECT_EQ(s.overlayPane, EscapeKeyOverlayPane::library);
    // The context kind comes from the viewer mode, and play mode travels beside it as a flag of
    // its own.
    EXPECT_EQ(s.context.kind, EscapeKeyContextKind::videoViewer);
    EXPECT_TRUE(s.context.isImmersive);
}

}  // namespace
}  // namespace tovrin
