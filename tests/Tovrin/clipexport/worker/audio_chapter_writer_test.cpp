// Chapters added to an audio file in place: the chapter samples and their
// timing, the rewritten file read back, and the hidden folder beside it that
// never stays behind (and that the next launch removes when a crash left it).
#include "Tovrin/clipexport/worker/audio_chapter_writer.h"

#include "clip_export_media.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Writer = AudioChapterWriter;
using Case = Writer::WriteError::Case;

// The explicit 12 is needed because the bytes contain NULs, at which a plain C string would end.
// The literal is split after \x0C because the e of "encd" is a hex digit and would be read as part
// of the escape.
const std::string kEncd("\x00\x00\x00\x0C"
                        "encd\x00\x00\x01\x00",
                        12);

// Names are sorted because a directory iterator gives no fixed order. Hidden entries are listed
// too, so a temporary folder left behind shows up in the comparisons. Subfolders are named but not
// entered.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string bytesOf(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

// The count is in units, not bytes: 30000 times a three-byte character is 90000 bytes.
std::string repeated(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// Returns the text of the expected WriteError. A wrong kind is reported but the text is still
// returned; if nothing is thrown, the failure is recorded and the result is empty. Exceptions of
// other types pass through to the test framework.
template <typename F>
std::string cannotWriteMessage(F&& f) {
    try {
        f();
    } catch (const Writer::WriteError& e) {
        EXPECT_EQ(e.kind, Case::cannotWrite);
        return e.what();
    }
    ADD_FAILURE() << "no WriteError";
    return {};
}

// The length field has two bytes, so a title holds at most 65535 bytes, and it is cut between
// characters. Two-byte characters fit 32767 times (65534 bytes), three-byte ones exactly 21845
// times, four-byte ones 16383 times (65532 bytes). After 65534 letters one byte is left, too
// little for an é, which is dropped whole. Each ill-formed byte becomes the three-byte replacement
// character.
TEST(AudioChapterWriterSample, BytesAreTheLengthTheTitleAndTheEncodingBox) {
    const std::string e = "\xc3\xa9";        // é, 2 bytes
    const std::string mu = "\xe2\x82\xac";   // €, 3 bytes
    const std::string face = "\xf0\x9f\x98\x80";  // 😀, 4 bytes
    struct Row {
        const char* name;
        std::string title;
        std::string text;  // what the sample holds after its length
    } rows[] = {
        {"empty", "", ""},
        {"short", "abc", "abc"},
        {"ascii past the limit", std::string(70000, 'a'), std::string(65535, 'a')},
        {"two-byte characters past the limit", repeated(e, 40000), repeated(e, 32767)},
        {"three-byte characters to the limit", repeated(mu, 30000), repeated(mu, 21845)},
        {"four-byte characters past the limit", repeated(face, 20000), repeated(face, 16383)},
        {"a character across the limit", std::string(65534, 'a') + e, std::string(65534, 'a')},
        {"ill-formed bytes", "a\xff" "b\xc3", "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
        {"a NUL ends it", std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto sample = Writer::makeChapterSample(row.title, std::nullopt, 0, 1);
        EXPECT_EQ(sample.title, row.text);
        const auto n = row.text.size();
        // Checked before the length is built, since a larger size would lose its upper bits in the
        // two bytes.
        ASSERT_LE(n, Writer::kMaximumTitleBytes);
        // The high byte comes first: 3 is written 00 03, and 65535 is written ff ff.
        const std::string length{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
        EXPECT_EQ(sample.bytes, length + row.text + kEncd);
    }
    // These repeat three rows with the length bytes spelled out, so that the byte order does not
    // rest on the calculation in the loop.
    EXPECT_EQ(Writer::makeChapterSample("", std::nullopt, 0, 1).bytes, std::string("\x00\x00", 2) + kEncd);
    EXPECT_EQ(Writer::makeChapterSample("abc", std::nullopt, 0, 1).bytes, std::string("\x00\x03" "abc", 5) + kEncd);
    EXPECT_EQ(Writer::makeChapterSample(std::string(70000, 'a'), std::nullopt, 0, 1).bytes.substr(0, 2), "\xff\xff");
}

// Seconds become ticks of 1/44100 by rounding, and the duration is then limited to what is left of
// the audio. From 4 for 5 seconds in a six-second file, 2 seconds remain. Where nothing remains,
// or the duration is zero or negative, one tick is used. The start is not pulled back: 7 seconds
// stays 7 * 44100 even past the end.
TEST(AudioChapterWriterSample, TimesAreClampedToTheAudioAndLastAtLeastOneTick) {
    const std::int64_t sixSeconds = 6 * Writer::kTimescale;
    struct Row {
        const char* name;
        // Length of the audio in ticks; nullopt means that the end is not known and the duration
        // is not cut.
        std::optional<std::int64_t> asset;
        double start, duration;
        std::int64_t expectedStart, expectedDuration;
    } rows[] = {
        {"inside", sixSeconds, 1, 2, 44100, 88200},
        {"rounded to the nearest tick", sixSeconds, 0.6 / 44100, 1.4 / 44100, 1, 1},
        {"cut at the end of the audio", sixSeconds, 4, 5, 4 * 44100, 2 * 44100},
        {"starting at the end", sixSeconds, 6, 2, sixSeconds, 1},
        {"starting past the end", sixSeconds, 7, 2, 7 * 44100, 1},
        {"zero duration", sixSeconds, 2, 0, 2 * 44100, 1},
        {"negative duration", sixSeconds, 2, -3, 2 * 44100, 1},
        {"no known end", std::nullopt, 4, 5, 4 * 44100, 5 * 44100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto sample = Writer::makeChapterSample("t", row.asset, row.start, row.duration);
        EXPECT_EQ(sample.start, row.expectedStart);
        EXPECT_EQ(sample.duration, row.expectedDuration);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These values are refused, not clamped. A negative start is an error although a negative
    // duration is not, and 1e300 seconds is finite but its tick count does not fit in 64 bits.
    for (const auto& [start, duration] : std::vector<std::pair<double, double>>{{nan, 1}, {0, inf}, {-1, 2}, {1e300, 1}})
        EXPECT_EQ(cannotWriteMessage([&] { Writer::makeChapterSample("t", sixSeconds, start, duration); }),
                  "Chapter sample -22")
            << start << " " << duration;
}

// Each test gets its own folder, so a listing of it shows exactly what the writer left there.
class AudioChapterWriterTest : public ::testing::Test {
protected:
    test::TempFolder folder;

    fs::path tone(const std::string& name, double seconds) {
        return test::makeMedia("-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) + " -c:a aac",
                               folder / name);
    }
};

TEST_F(AudioChapterWriterTest, TheFileGetsAChapterTrackInPlace) {
    const fs::path file = tone("Merged.m4a", 6);
    ::chmod(file.c_str(), 0640);
    // The third chapter covers two limits at once: its title has 90000 bytes and must be cut to
    // 65535, and it starts at the very end of the audio with no duration.
    const std::vector<Writer::Chapter> chapters{
        {"Talk", 0, 2.5}, {"Notes \xc3\xa9t\xc3\xa9", 2.5, 3.5}, {repeated("\xe2\x82\xac", 30000), 6, 0}};
    std::optional<fs::path> told;
    // The observer is how a caller learns the temporary path, early enough to record it before
    // anything is on the disk.
    Writer::addChapters(chapters, file, {}, [&](const fs::path& temporary) {
        told = temporary;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));  // told before it is made
    });
    ASSERT_TRUE(told);
    // The temporary folder lies in the same directory as the file that is rewritten.
    EXPECT_EQ(told->parent_path(), folder.path());
    EXPECT_TRUE(Writer::isTemporaryFolderName(told->filename().string())) << *told;
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"Merged.m4a"}));
    struct stat status {};
    ::stat(file.c_str(), &status);
    // The rewritten file must keep the permissions set above. The mask removes the file type bits
    // that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const auto back = Writer::readBack(file);
    ASSERT_EQ(back.streams.size(), 2u);
    EXPECT_EQ(back.streams[0].type, "audio");
    EXPECT_EQ(back.streams[0].codec, "aac");
    EXPECT_TRUE(back.streams[0].enabled);
    ASSERT_EQ(back.chapterTrack, 1);
    EXPECT_EQ(back.streams[1].tag, "text");
    EXPECT_FALSE(back.streams[1].enabled);
    ASSERT_EQ(back.chapterSamples.size(), chapters.size());
    ASSERT_EQ(back.chapters.size(), chapters.size());
    const std::int64_t end = 6 * Writer::kTimescale;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        SCOPED_TRACE(i);
        // The expected samples come from the same function that the sample tests check byte by
        // byte, with the six-second length as the end of the audio. Bytes and titles must match
        // exactly; starts may differ by a millisecond, the unit of the chapter track.
        const auto expected = Writer::makeChapterSample(chapters[i].title, end, chapters[i].start, chapters[i].duration);
        EXPECT_EQ(back.chapterSamples[i].bytes, expected.bytes);
        EXPECT_EQ(back.chapters[i].title, expected.title);
        EXPECT_NEAR(back.chapters[i].start, chapters[i].start, 0.001);
    }
    // The muxer counts the chapter track in milliseconds: a sample lasts until
    // the next one starts, and the last one at least a millisecond.
    EXPECT_NEAR(back.chapters[0].end, 2.5, 0.001);
    // makeChapterSample gives this chapter one tick, about 0.023 ms, yet a whole millisecond is
    // read back.
    EXPECT_NEAR(back.chapterSamples[2].duration, 0.001, 1e-9);

    // ffprobe agrees: one audio stream, the chapter track, the audio's length.
    const Json probed = test::probe(file);
    ASSERT_EQ(probed.at("streams").size(), 2u);
    EXPECT_EQ(probed.at("streams")[0].at("codec_type"), "audio");
    EXPECT_EQ(probed.at("streams")[1].at("codec_tag_string"), "text");
    ASSERT_EQ(probed.at("chapters").size(), 3u);
    EXPECT_EQ(probed.at("chapters")[1].at("tags").at("title"), "Notes \xc3\xa9t\xc3\xa9");
    EXPECT_NEAR(test::formatDuration(probed), 6.0, 0.05);
}

