// Chapters added to a merged audio file in place, through a hidden folder
// beside it that never stays behind.
#include "Tovrin/clipexport/worker/audio_chapter_writer.h"

#include "clip_export_media.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AudioChapterWriterTest, WritesTheChaptersAndReplacesTheFile) {
    test::TempFolder folder;
    const fs::path file = test::makeMedia("-f lavfi -i sine=duration=6 -c:a aac", folder / "Merged.m4a");
    AudioChapterWriter::write({{"Talk.m4a", 0, 2.5}, {"Notes \xe9t\xe9.m4a", 2.5, 3.5}}, file.string());
    const Json p = test::probe(file);
    ASSERT_EQ(p.at("chapters").size(), 2u);
    EXPECT_EQ(p.at("chapters")[0].at("tags").at("title"), "Talk.m4a");
    EXPECT_NEAR(std::stod(p.at("chapters")[1].at("start_time").get<std::string>()), 2.5, 0.01);
    EXPECT_NEAR(std::stod(p.at("chapters")[1].at("end_time").get<std::string>()), 6.0, 0.01);
    EXPECT_NEAR(test::formatDuration(p), 6.0, 0.05);
    EXPECT_EQ(test::streamOf(p, "audio")->at("codec_name"), "aac");
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"Merged.m4a"}));
}

TEST(AudioChapterWriterTest, NoChaptersOrNoSoundLeaveTheFileAsItWas) {
    test::TempFolder folder;
    const fs::path tone = test::makeMedia("-f lavfi -i sine=duration=2 -c:a aac", folder / "tone.m4a");
    const fs::path picture =
        test::makeMedia("-f lavfi -i testsrc=size=32x32:rate=5:duration=1 -c:v libx264 -preset ultrafast", folder / "picture.mp4");
    struct stat before {};
    ::stat(tone.c_str(), &before);
    AudioChapterWriter::write({}, tone.string());
    struct stat after {};
    ::stat(tone.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);

    const auto size = fs::file_size(picture);
    try {
        AudioChapterWriter::write({{"one", 0, 1}}, picture.string());
        ADD_FAILURE() << "written";
    } catch (const AudioChapterWriter::WriteError& e) {
        EXPECT_EQ(e.kind, AudioChapterWriter::WriteError::Case::noAudioTrack);
    }
    EXPECT_EQ(fs::file_size(picture), size);
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"picture.mp4", "tone.m4a"}));
}

}  // namespace
}  // namespace tovrin
