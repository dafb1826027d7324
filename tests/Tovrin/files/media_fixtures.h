#pragma once
// Files for the file type tests, made at test time in a mkdtemp folder:
// raw byte files, Qt-written images and ffmpeg-generated media.

#include "tests/support/temp_folder.h"
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace tovrin::testing {

using TempDir = ::tovrin::test::TempFolder;

inline std::filesystem::path writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs ffmpeg quietly with the given arguments, then the output path.
inline std::filesystem::path ffmpeg(const std::string& args, const std::filesystem::path& output) {
    const std::string command = "ffmpeg -nostdin -v error -y " + args + " " + quoted(output.string());
    const int rc = std::system(command.c_str());
    if (rc != 0 || !std::filesystem::exists(output)) ADD_FAILURE() << "ffmpeg failed: " << command;
    return output;
}

inline constexpr const char* kVideoSource = "-f lavfi -i testsrc=size=32x32:rate=5";
inline constexpr const char* kAudioSource = "-f lavfi -i sine=frequency=440:sample_rate=8000";

inline std::filesystem::path writeImage(const std::filesystem::path& path, const char* format) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    if (!image.save(QString::fromStdString(path.string()), format)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

inline std::filesystem::path makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo failed for " << path;
    return path;
}

}  // namespace tovrin::testing
