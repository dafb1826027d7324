#pragma once
// What the rule section says about the rule being typed: the one-line status
// (what is wrong or missing), whether "Show Rule Issue" is offered, the
// Boolean structure of a rule that compiles, and the chips that structure is
// drawn with.
//
//   MomentWatchRuleStatus status = MomentWatchRuleStatus::of("contract AND NOT draft");
//   status.kind        -> valid, no message
//   status.structure   -> all(term "contract", exclude(term "draft"))
//   momentWatchRuleHasIssue("budget AND")   -> true
//
// Computed afresh from the text on every draw; nothing is cached. Pure; any thread.

#include "Tovrin/momentwatch/builder/moment_watch_builder_draft.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

struct MomentWatchRuleStatus {
    enum class Kind { neutral = 1, error, valid };
    Kind kind = Kind::neutral;
    std::optional<std::string> message;                // none for valid
    std::optional<MomentWatchBooleanNode> structure;  // valid only

    static constexpr const char* kEmptyMessage = "Enter a word, an exact phrase, or combine conditions.";
    static constexpr const char* kIncompleteFallback = "Keep typing to complete the rule.";
    static constexpr const char* kInvalidFallback = "Review the rule syntax.";

    // Blank text: neutral with kEmptyMessage. Incomplete: neutral with the
    // search language's message. Invalid, or a field outside name, path,
    // transcript and tag: error with that message. A rule that parses but
    // does not compile: error with the compile error's message. Otherwise
    // valid with the structure of the compiled rule.
    static MomentWatchRuleStatus of(std::string_view text);

    friend bool operator==(const MomentWatchRuleStatus&, const MomentWatchRuleStatus&) = default;
};

// "neutral", "error", "valid".
const char* momentWatchRuleStatusKindName(MomentWatchRuleStatus::Kind kind);

// Whether the editor has an issue to reveal: the text is incomplete or
// invalid, or names a field outside name, path, transcript and tag. Never for
// a blank rule, nor for one that parses but does not compile.
bool momentWatchRuleHasIssue(std::string_view text);

// {"kind", "message" (null when none), "showsIssue", "structure" (null when none)}.
Json encodeMomentWatchRuleStatus(const MomentWatchRuleStatus& status, bool showsIssue);

// How a structure chip of each node kind looks. Colour roles are named as the
// design system spells them; the widgets resolve them.
struct MomentWatchChipStyle {
    const char* kindName;      // "All", "Any", "Exclude", "Term": the accessibility hint's first word
    const char* title;         // the chip's title; none for a term, which shows its text
    const char* symbol;
    const char* colorRole;
    bool semibold;
    double backgroundOpacity;

    // The title a chip of this node shows.
    std::string titleFor(const MomentWatchBooleanNode& node) const { return title ? title : node.text; }
    // kindName + " node in the parsed Moment rule".
    std::string accessibilityHint() const;
};

const MomentWatchChipStyle& momentWatchChipStyle(MomentWatchBooleanNode::Kind kind);

}  // namespace tovrin
