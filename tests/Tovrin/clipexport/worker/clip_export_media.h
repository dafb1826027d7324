#pragma once
// Media for the clip export tests, made with ffmpeg's lavfi sources in the
// test's folder, and what ffprobe reads back from an output.
#include "tests/support/temp_folder.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tovrin::test {

inline std::string quotedArgument(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// ffmpeg quietly with the arguments, then the output path.
inline std::filesystem::path makeMedia(const std::string& args, const std::filesystem::path& output) {
    const std::string command = "ffmpeg -nostdin -v error -y " + args + " " + quotedArgument(output.string());
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(output)) ADD_FAILURE() << "ffmpeg failed: " << command;
    return output;
}

// ffprobe's format, streams (with side data) and chapters as JSON.
inline Json probe(const std::filesystem::path& file) {
    const std::string text = commandOutput("ffprobe -v error -show_format -show_streams -show_chapters -of json " +
                                           quotedArgument(file.string()));
    return Json::parse(text.empty() ? std::string("{}") : text, nullptr, false);
}

inline double formatDuration(const Json& probed) {
    return std::stod(probed.at("format").at("duration").get<std::string>());
}

inline const Json* streamOf(const Json& probed, const std::string& type) {
    for (const auto& stream : probed.at("streams"))
        if (stream.value("codec_type", "") == type) return &stream;
    return nullptr;
}

inline bool hasTag(const Json& tagged, const std::string& key) {
    return tagged.contains("tags") && tagged.at("tags").contains(key);
}

inline int rotationOf(const Json& stream) {
    if (!stream.contains("side_data_list")) return 0;
    for (const auto& side : stream.at("side_data_list"))
        if (side.contains("rotation")) return side.at("rotation").get<int>();
    return 0;
}

// What decoding every stream of the file to the end reports: empty for a file
// that plays through cleanly.
inline std::string decodeErrors(const std::filesystem::path& file) {
    const std::string out = commandOutput("ffmpeg -nostdin -v error -i " + quotedArgument(file.string()) +
                                          " -f null - 2>&1; echo \"exit $?\"");
    return out == "exit 0\n" ? std::string() : out;
}

// The luma of the centre pixel of the frame shown at seconds.
inline int lumaAt(const std::filesystem::path& file, double seconds) {
    const std::string bytes = commandOutput("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i " +
                                            quotedArgument(file.string()) +
                                            " -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt gray -");
    return bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
}

}  // namespace tovrin::test
