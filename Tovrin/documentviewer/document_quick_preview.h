#pragma once
// What the quick preview window shows of a file it was asked to preview:
// the name, the type's description and icon name, the size, whether the
// thumbnail service can give a picture of it (pictures, video, PDF first
// pages), and the first lines of a text-like file read through the safe
// document loader. It renders nothing the viewer would not.
//
//   auto content = DocumentQuickPreviewContent::read("/m/notes.txt");   // on a worker
//   content.lines   // {"First line", "Second line", ...}
//
// read blocks on the file (any thread; the main one only for files known to
// be local); the rest is pure.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tovrin {

struct DocumentQuickPreviewContent {
    static constexpr int kLineLimit = 40;
    static constexpr int kLineLengthLimit = 240;  // characters; longer lines end in "…"

    std::filesystem::path url;
    QString name;
    QString typeDescription;  // "plain text document"
    QString iconName;         // the icon theme's name for the type
    std::optional<std::int64_t> byteCount;
    QString sizeText;         // "12 KB"; empty without a size
    bool hasPicture = false;  // ask the thumbnail service
    QStringList lines;        // text-like files only
    QString note;             // why no lines show ("This file couldn’t be read.")

    // The name and type without touching the file beyond its status.
    static DocumentQuickPreviewContent describe(const std::filesystem::path& url);
    // describe, then the first lines of a text-like file.
    static DocumentQuickPreviewContent read(const std::filesystem::path& url);
};

}  // namespace tovrin
