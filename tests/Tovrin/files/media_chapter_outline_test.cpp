/*
 * Generates short audio files with ffmpeg and checks the outline that loadMediaChapterOutline
 * reads from their chapters. The chapter list is first written as an ffmetadata text, then muxed
 * into a container with a generated tone, and the result is loaded and compared entry by entry.
 * Plain, broken, absent and pipe inputs must all give no outline. A last test covers the
 * comparison of language codes, where part of the expectation depends on the system locale. The
 * chapter tests need an ffmpeg that the shell can find.
 */
#include "Tovrin/files/files.h"

#include "media_fixtures.h"

#include <gmock/gmock.h>

#include <QLocale>

namespace tovrin {
namespace {

using testing::ffmpeg;
using testing::kAudioSource;

// A null secondTitle leaves the title line out of the second chapter, which differs from an empty
// title. The text goes in unescaped, so a caller must avoid characters special to ffmetadata, such
// as "=", ";", "#" and the backslash.
std::string chapterMetadata(const char* secondTitle) {
    // The time base of 1/1000 makes START and END milliseconds, so START=500 is the 0.5 seconds
    // that expectOutline looks for.
    std::string text = ";FFMETADATA1\ntitle=Book\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Opening\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\n";
    if (secondTitle) text += std::string("title=") + secondTitle + "\n";
    return text + "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=1500\ntitle=   \n";
}

// Takes at most three titles, since starts holds three values. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void expectOutline(const std::filesystem::path& path, const std::vector<std::string>& titles) {
    const auto outline = loadMediaChapterOutline(path);
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->pageCount, std::nullopt);
    ASSERT_EQ(outline->entries.size(), titles.size());
    const std::vector<double> starts = {0.0, 0.5, 1.0};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const auto& entry = outline->entries[i];
        EXPECT_EQ(entry.title, titles[i]);
        EXPECT_EQ(entry.level, 1);
        EXPECT_EQ(entry.position, static_cast<int>(i));
        // Must be an ASSERT: std::get on another alternative would throw instead of reporting a
        // plain failure.
        ASSERT_TRUE(std::holds_alternative<DocumentOutline::MediaTime>(entry.target));
        // The tolerance allows for containers that round chapter times: the second entry may start
        // anywhere from 0.47 to 0.53 seconds.
        EXPECT_NEAR(std::get<DocumentOutline::MediaTime>(entry.target).seconds, starts[i], 0.03);
    }
}

std::filesystem::path withChapters(const testing::TempDir& dir, const std::string& name, const std::string& codec,
                                   const char* secondTitle) {
    // The metadata file is named after the full output name, so book.m4a and book.mkv in one
    // folder do not share "book.txt".
    const auto meta = testing::writeBytes(dir / (name + ".txt"), chapterMetadata(secondTitle));
    // Input 0 is the tone and input 1 the metadata file, which is why both map options say 1. The
    // tone has no end of its own, so -t must limit the output; 1.6 seconds reaches past the last
    // chapter's end at 1.5.
    return ffmpeg(std::string(kAudioSource) + " -i " + testing::quoted(meta.string()) +
                      " -map 0:a -map_metadata 1 -map_chapters 1 " + codec + " -t 1.6",
                  dir / name);
}

TEST(MediaChapterOutlineTest, ChaptersBecomeMediaTimeEntries) {
    testing::TempDir dir;
    for (const auto& [name, codec] : std::vector<std::pair<std::string, std::string>>{
             {"book.m4a", "-c:a aac"}, {"book.mp3", "-c:a libmp3lame -id3v2_version 3"}, {"book.mkv", "-c:a flac"}}) {
        SCOPED_TRACE(name);
        expectOutline(withChapters(dir, name, codec, "Middle"), {"Opening", "Middle", "   "});
    }
}

TEST(MediaChapterOutlineTest, UntitledChaptersAreNamedByTheirNumber) {
    testing::TempDir dir;
    // The number counts from one, so the entry at position 1 becomes "Chapter 2". A title of
    // spaces still counts as a title and is kept.
    expectOutline(withChapters(dir, "untitled.mkv", "-c:a flac", nullptr), {"Opening", "Chapter 2", "   "});
}

TEST(MediaChapterOutlineTest, FilesWithoutChaptersGiveNothing) {
    testing::TempDir dir;
    const auto plain = ffmpeg(std::string(kAudioSource) + " -t 0.3 -c:a aac", dir / "plain.m4a");
    // Having no chapters means no outline at all, not an outline with an empty entry list.
    EXPECT_EQ(loadMediaChapterOutline(plain), std::nullopt);
    EXPECT_EQ(loadMediaChapterOutline(testing::writeBytes(dir / "x.m4a", "garbage")), std::nullopt);
    EXPECT_EQ(loadMediaChapterOutline(dir / "missing.m4a"), std::nullopt);
    // An ordinary blocking open of a pipe for reading waits for a writer, and none exists here, so
    // a loader that opened it that way would hang the test.
    EXPECT_EQ(loadMediaChapterOutline(testing::makeFifo(dir / "pipe.m4a")), std::nullopt);
}

TEST(MediaChapterOutlineTest, LanguageCodesCompareExactly) {
    struct Case {
        std::optional<std::string> a, b;
        bool expected;
    };
    // An absent code and an empty one are equal, but neither matches a real code, whichever side
    // it stands on. Case counts: "DE" is not "de".
    const std::vector<Case> cases = {
        {"de", "de", true},  {"de", "en", false}, {std::nullopt, std::nullopt, true}, {"", std::nullopt, true},
        {"de", std::nullopt, false}, {std::nullopt, "en", false}, {"DE", "de", false},
    };
    for (const auto& c : cases) EXPECT_EQ(languageCodesMatch(c.a, c.b), c.expected);
    const QLocale system = QLocale::system();
    if (system.language() != QLocale::C) {
        // The region is made up, so a match can come only from the language part before the
        // underscore.
        EXPECT_TRUE(matchesCurrentLanguage(QLocale::languageToCode(system.language()).toStdString() + "_ZZ"));
    } else {
        // In the C locale there is no language to match, so the empty text matches and a real one
        // does not.
        EXPECT_TRUE(matchesCurrentLanguage(""));
        EXPECT_FALSE(matchesCurrentLanguage("de_DE"));
    }
}

}  // namespace
}  // namespace tovrin
