// Lossless cuts and joins are frame-exact: every decoded output frame is the
// source frame at its time (bit for bit, but for the frames of partial groups
// of pictures re-encoded where ranges meet), the tracks last the sum of the
// ranges and the sound stays where the pictures are. Long groups of pictures
// with reordered frames (H.264 and HEVC) and an intra-only source, in both
// movie containers.
#include "Tovrin/clipexport/worker/clip_stream_copy.h"

#include "Tovrin/clipexport/worker/clip_export_worker.h"
#include "Tovrin/mergerender/merge_render_errors.h"

#include "clip_export_media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::commandOutput;
using test::makeMedia;
using test::quotedArgument;

constexpr double kFps = 30;
constexpr int kSampleRate = 48000;

constexpr int kWidth = 96, kHeight = 64;

struct Frame {
    double seconds = 0;
    std::string md5;
    std::string luma;  // kWidth × kHeight bytes
};

// Every picture the file decodes to, in presentation order, none dropped or
// repeated; from a seek to seekSeconds, the first picture after it.
std::vector<Frame> decodedFrames(const fs::path& file, std::optional<double> seekSeconds = std::nullopt) {
    const std::string seek = seekSeconds ? "-ss " + std::to_string(*seekSeconds) + " " : std::string();
    const std::string input = "ffmpeg -nostdin -v error " + seek + "-i " + quotedArgument(file.string()) +
                              " -map 0:v:0 -fps_mode passthrough " + (seekSeconds ? "-frames:v 1 " : "");
    const std::string text = commandOutput(input + "-f framemd5 -");
    const std::string luma = commandOutput(input + "-f rawvideo -pix_fmt gray -");
    std::vector<Frame> frames;
    double timeBase = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#tb 0:", 0) == 0) {
            int num = 0, den = 1;
            if (std::sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den) == 2) timeBase = static_cast<double>(num) / den;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        long long dts = 0, pts = 0, duration = 0, size = 0;
        char md5[64] = {};
        if (std::sscanf(line.c_str(), "0, %lld, %lld, %lld, %lld, %63s", &dts, &pts, &duration, &size, md5) == 5)
            frames.push_back({static_cast<double>(pts) * timeBase, md5, {}});
    }
    const std::size_t bytes = kWidth * kHeight;
    for (std::size_t i = 0; i < frames.size() && (i + 1) * bytes <= luma.size(); ++i) frames[i].luma = luma.substr(i * bytes, bytes);
    return frames;
}

double psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        squares += d * d;
    }
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

