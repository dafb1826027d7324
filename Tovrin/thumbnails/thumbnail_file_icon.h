#pragma once
// The type icon of a file as a picture, for files no generator can picture:
// the MIME type the name gives (no byte of the file is read), its icon from
// the icon theme, else its generic icon, else the theme's plain file icon,
// else a drawn sheet. Where the platform names no theme (offscreen, Xvfb),
// Adwaita is lent from the XDG data folders for that lookup alone: the
// process's icon theme, which the symbols and the other themed icons read,
// stays as it was.
//
//   QImage icon = thumbnailFileIcon("/media/notes.txt", {240, 180});   // 480 × 360 pixels
//
// Main thread only (icon engines are not thread-safe). Without a
// QGuiApplication (a headless process) every file gets the drawn sheet.

#include <QImage>
#include <QSize>

#include <filesystem>

namespace tovrin {

inline constexpr const char* kThumbnailFallbackIconTheme = "Adwaita";

// An image of exactly twice pointSize in pixels: the icon centred, as large
// as the shorter side allows, over transparency.
QImage thumbnailFileIcon(const std::filesystem::path& file, QSize pointSize);

}  // namespace tovrin
