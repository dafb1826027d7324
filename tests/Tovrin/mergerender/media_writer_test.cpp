#include "Tovrin/mergerender/media_writer.h"

#include "Tovrin/mergerender/frame_fit.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/muxed_output_file.h"

#include "tests/Tovrin/mergerender/merge_render_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace tovrin::test {
namespace {

// The top-level boxes of an ISO media file, in order.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> boxes;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

void writeSome(MediaWriter& writer, bool video, bool audio, int frames, int samples) {
    const SharedFrame black = makeBlackFrame(64, 32);
    if (video)
        for (int i = 0; i < frames; ++i) writer.appendVideo(*black, i);
    if (audio) {
        std::vector<std::int16_t> tone(static_cast<size_t>(samples) * 2);
        for (int i = 0; i < samples; ++i) tone[2 * i] = tone[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
        writer.appendAudio(tone.data(), samples / 2, 0);
        writer.appendAudio(tone.data() + samples / 2 * 2, samples - samples / 2, samples / 2);
    }
}

TEST(MediaWriterTest, EachFileTypeTakesItsTracksWithTheIndexInFront) {
    TempFolder folder;
    struct Case {
        MediaFileType type;
        bool video, audio;
        const char* brand;
    };
    const std::vector<Case> cases = {
        {MediaFileType::mov, true, true, "qt  "},
        {MediaFileType::mp4, true, false, "isom"},
        {MediaFileType::m4v, true, true, "M4V "},
        {MediaFileType::m4a, false, true, "M4A "},
    };
    for (const auto& c : cases) {
        const auto name = std::string(json::enumRaw(c.type, kMediaFileTypeNames));
        const auto path = folder / ("out." + name);
        MediaWriter::Settings settings;
        if (c.video) settings.video = MediaWriter::VideoSettings{64, 32, 1000000};
        settings.audio = c.audio;
        {
            MediaWriter writer(path.string(), c.type, settings);
            writeSome(writer, c.video, c.audio, 45, 10000);
            writer.finish();
        }
        const auto boxes = topLevelBoxes(path);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        EXPECT_TRUE(moov < mdat && mdat != boxes.end()) << name << ": " << ::testing::PrintToString(boxes);
        std::ifstream in(path, std::ios::binary);
        std::string head(12, '\0');
        in.read(head.data(), 12);
        EXPECT_EQ(head.substr(4, 8), std::string("ftyp") + c.brand) << name;

        const Json streams = probeStreams(path);
        ASSERT_TRUE(streams.is_array()) << name;
        ASSERT_EQ(streams.size(), (c.video ? 1u : 0u) + (c.audio ? 1u : 0u)) << name;
        for (const auto& s : streams) {
            if (s["codec_type"] == "video") {
                EXPECT_EQ(s["codec_name"], "h264") << name;
                EXPECT_EQ(s["profile"], "High") << name;
                EXPECT_EQ(s["r_frame_rate"], "30/1") << name;
                EXPECT_EQ(s["color_primaries"], "bt709") << name;
                EXPECT_EQ(s["color_transfer"], "bt709") << name;
                EXPECT_EQ(s["color_space"], "bt709") << name;
                EXPECT_EQ(s["color_range"], "tv") << name;
                EXPECT_EQ(s["nb_frames"], "45") << name;
                EXPECT_EQ(s["duration"], "1.500000") << name << ": the last frame lasts 1/30 s";
            } else {
                EXPECT_EQ(s["codec_name"], "aac") << name;
                EXPECT_EQ(s["sample_rate"], "48000") << name;
                EXPECT_EQ(s["channels"], 2) << name;
                EXPECT_EQ(s["duration_ts"], 10000) << name << ": the sound ends with its last sample";
            }
        }
    }
}

TEST(MediaWriterTest, ATypeThatCannotHoldATrackIsRefusedBeforeTheFileExists) {
    TempFolder folder;
    const auto path = folder / "song.m4a";
    try {
        MediaWriter writer(path.string(), MediaFileType::m4a, {MediaWriter::VideoSettings{64, 32, 1000000}, true});
        ADD_FAILURE() << "an M4A file took a picture";
    } catch (const ClipExportFailure& e) {
        EXPECT_EQ(e.error(), ClipExportError::unsupportedContainer());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NO_THROW(MediaWriter::check(MediaFileType::m4a, false, true));
    EXPECT_NO_THROW(MediaWriter::check(MediaFileType::mov, true, true));
}

TEST(MediaWriterTest, AnExistingFileIsNeverOverwritten) {
    TempFolder folder;
    const auto path = ::tovrin::testing::writeBytes(folder / "keep.mp4", "precious");
    EXPECT_THROW(MediaWriter(path.string(), MediaFileType::mp4, {MediaWriter::VideoSettings{64, 32, 1000000}, false}),
                 MediaWriteError);
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "precious");
}

// A disk that fills up while the file is written (the limit every output
// written through MuxedOutputFile shares), and a file that cannot be made
// at all: each failure carries the system's error and the file, which the
// export's failure names its cause by.
TEST(MediaWriterTest, AFullDiskAndAFileThatCannotBeMadeFailWithTheSystemsError) {
    TempFolder folder;
    const auto path = folder / "full.mp4";
    MuxedOutputFile::limitSpace(16 * 1024);
    try {
        MediaWriter writer(path.string(), MediaFileType::mp4, {MediaWriter::VideoSettings{64, 32, 1000000}, true});
        for (int round = 0; round < 50; ++round) writeSome(writer, true, true, 30, 48000);
        writer.finish();
        ADD_FAILURE() << "the file fitted in 16 KiB";
    } catch (const MediaWriteError& e) {
        EXPECT_EQ(e.systemError(), ENOSPC) << e.what();
        EXPECT_EQ(e.path(), path.string());
    }
    MuxedOutputFile::limitSpace(std::nullopt);

    const auto nowhere = folder / "gone" / "out.mp4";
    try {
        MediaWriter writer(nowhere.string(), MediaFileType::mp4, {MediaWriter::VideoSettings{64, 32, 1000000}, false});
        ADD_FAILURE() << "a file in a missing folder";
    } catch (const MediaWriteError& e) {
        EXPECT_EQ(e.systemError(), ENOENT) << e.what();
        EXPECT_EQ(e.path(), nowhere.string());
    }
}

TEST(MediaWriterTest, ACancelledFileHasNoIndex) {
    TempFolder folder;
    const auto path = folder / "partial.mp4";
    {
        MediaWriter writer(path.string(), MediaFileType::mp4, {MediaWriter::VideoSettings{64, 32, 1000000}, true});
        writeSome(writer, true, true, 20, 4096);
        writer.cancel();
        writeSome(writer, true, true, 5, 1024);  // nothing more is written
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "the caller removes it";
    EXPECT_EQ(ffmpeg::openMediaInput(path), nullptr);
}

}  // namespace
}  // namespace tovrin::test
