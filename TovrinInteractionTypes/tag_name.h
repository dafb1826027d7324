#pragma once
// The one rule for user tag names: which names are acceptable, how an accepted
// name is shown and when two names denote the same tag.
//
//   auto name = tovrin::TovrinTagName::normalized("  Road Trip\n");
//   // name->display == "Road Trip", name->key == "road trip"
//   if (!name) { /* invalid tag name */ }
//
// Every place that stores, looks up or compares tag names goes through
// normalized(); two names denote the same tag exactly when their keys are
// equal byte for byte.

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

struct TovrinTagName {
    // The name as stored and shown: trimmed, NFC, the user's case and inner spacing.
    std::string display;
    // The identity: display case-folded (full Unicode folding, no language rules), then NFC.
    // Diacritics and widths are kept.
    std::string key;

    // Most UTF-8 bytes a display may have.
    static constexpr std::size_t kMaximumDisplayBytes = 256;

    // Normalises a typed name. Returns nothing when the trimmed name is empty,
    // longer than 256 UTF-8 bytes, holds a control or format character (Cc, Cf)
    // or is not valid UTF-8. Pure; any thread.
    static std::optional<TovrinTagName> normalized(std::string_view text);

    // "Tag <display>", then ", <detail>" when a detail is given (even an empty one).
    // Pure; any thread.
    static std::string accessibilityLabel(std::string_view display, std::optional<std::string_view> detail = std::nullopt);

    friend bool operator==(const TovrinTagName&, const TovrinTagName&) = default;
};

}  // namespace tovrin
