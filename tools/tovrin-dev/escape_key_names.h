#pragma once
// The Escape situation's names as the tools read and print them: one table
// for `escape-action` and `window escape`.

#include "Tovrin/core/escape_key_policy.h"

#include <array>
#include <utility>

namespace tovrin::dev {

inline constexpr std::array<std::pair<EscapeKeyResponder, const char*>, 4> kEscapeKeyResponderNames{{
    {EscapeKeyResponder::other, "other"},
    {EscapeKeyResponder::searchFieldWithText, "searchFieldWithText"},
    {EscapeKeyResponder::emptySearchField, "emptySearchField"},
    {EscapeKeyResponder::editableText, "editableText"},
}};

inline constexpr std::array<std::pair<EscapeKeyContextKind, const char*>, 7> kEscapeKeyContextKindNames{{
    {EscapeKeyContextKind::imageViewer, "imageViewer"},
    {EscapeKeyContextKind::videoViewer, "videoViewer"},
    {EscapeKeyContextKind::audioViewer, "audioViewer"},
    {EscapeKeyContextKind::otherViewer, "otherViewer"},
    {EscapeKeyContextKind::moments, "moments"},
    {EscapeKeyContextKind::searchMatches, "searchMatches"},
    {EscapeKeyContextKind::browser, "browser"},
}};

inline constexpr std::array<std::pair<EscapeKeyOverlayPane, const char*>, 2> kEscapeKeyOverlayPaneNames{{
    {EscapeKeyOverlayPane::library, "library"},
    {EscapeKeyOverlayPane::inspector, "inspector"},
}};

// The name of value in a table, or "".
template <typename E, std::size_t N>
constexpr const char* escapeKeyName(const std::array<std::pair<E, const char*>, N>& names, E value) {
    for (const auto& [v, name] : names)
        if (v == value) return name;
    return "";
}

}  // namespace tovrin::dev
