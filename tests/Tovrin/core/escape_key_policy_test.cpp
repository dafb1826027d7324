/*
 * Checks which action EscapeKeyPolicy::action picks from a situation made of a sheet flag, the
 * focused responder, an open overlay pane and a viewer context. The table fixes the order of
 * precedence: sheet, then text entry, then overlay, then whatever the context offers, with
 * passThrough when nothing applies. The policy is called without an instance on a plain value, so
 * the tests need no window or key event.
 */
#include "Tovrin/core/core.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using A = EscapeKeyAction;
using Ctx = EscapeKeyContext;
using P = EscapeKeyOverlayPane;
using Rs = EscapeKeyResponder;

// The situation is filled by position as sheet flag, responder, overlay and context, so reordering
// its fields would change what the rows mean. The text in what is printed only on failure.
struct EscapeCase {
    const char* what;
    EscapeKeySituation situation;
    EscapeKeyAction expected;
};

TEST(EscapeKeyPolicy, FirstMatchWins) {
    // Many rows leave several candidates open to fix their order. With browser(true, true) both
    // the selection and the filter could be cleared, and the selection is expected; browser(false,
    // true) then gives the filter.
    const EscapeCase cases[] = {
        {"sheet over everything", {true, Rs::editableText, P::library, Ctx::imageViewer(true)}, A::passThrough},
        {"sheet over a selection", {true, Rs::other, std::nullopt, Ctx::browser(true, true)}, A::passThrough},
        {"typing in search", {false, Rs::searchFieldWithText, P::library, Ctx::browser(true, false)}, A::passThrough},
        {"editable text", {false, Rs::editableText, std::nullopt, Ctx::otherViewer()}, A::passThrough},
        {"empty search, library overlay", {false, Rs::emptySearchField, P::library, Ctx::browser(true, true)},
         A::dismissLibraryOverlay},
        {"inspector overlay", {false, Rs::other, P::inspector, Ctx::videoViewer(true)}, A::dismissInspectorOverlay},
        {"selection before filter", {false, Rs::other, std::nullopt, Ctx::browser(true, true)}, A::clearItemSelection},
        {"filter next", {false, Rs::other, std::nullopt, Ctx::browser(false, true)}, A::clearFilter},
        {"single selection stays", {false, Rs::other, std::nullopt, Ctx::browser(false, false)}, A::passThrough},
        {"empty search field does not stop", {false, Rs::emptySearchField, std::nullopt, Ctx::browser(false, true)},
         A::clearFilter},
        {"search matches selected", {false, Rs::other, std::nullopt, Ctx::searchMatches(true)},
         A::clearSearchMatchSelection},
        {"search matches none", {false, Rs::other, std::nullopt, Ctx::searchMatches(false)}, A::passThrough},
        {"moments selected", {false, Rs::other, std::nullopt, Ctx::moments(true)}, A::clearMomentSelection},
        {"moments none", {false, Rs::other, std::nullopt, Ctx::moments(false)}, A::passThrough},
        {"image immersive", {false, Rs::other, std::nullopt, Ctx::imageViewer(true)}, A::leaveImageImmersive},
        {"image windowed", {false, Rs::other, std::nullopt, Ctx::imageViewer(false)}, A::closeViewer},
        {"video immersive", {false, Rs::other, std::nullopt, Ctx::videoViewer(true)}, A::leaveVideoImmersive},
        {"video windowed", {false, Rs::other, std::nullopt, Ctx::videoViewer(false)}, A::returnToPreviousViewer},
        {"audio", {false, Rs::other, std::nullopt, Ctx::audioViewer()}, A::returnToPreviousViewer},
        {"document", {false, Rs::other, std::nullopt, Ctx::otherViewer()}, A::closeViewer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeKeyPolicy::action(c.situation), c.expected)
            << c.what << ": got " << escapeKeyActionName(EscapeKeyPolicy::action(c.situation));
}

// Context flags that belong to another kind never leak into the decision.
TEST(EscapeKeyPolicy, IgnoresFlagsOfOtherKinds) {
    // A default situation has nothing that stops the policy before it reaches the context, so the
    // result depends on the context alone. An audio context marked immersive must still return to
    // the previous viewer.
    EscapeKeySituation s;
    s.context = Ctx::audioViewer();
    s.context.isImmersive = true;
    s.context.hasMultipleSelection = true;
    EXPECT_EQ(EscapeKeyPolicy::action(s), A::returnToPreviousViewer);
    // Assigning a new context replaces the flags set above, so the browser flags have to be set
    // again for this second case.
    s.context = Ctx::moments(false);
    s.context.hasMultipleSelection = true;
    s.context.hasDismissibleFilter = true;
    EXPECT_EQ(EscapeKeyPolicy::action(s), A::passThrough);
}

}  // namespace
}  // namespace tovrin
