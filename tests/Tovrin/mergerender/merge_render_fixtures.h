#pragma once
// Media for the merge rendering tests, made at test time with ffmpeg's
// lavfi sources, and the decoding the tests read outputs back with.
//
// A pattern clip shows on every frame its frame index (rows 0-1, 16 bits)
// and its source number (row 2, 8 bits) as 8 × 8 blocks of black or white,
// and lights row 3 on every 30th frame; its sound is a tone of its own
// frequency with a 2 ms click at the time of each lit frame.

#include "tests/Tovrin/files/media_fixtures.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/files/ffmpeg_media.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovrin::test {

using ::tovrin::testing::ffmpeg;
using ::tovrin::testing::quoted;

struct PatternClip {
    int source = 1;
    int fps = 30;
    double seconds = 4;
    double toneHz = 440;
    int sampleRate = 48000;
    // The picture starts this many seconds after the sound.
    double videoDelay = 0;
};

inline constexpr int kPatternWidth = 64;
inline constexpr int kPatternHeight = 32;
inline constexpr double kToneAmplitude = 0.25;
inline constexpr double kClickAmplitude = 0.7;

// Source seconds of the clicks of a clip, up to its end.
inline std::vector<double> clickTimes(const PatternClip& clip) {
    std::vector<double> times;
    const double period = 30.0 / clip.fps;
    for (double t = clip.videoDelay; t < clip.seconds + clip.videoDelay - 1e-9; t += period) times.push_back(t);
    return times;
}

// The sound of a clip at source time t, as generated (without coding loss).
inline double clipSignal(const PatternClip& clip, double t) {
    if (t < 0 || t >= clip.seconds + clip.videoDelay) return 0;
    double value = kToneAmplitude * std::sin(2 * M_PI * clip.toneHz * t);
    for (double click : clickTimes(clip))
        if (t >= click && t < click + 0.002) value += kClickAmplitude;
    return value;
}

// libx264 with a long GOP (a keyframe every 90 frames) and B-frames; AAC.
inline std::filesystem::path makePatternClip(const TempFolder& folder, const std::string& name, const PatternClip& clip) {
    const auto path = folder / name;
    const std::string lum = "if(lt(Y,16),16+219*mod(floor(N/pow(2,floor(X/8)+8*floor(Y/8))),2),if(lt(Y,24),16+219*mod(floor(" +
                            std::to_string(clip.source) + "/pow(2,floor(X/8))),2),16+219*eq(mod(N,30),0)))";
    const std::string video = "-f lavfi -i \"color=black:s=64x32:r=" + std::to_string(clip.fps) +
                              ",format=yuv420p,geq=lum='" + lum + "':cb=128:cr=128\"";
    char sound[512];
    std::snprintf(sound, sizeof sound, "%.3f*sin(2*PI*%.3f*t)+%.3f*lt(mod(t-%.6f+%.6f,%.6f),0.002)", kToneAmplitude,
                  clip.toneHz, kClickAmplitude, clip.videoDelay, 100 * 30.0 / clip.fps, 30.0 / clip.fps);
    const std::string audio = "-f lavfi -i \"aevalsrc='" + std::string(sound) + "|" + sound + "':s=" +
                              std::to_string(clip.sampleRate) + "\"";
    const std::string x264 = "-c:v libx264 -preset veryfast -bf 3 -g 90 -keyint_min 90 -sc_threshold 0 -qp 12";
    const std::string aac = "-c:a aac -b:a 192k";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", clip.seconds);
    if (clip.videoDelay <= 0) {
        ffmpeg(video + " " + audio + " -t " + seconds + " " + x264 + " " + aac, path);
        return path;
    }
    const auto picture = folder / (name + ".video.mp4");
    ffmpeg(video + " -t " + seconds + " " + x264, picture);
    char total[32];
    std::snprintf(total, sizeof total, "%.6f", clip.seconds + clip.videoDelay);
    char delay[32];
    std::snprintf(delay, sizeof delay, "%.6f", clip.videoDelay);
    ffmpeg(std::string("-itsoffset ") + delay + " -i " + quoted(picture.string()) + " " + audio + " -t " + total +
               " -map 0:v -map 1:a -c:v copy " + aac,
           path);
    return path;
}

struct DecodedFrame {
    std::int64_t pts = 0;
    double seconds = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> y, u, v;  // 4:2:0 planes, packed

    std::uint8_t lumaAt(int x, int yy) const { return y[static_cast<size_t>(yy) * width + x]; }
    std::uint8_t cbAt(int x, int yy) const { return u[static_cast<size_t>(yy / 2) * ((width + 1) / 2) + x / 2]; }
    std::uint8_t crAt(int x, int yy) const { return v[static_cast<size_t>(yy / 2) * ((width + 1) / 2) + x / 2]; }
};

struct DecodedVideo {
    AVRational timeBase{0, 1};
    std::vector<DecodedFrame> frames;
};

// Every frame of the first video track, in presentation order, as 4:2:0.
DecodedVideo decodeVideo(const std::filesystem::path& path);

// The first sound track as interleaved stereo floats at 48 kHz; empty without one.
std::vector<float> decodeAudio(const std::filesystem::path& path);

// ffprobe's streams of the file, or null when it cannot read it.
Json probeStreams(const std::filesystem::path& path);

struct Pattern {
    std::int64_t index = -1;
    int source = -1;
    bool mark = false;
    friend bool operator==(const Pattern&, const Pattern&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const Pattern& p) {
    return out << "{source " << p.source << ", frame " << p.index << (p.mark ? ", mark" : "") << "}";
}

// The blocks of a 64 × 32 frame (black frames read as source 0, frame 0).
Pattern readPattern(const DecodedFrame& frame);

}  // namespace tovrin::test
