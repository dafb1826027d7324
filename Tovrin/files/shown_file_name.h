#pragma once
// The name a path's last component shows as: its bytes as the file system's
// encoding reads them, undecodable bytes replaced, so a non-UTF-8 name still
// reads as text.
//
//   shownFileName("/media/caf\xe9.mp4")   // "caf\u00e9.mp4" in a Latin-1 locale, "caf\ufffd.mp4" in UTF-8

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <string>

namespace tovrin {

inline QString shownFileNameText(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.filename().native()));
}

inline std::string shownFileName(const std::filesystem::path& path) { return shownFileNameText(path).toStdString(); }

}  // namespace tovrin