// The input has a video track and two audio tracks with different sample rates, so the 44100 in
// the result shows that the first audio track was kept and not the second.
TEST_F(AudioChapterWriterTest, OnlyTheFirstAudioTrackSurvives) {
    const fs::path file = test::makeMedia(
        "-f lavfi -i testsrc=size=32x32:rate=5:duration=3 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
        "-f lavfi -i sine=frequency=880:sample_rate=22050:duration=3 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast "
        "-c:a aac",
        folder / "Talk.mp4");
    Writer::addChapters({{"one", 0, 1.5}, {"two", 1.5, 1.5}}, file);
    const Json probed = test::probe(file);
    ASSERT_EQ(probed.at("streams").size(), 2u) << probed.dump();
    EXPECT_EQ(probed.at("streams")[0].at("codec_type"), "audio");
    EXPECT_EQ(probed.at("streams")[0].at("sample_rate"), "44100");
    EXPECT_EQ(probed.at("streams")[1].at("codec_tag_string"), "text");
    // The brand is four characters long, hence the space. It is the audio brand although the file
    // keeps its .mp4 name.
    EXPECT_EQ(probed.at("format").at("tags").at("major_brand"), "M4A ");
    EXPECT_EQ(probed.at("chapters").size(), 2u);
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"Talk.mp4"}));
}

