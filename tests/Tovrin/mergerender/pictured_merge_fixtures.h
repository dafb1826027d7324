/*
 * Carries a test from made-up media to facts it can compare. A test writes stills and tones, lists
 * them as inputs and gives them to picturedPlan, which prepares and schedules them and collects
 * the windows and images an export takes. The finished movie then comes back through ffmpeg and
 * ffprobe as raw bytes or text, and is reduced to colour names, frame numbers and levels that
 * survive lossy coding. Problems are reported as gtest failures that do not stop the caller, so a
 * helper can return a partial result.
 */
#pragma once
// Media and read-back for the pictured merge tests: solid-colour stills,
// tones of their own frequency made by ffmpeg's lavfi sine, compositions
// of stills over those tones, and the movie read back as small RGB frames
// (ffmpeg scales them down), key-frame positions and the level of one
// frequency over time.

#include "tests/Tovrin/composition/composition_fixtures.h"
#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/Tovrin/mergerender/still_image_fixtures.h"

#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/mergerender/composition_source_preparation.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin::test {

inline std::filesystem::path writeSolidJpeg(const std::filesystem::path& path, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return writeJpeg(path, image);
}

// Stereo AAC of a sine of hz for seconds (lavfi's amplitude, 1/8).
inline std::filesystem::path writeTone(const std::filesystem::path& path, double hz, double seconds) {
    char args[256];
    // The filter makes one channel and -ac 2 spreads it over both, so measuring the left one is
    // enough. The rate of 48000 matches the one toneLevels assumes. %g writes 440 and 0.5 without
    // padding zeros.
    std::snprintf(args, sizeof args, "-f lavfi -i sine=frequency=%g:sample_rate=48000:duration=%g -ac 2 -c:a aac -b:a 192k", hz,
                  seconds);
    return ffmpeg(args, path);
}

struct ReadBackFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    QColor at(int x, int y) const {
        // Rows are packed without padding, three bytes to a pixel: in a frame 48 wide, (2, 13)
        // starts at byte (13 × 48 + 2) × 3 = 1878. The coordinates are not checked.
        const auto* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        return QColor(p[0], p[1], p[2]);
    }
};

// Collects what the command writes to its standard output. The command goes through the shell, so
// callers quote their paths and may use pipes. A non-zero exit adds a test failure, but the text
// read so far is still returned.
inline std::string runCapturing(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        // Appending by count keeps zero bytes, which raw video contains.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        if (::pclose(pipe) != 0) ADD_FAILURE() << "failed: " << command;
    }
    return text;
}

// Every frame of the movie scaled to width × height, BT.709 read as such.
inline std::vector<ReadBackFrame> readBackFrames(const std::filesystem::path& movie, int width, int height) {
    // The matrix and range are named so that the conversion does not depend on the scaler's
    // defaults. Area scaling averages the source pixels, so a small frame still represents the
    // large one.
    const std::string command = "ffmpeg -nostdin -v error -i " + quoted(movie.string()) + " -vf scale=" + std::to_string(width) + ":" +
                                std::to_string(height) +
                                ":in_color_matrix=bt709:in_range=tv:flags=area,format=rgb24 -f rawvideo -";
    const std::string bytes = runCapturing(command);
    const size_t size = static_cast<size_t>(width) * height * 3;
    std::vector<ReadBackFrame> frames;
    // Cuts the stream by size alone, as raw video has no separators: 48 × 27 is 3888 bytes a
    // frame. An incomplete frame at the end is dropped.
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.push_back({width, height, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + size)});
    return frames;
}