// The sound as mono 16-bit samples at 48 kHz.
std::vector<std::int16_t> decodedSamples(const fs::path& file) {
    const std::string bytes = commandOutput("ffmpeg -nostdin -v error -i " + quotedArgument(file.string()) +
                                            " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Where each beep starts, in seconds: loud after at least 0.1 s of quiet.
std::vector<double> beepOnsets(const std::vector<std::int16_t>& samples) {
    std::vector<double> onsets;
    std::size_t quiet = kSampleRate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 8000) {
            if (quiet >= kSampleRate / 10) onsets.push_back(static_cast<double>(i) / kSampleRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

double streamDuration(const Json& probed, const std::string& type) {
    const Json* stream = test::streamOf(probed, type);
    return stream ? std::stod(stream->value("duration", std::string("0"))) : -1;
}

class ClipStreamCopyTest : public ::testing::Test {
protected:
    struct Case {
        const char* name;
        const char* source;
        std::vector<ClipRange> ranges;
        std::vector<MediaFileType> types;
        std::size_t reencoded = 0;  // frames of groups a range holds only part of, where ranges meet
    };

    static void SetUpTestSuite() {
        s_folder = new test::TempFolder;
        const auto& f = *s_folder;
        // testsrc2 changes every frame; a 1 kHz beep of 30 ms at 0.25 s and every 0.5 s after it.
        const std::string sources = "-f lavfi -i testsrc2=size=96x64:rate=30:duration=8 -f lavfi -i "
                                    "\"aevalsrc='0.8*sin(2*PI*1000*t)*lt(mod(t+0.25,0.5),0.03)':s=48000:d=8\" "
                                    "-pix_fmt yuv420p -c:a aac ";
        makeMedia(sources + "-c:v libx264 -preset ultrafast -g 60 -bf 2", f / "gop.mp4");
        makeMedia(sources + "-c:v libx265 -preset ultrafast -x265-params log-level=none:keyint=60:bframes=3", f / "hevc.mp4");
        makeMedia(sources + "-c:v libx264 -preset ultrafast -g 1", f / "intra.mov");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    static fs::path fixture(const std::string& name) { return *s_folder / name; }

    const std::vector<Frame>& sourceFrames(const std::string& name) {
        auto& frames = m_sourceFrames[name];
        if (frames.empty()) {
            frames = decodedFrames(fixture(name));
            std::set<std::string> distinct;
            for (const auto& frame : frames) distinct.insert(frame.md5);
            EXPECT_EQ(distinct.size(), 240u) << name << ": every frame tells itself apart";
        }
        return frames;
    }

    fs::path output(MediaFileType type) {
        return m_out / ("out" + std::to_string(m_outputs++) + "." + json::enumRaw(type, kMediaFileTypeNames));
    }

    // Every output frame is the source frame at its time: the same bytes, or
    // for re-encoded ones, far nearer to it than to its neighbours. The
    // tracks last the ranges and the beeps sound where their pictures are.
    void checkOutput(const fs::path& out, const Case& c, double durationTolerance) {
        const auto& source = sourceFrames(c.source);
        // The frames each range asks for: from the frame nearest its start, every frame that
        // begins within its length (the last one may show for less than a frame).
        std::vector<std::size_t> expected;
        std::vector<double> expectedTimes, beeps;
        double total = 0;
        for (const auto& range : c.ranges) {
            const long first = std::lround(range.start * kFps);
            const double start = static_cast<double>(first) / kFps, length = range.end - range.start;
            for (long i = first; i < first + std::lround(std::ceil(length * kFps - 1e-6)); ++i) {
                expected.push_back(static_cast<std::size_t>(i));
                expectedTimes.push_back(total + static_cast<double>(i - first) / kFps);
            }
            for (double beep = 0.25; beep < 8; beep += 0.5)
                if (beep >= start && beep + 0.03 < start + length) beeps.push_back(total + beep - start);
            total += length;
        }
        const std::vector<Frame> frames = decodedFrames(out);
        ASSERT_EQ(frames.size(), expected.size());
        std::size_t reencoded = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::size_t at = expected[i];
            EXPECT_NEAR(frames[i].seconds, expectedTimes[i], 0.002) << "frame " << i;
            if (frames[i].md5 == source[at].md5) continue;
            ++reencoded;
            const double quality = psnr(frames[i].luma, source[at].luma);
            EXPECT_GT(quality, 35) << "frame " << i << " should be source frame " << at;
            for (std::size_t other : {at - 1, at + 1}) {
                if (other >= source.size()) continue;
                EXPECT_GT(quality, psnr(frames[i].luma, source[other].luma) + 3) << "frame " << i;
            }
        }
        EXPECT_EQ(reencoded, c.reencoded);
        // A seek into the middle of each range shows its frame there too.
        for (std::size_t i = 0, first = 0; first < expected.size(); ++i) {
            const std::size_t count = static_cast<std::size_t>(std::lround(std::ceil((c.ranges[i].end - c.ranges[i].start) * kFps - 1e-6)));
            const std::size_t middle = first + count / 2;
            const std::vector<Frame> seen = decodedFrames(out, expectedTimes[middle] - 0.001);
            ASSERT_EQ(seen.size(), 1u) << "range " << i;
            EXPECT_TRUE(seen[0].md5 == source[expected[middle]].md5 || psnr(seen[0].luma, source[expected[middle]].luma) > 35)
                << "a seek into range " << i << " shows another frame";
            first += count;
        }

        const Json probed = test::probe(out);
        EXPECT_NEAR(test::formatDuration(probed), total, durationTolerance);
        EXPECT_NEAR(streamDuration(probed, "video"), total, durationTolerance);
        EXPECT_NEAR(streamDuration(probed, "audio"), total, durationTolerance);
        // Sound is copied a packet (1024 samples) at a time: it ends within one of the end.
        const auto samples = decodedSamples(out);
        EXPECT_NEAR(static_cast<double>(samples.size()) / kSampleRate, total, 1024.0 / kSampleRate);
        // Every beep of the ranges sounds where its picture is, within half a packet and no drift.
        const std::vector<double> onsets = beepOnsets(samples);
        ASSERT_EQ(onsets.size(), beeps.size());
        for (std::size_t i = 0; i < beeps.size(); ++i) EXPECT_NEAR(onsets[i], beeps[i], 0.013) << "beep " << i;
    }

    void checkCopies(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            for (const MediaFileType type : c.types) {
                SCOPED_TRACE(std::string(c.name) + " into " + json::enumRaw(type, kMediaFileTypeNames));
                const fs::path out = output(type);
                copyClipRanges(fixture(c.source).string(), c.ranges, type, false, out.string(), {});
                EXPECT_EQ(test::streamOf(test::probe(out), "video")->value("codec_name", ""),
                          std::string(c.source) == "hevc.mp4" ? "hevc" : "h264");
                checkOutput(out, c, 0.002);
            }
        }
    }

    test::TempFolder m_out;
    int m_outputs = 0;
    std::map<std::string, std::vector<Frame>> m_sourceFrames;
    static test::TempFolder* s_folder;
};

test::TempFolder* ClipStreamCopyTest::s_folder = nullptr;

TEST_F(ClipStreamCopyTest, LongGopCutsAndJoinsDecodeToTheSourceFramesAtTheirTimes) {
    const std::vector<MediaFileType> both = {MediaFileType::mov, MediaFileType::mp4};
    checkCopies({
        // Between keyframes at 2, 4 and 6 s: the last frame's forward reference lies past the end.
        {"cut", "gop.mp4", {{2.5, 5.5}}, both},
        // A start off the frame grid moves to the nearest frame; the length stays.
        {"cut off the frame grid", "gop.mp4", {{2.51, 5.51}}, {MediaFileType::mp4}},
        // The second range's part of the group from 4 s is re-encoded, the rest copied.
        {"join", "gop.mp4", {{1, 2}, {5, 7}}, both, 30},
        // The source's order reversed; a range inside one group, one that starts on a keyframe and
        // one that ends the output inside a group: all but the group from 4 s re-encoded.
        {"join backwards", "gop.mp4", {{4, 6.5}, {0.5, 1.2}, {6.1, 7.9}}, {MediaFileType::mov}, 90},
    });
}

TEST_F(ClipStreamCopyTest, OtherCodecsAndIntraOnlySourcesStayExact) {
    checkCopies({
        {"HEVC cut with open groups and three B-frames", "hevc.mp4", {{1.1, 3.4}}, {MediaFileType::mp4}},
        {"intra-only cut", "intra.mov", {{2.5, 5.5}}, {MediaFileType::mov}},
        {"intra-only join", "intra.mov", {{1, 2}, {5, 7}}, {MediaFileType::mp4}},
    });
    // A join inside HEVC groups cannot be copied exactly; the worker re-encodes it whole instead.
    const Case join{"HEVC join", "hevc.mp4", {{1, 2}, {5.1, 7}}, {}, 87};
    EXPECT_THROW(copyClipRanges(fixture(join.source).string(), join.ranges, MediaFileType::mp4, false,
                                output(MediaFileType::mp4).string(), {}),
                 MediaReadError);
    const fs::path out = output(MediaFileType::mp4);
    ClipExportWorker::production().exportComposition(fixture(join.source).string(), join.ranges, ClipExportMode::original,
                                                     ClipExportOutputContainer::mp4(), false, out.string(), {});
    checkOutput(out, join, 0.05);
}

}  // namespace
}  // namespace tovrin
