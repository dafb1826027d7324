#pragma once
// A ten-second test clip (picture and tone) made with ffmpeg's lavfi source
// for the shots that show a real video; none when ffmpeg fails.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin::dev {

inline std::optional<std::filesystem::path> makeLavfiClip(const std::filesystem::path& folder,
                                                          const std::string& name = "Harbour walk.mp4") {
    const std::filesystem::path clip = folder / name;
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 "
        "-f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" +
        clip.string() + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return clip;
}

}  // namespace tovrin::dev
