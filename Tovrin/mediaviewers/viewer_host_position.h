#pragma once
// Where the library window's centre shows each viewer mode: five positions
// for six modes, document and file preview sharing the document viewer's.
// A change of position replaces the content; the same position keeps it.
//
//   if (viewerHostPosition(next) != viewerHostPosition(previous)) rebuild();
//
// Any thread.

#include "Tovrin/browser/browser_vocabulary.h"

#include <optional>
#include <string_view>

namespace tovrin {

enum class ViewerHostPosition { browser = 1, image, video, audio, document };

constexpr ViewerHostPosition viewerHostPosition(ViewerMode mode) {
    switch (mode) {
    case ViewerMode::browser: return ViewerHostPosition::browser;
    case ViewerMode::image: return ViewerHostPosition::image;
    case ViewerMode::video: return ViewerHostPosition::video;
    case ViewerMode::audio: return ViewerHostPosition::audio;
    case ViewerMode::document:
    case ViewerMode::filePreview: return ViewerHostPosition::document;
    }
    return ViewerHostPosition::browser;
}

// Only the image and video viewers are given the window's immersive overlay controller.
constexpr bool viewerHostPositionTakesOverlay(ViewerHostPosition position) {
    return position == ViewerHostPosition::image || position == ViewerHostPosition::video;
}

constexpr std::string_view viewerHostPositionName(ViewerHostPosition position) {
    switch (position) {
    case ViewerHostPosition::browser: return "browser";
    case ViewerHostPosition::image: return "image";
    case ViewerHostPosition::video: return "video";
    case ViewerHostPosition::audio: return "audio";
    case ViewerHostPosition::document: return "document";
    }
    return "browser";
}

constexpr std::string_view viewerModeName(ViewerMode mode) {
    switch (mode) {
    case ViewerMode::browser: return "browser";
    case ViewerMode::image: return "image";
    case ViewerMode::video: return "video";
    case ViewerMode::audio: return "audio";
    case ViewerMode::document: return "document";
    case ViewerMode::filePreview: return "filePreview";
    }
    return "browser";
}

constexpr std::optional<ViewerMode> viewerModeFromName(std::string_view name) {
    for (auto mode : {ViewerMode::browser, ViewerMode::image, ViewerMode::video, ViewerMode::audio,
                      ViewerMode::document, ViewerMode::filePreview})
        if (viewerModeName(mode) == name) return mode;
    return std::nullopt;
}

}  // namespace tovrin