TEST_F(AudioChapterWriterTest, NothingToDoOrNoSoundLeavesTheFileAndMakesNoFolder) {
    const fs::path file = tone("tone.m4a", 2);
    struct stat before {};
    ::stat(file.c_str(), &before);
    bool told = false;
    Writer::addChapters({}, file, {}, [&](const fs::path&) { told = true; });
    struct stat after {};
    ::stat(file.c_str(), &after);
    // A file replaced by a new one would normally have another inode, so equal inodes and times
    // show that an empty chapter list writes nothing.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    // The observer stays silent as well, so a caller has no folder to record.
    EXPECT_FALSE(told);

    const fs::path picture =
        test::makeMedia("-f lavfi -i testsrc=size=32x32:rate=5:duration=1 -c:v libx264 -preset ultrafast", folder / "picture.mp4");
    const std::string bytes = bytesOf(picture);
    try {
        // Caught by hand because cannotWriteMessage expects the kind cannotWrite, and this failure
        // has its own.
        Writer::addChapters({{"one", 0, 1}}, picture);
        ADD_FAILURE() << "written";
    } catch (const Writer::WriteError& e) {
        EXPECT_EQ(e.kind, Case::noAudioTrack);
    }
    EXPECT_EQ(bytesOf(picture), bytes);
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"picture.mp4", "tone.m4a"}));
}

