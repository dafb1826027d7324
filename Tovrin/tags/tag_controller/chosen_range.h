#pragma once
// A tagged Moment as the tag editor's Moments list names it: a chosen
// Moment (a tag id and its range) and the Moment whose range editor is open
// (the whole tag and its range), and the identifier prefix of the tag
// editor's two forms.
//
//   std::set<ChosenRange> chosen{{tagA, MomentInterval(30, 45.5)}};   // ordered by start, end, tag id
//   RetimeTarget{tag, MomentInterval(30, 45.5)}.identityText();         // "0A1B…-…30.0-45.5"
//   tagEditorIdentifier(true, ".current");                              // "inspector.tags.current"
//
// Plain values and pure functions; any thread.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/user_tag.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tovrin {

// "inspector.tags" in the inspector (compact), "tags" in the tag sheet.
std::string tagEditorIdentifierPrefix(bool compact);
// The prefix followed by suffix (".range.summary", ".addToAll." + key, ...).
std::string tagEditorIdentifier(bool compact, std::string_view suffix);
// A Moments group: the prefix, ".ranges." and the tag's name key.
std::string tagEditorRangesIdentifier(bool compact, std::string_view nameKey);

struct ChosenRange {
    Uuid tagID;
    MomentInterval range{0, 0};

    friend bool operator==(const ChosenRange&, const ChosenRange&) = default;
    // Start, then end, then the tag id's upper-case text: the order every
    // list of chosen Moments is handed on in, across tags.
    friend bool operator<(const ChosenRange& a, const ChosenRange& b);
};

struct RetimeTarget {
    UserTag tag;
    MomentInterval range{0, 0};

    // The tag id's upper-case text followed by start "-" end, each in its
    // shortest exact decimal with a fractional digit ("…30.0-45.5").
    std::string identityText() const;
    // Every field of the tag and both bounds.
    friend bool operator==(const RetimeTarget&, const RetimeTarget&) = default;
};

}  // namespace tovrin

// The tag id, then start, then end; -0 hashes as 0.
template <>
struct std::hash<tovrin::ChosenRange> {
    std::size_t operator()(const tovrin::ChosenRange& chosen) const noexcept;
};