// The nearest of the named colours.
inline std::string colourName(QColor c) {
    static const std::vector<std::pair<std::string, QColor>> names = {
        {"black", QColor(0, 0, 0)},   {"white", QColor(255, 255, 255)}, {"red", QColor(255, 0, 0)},
        {"green", QColor(0, 255, 0)}, {"blue", QColor(0, 0, 255)},       {"yellow", QColor(255, 255, 0)}};
    std::string best;
    int bestDistance = INT32_MAX;
    for (const auto& [name, n] : names) {
        // Squared distance in RGB, which saves the root; the limit below is squared to match.
        const int d = (c.red() - n.red()) * (c.red() - n.red()) + (c.green() - n.green()) * (c.green() - n.green()) +
                      (c.blue() - n.blue()) * (c.blue() - n.blue());
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    // A colour 60 or more from its nearest name is "other". (230, 20, 20) is 1425 from red and
    // passes the limit of 3600, while (200, 30, 20) is 4325 away and does not.
    return bestDistance < 60 * 60 ? best : "other";
}

// Frame numbers of the picture's key frames, in order.
inline std::vector<std::int64_t> keyFrames(const std::filesystem::path& movie) {
    // Prints one line of flags per video packet, in which K marks a key frame.
    const std::string text = runCapturing("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " +
                                          quoted(movie.string()));
    std::vector<std::int64_t> keys;
    std::istringstream lines(text);
    std::int64_t index = 0;
    // The index advances for lines without a K too, so it numbers packets in the order they are
    // stored.
    for (std::string line; std::getline(lines, line); ++index)
        if (line.find('K') != std::string::npos) keys.push_back(index);
    return keys;
}

// The amplitude of hz in blocks of `block` sample frames (left channel).
inline std::vector<double> toneLevels(const std::vector<float>& stereo, double hz, int block = 480) {
    std::vector<double> levels;
    // The phase step per sample at 48000 Hz; audio at another rate would be measured at the wrong
    // pitch.
    const double w = 2 * M_PI * hz / 48000;
    for (size_t start = 0; start + static_cast<size_t>(block) <= stereo.size() / 2; start += static_cast<size_t>(block)) {
        double re = 0, im = 0;
        for (int n = 0; n < block; ++n) {
            const double x = stereo[(start + static_cast<size_t>(n)) * 2];
            // Correlates the block with a cosine and a sine of the wanted pitch. Their hypot does
            // not depend on phase, so n may restart at 0 in each block. A tone of 1000 Hz fits a
            // block of 480 exactly ten times; 440 Hz fits 4.4 times and its level wavers a little.
            re += x * std::cos(w * n);
            im -= x * std::sin(w * n);
        }
        // Doubling and dividing by the block length turns the sum into the sine's amplitude, in
        // the unit of the samples: about 0.125 for the tones made here when decoded to floats.
        levels.push_back(2 * std::hypot(re, im) / block);
    }
    return levels;
}

// The loudest sample of each block, both channels.
inline std::vector<double> peakLevels(const std::vector<float>& stereo, int block = 480) {
    std::vector<double> peaks;
    // Here start counts single values, not sample frames, so a step is 960 for a block of 480.
    // Block b therefore covers the same time as block b of toneLevels.
    for (size_t start = 0; start + static_cast<size_t>(block) * 2 <= stereo.size(); start += static_cast<size_t>(block) * 2) {
        double peak = 0;
        for (size_t i = start; i < start + static_cast<size_t>(block) * 2; ++i) peak = std::max(peak, std::fabs(double(stereo[i])));
        peaks.push_back(peak);
    }
    return peaks;
}

// A pictured composition of the timed inputs and stills, probed and scheduled.
struct PicturedPlan {
    MediaComposition composition;
    MediaComposition::Schedule schedule;
    // One window for each placement of the schedule, in the same order. The writer refuses a plan
    // with fewer windows than placements.
    std::vector<SupercutWindow> windows;
    std::vector<std::string> images;
};

inline PicturedPlan picturedPlan(const std::vector<MediaComposition::Input>& inputs, MediaComposition::Canvas canvas,
                                 const std::map<std::string, double>& stillDurations = {}) {
    PicturedPlan plan;
    MediaComposition composition = compose(inputs);
    composition.canvas = canvas;
    for (auto& o : composition.occurrences) {
        const auto* source = composition.source(o);
        // Durations are keyed by file path and set before preparation and scheduling, as the
        // schedule is computed from them. Stills not in the map keep what compose gave them.
        if (source && stillDurations.count(source->url)) o.displayDuration = stillDurations.at(source->url);
    }
    plan.composition = prepareCompositionSources(composition, std::stop_token{});
    // Scheduling uses the prepared composition and not the one put together above, so it works
    // with what preparation found out about the sources.
    plan.schedule = scheduled(plan.composition);
    EXPECT_EQ(plan.schedule.strategy, MediaComposition::Strategy::pictured);
    for (const auto& placement : plan.schedule.placements) {
        const auto source = std::find_if(plan.composition.sources.begin(), plan.composition.sources.end(),
                                         [&](const auto& s) { return s.id == placement.sourceID; });
        // A placement that cannot be matched is reported and skipped, which leaves fewer windows
        // than placements.
        if (source == plan.composition.sources.end() || !placement.sourceRange) {
            ADD_FAILURE() << "a soundtrack placement without a timed source";
            continue;
        }
        plan.windows.push_back({source->url, *placement.sourceRange});
    }
    plan.images = plan.composition.stillImageURLs();
    return plan;
}

}  // namespace tovrin::test