// Failures before and after the copy has begun leave the original byte for
// byte and no folder.
TEST_F(AudioChapterWriterTest, AFailureLeavesTheOriginalAsItWasAndNoFolder) {
    const fs::path file = tone("Merged.m4a", 4);
    const fs::path mp3 = test::makeMedia("-f lavfi -i sine=duration=2 -c:a libmp3lame", folder / "Song.mp3");
    const fs::path text = folder / "notes.m4a";
    std::ofstream(text) << "not media";
    // Taken after all the inputs are made, so each later comparison finds any file added or lost.
    const auto files = entries(folder.path());
    // The last row's observer requests the stop. The observer runs before the folder is made, so
    // the stop is already pending when the copy begins, and the test needs no timing.
    std::stop_source stop;
    struct Row {
        const char* name;
        fs::path file;
        std::vector<Writer::Chapter> chapters;
        std::function<void(const fs::path&)> observer;
        std::string message;  // empty: cancelled
    } rows[] = {
        {"backwards", file, {{"b", 2, 1}, {"a", 1, 1}}, nullptr, "Chapter sample -22"},
        {"not a number", file, {{"a", std::numeric_limits<double>::quiet_NaN(), 1}}, nullptr, "Chapter sample -22"},
        {"not for this container", mp3, {{"a", 0, 1}}, nullptr, Writer::kCannotAddTrackMessage},
        {"stopped while copying", file, {{"a", 0, 1}}, [&](const fs::path&) { stop.request_stop(); }, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Read again for every row, since the rows use different files.
        const std::string before = bytesOf(row.file);
        if (row.message.empty()) {
            // The first check comes once the folder and its file exist.
            EXPECT_THROW(Writer::addChapters(row.chapters, row.file, stop.get_token(), row.observer), CancellationError);
        } else {
            EXPECT_EQ(cannotWriteMessage([&] { Writer::addChapters(row.chapters, row.file, {}, row.observer); }),
                      row.message);
        }
        EXPECT_EQ(bytesOf(row.file), before);
        EXPECT_EQ(entries(folder.path()), files);
    }
    // These two fail with other exception types: a file that is not media cannot be read, and a
    // missing parent folder is a file system error. Neither may leave anything behind.
    EXPECT_THROW(Writer::addChapters({{"a", 0, 1}}, text), MediaReadError);
    EXPECT_THROW(Writer::addChapters({{"a", 0, 1}}, folder / "missing" / "x.m4a"), std::filesystem::filesystem_error);
    EXPECT_EQ(entries(folder.path()), files);
}

// A crash during a rewrite leaves the folder with its partial file; the
// folder the job recorded is what the next launch's clean-up removes.
TEST_F(AudioChapterWriterTest, TheRecordedFolderIsWhatTheRelaunchCleanUpRemoves) {
    const fs::path file = tone("Merged.m4a", 2);
    fs::path recorded;
    // A complete run supplies a real folder name. The run removes its folder, so the crash is then
    // staged by making it again with half of the file inside.
    Writer::addChapters({{"a", 0, 1}}, file, {}, [&](const fs::path& temporary) { recorded = temporary; });
    const std::string chaptered = bytesOf(file);
    fs::create_directory(recorded);
    std::ofstream(recorded / Writer::kTemporaryFileName) << chaptered.substr(0, chaptered.size() / 2);
    BackgroundActivityCenter::removePartialOutputs({recorded.string()});
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"Merged.m4a"}));
    // The clean-up takes the folder and its contents, and must not touch the finished file beside
    // it.
    EXPECT_EQ(bytesOf(file), chaptered);
}

// The rejected names are near misses: a lower-case UUID, no UUID, one character too many, no
// leading dot, and another prefix with a valid UUID.
TEST(AudioChapterWriterNames, TheTemporaryFolderIsThePrefixAndAnUpperCaseUuid) {
    EXPECT_TRUE(Writer::isTemporaryFolderName(".tovrin-chapters-2F1C8E4A-9B3D-4C2E-8F7A-1D6B5E4C3A21"));
    for (const char* name : {".tovrin-chapters-2f1c8e4a-9b3d-4c2e-8f7a-1d6b5e4c3a21", ".tovrin-chapters-",
                             ".tovrin-chapters-2F1C8E4A-9B3D-4C2E-8F7A-1D6B5E4C3A21x", "tovrin-chapters-2F1C8E4A-9B3D-4C2E-8F7A-1D6B5E4C3A21",
                             ".tovrin-partial-2F1C8E4A-9B3D-4C2E-8F7A-1D6B5E4C3A21"})
        EXPECT_FALSE(Writer::isTemporaryFolderName(name)) << name;
}

}  // namespace
}  // namespace tovrin
