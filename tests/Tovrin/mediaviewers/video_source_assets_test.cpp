/*
 * Checks the cache of video assets and the facts read from a movie file when it is opened. The
 * caching tests run on small text files, because the fixture's cache has a loader that only counts
 * its calls and returns empty facts. After a lookup they compare the asset returned, the reuse
 * flag and the order of the recent entries. The tests of facts and track ends have ffmpeg make
 * real movies, so they need that tool on the path. Those facts then go to the player's choice of
 * clock, tried on the files and on hand-made values.
 */
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_source_assets.h"

#include "tests/Tovrin/mediaviewers/video_test_files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

class VideoSourceAssetsTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name, const std::string& bytes = "video bytes") {
        const auto path = m_folder.path() / name;
        test::writeText(path, bytes);
        return path;
    }
    // The paths of the cached entries, from the least to the most recently used, so a comparison
    // checks the order as well as the content.
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& entry : assets.recent()) out.push_back(entry.url);
        return out;
    }
    // Spells the path just as file() does, since the entries are compared as strings.
    std::string key(const std::string& name) const { return (m_folder.path() / name).string(); }

    test::TempFolder m_folder;
    // Raised by the loader of assets. Declared before it, so it is there for as long as the loader
    // can run.
    int loads = 0;
    VideoSourceAssets assets{true, [this](const fs::path&) {
                                 ++loads;
                                 return MediaOpenFacts{};
                             }};
};

TEST_F(VideoSourceAssetsTest, TheTwoMostRecentUnchangedFilesAreReusedAndAThirdDropsTheOldest) {
    const auto a = file("a.mov"), b = file("b.mov"), c = file("c.mov");
    const auto firstA = assets.asset(a);
    EXPECT_FALSE(assets.lastLookupReused());
    const auto firstB = assets.asset(b);
    // This second lookup also moves a.mov behind b.mov, which makes b.mov the oldest entry.
    EXPECT_EQ(assets.asset(a), firstA);
    EXPECT_TRUE(assets.lastLookupReused());
    EXPECT_EQ(keys(), (std::vector<std::string>{key("b.mov"), key("a.mov")}));

    // The cache holds two entries, so c.mov pushes out b.mov, though a.mov was the first one
    // opened.
    EXPECT_NE(assets.asset(c), firstB);
    EXPECT_EQ(keys(), (std::vector<std::string>{key("a.mov"), key("c.mov")}));
    // b.mov is unchanged on disk, yet its entry is gone. It gets a new asset and in turn pushes
    // out a.mov.
    EXPECT_NE(assets.asset(b), firstB);
    EXPECT_FALSE(assets.lastLookupReused());
    EXPECT_EQ(keys(), (std::vector<std::string>{key("c.mov"), key("b.mov")}));
    EXPECT_EQ(loads, 0);  // a lookup loads nothing of the file
}

TEST_F(VideoSourceAssetsTest, AFileThatWasModifiedTouchedOrReplacedGetsANewAssetInPlaceOfItsOldOne) {
    const auto a = file("a.mov");
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes build on each other and run on the same file. "video bytes" and "other bytes"
    // are both 11 bytes long, so the size never gives a change away.
    const Change changes[] = {
        {"written", [&] { test::writeText(a, "other bytes"); }},
        {"touched", [&] {
             // Only the modification time moves (a whole second, so coarse clocks see it too).
             struct stat info {};
             ASSERT_EQ(::stat(a.c_str(), &info), 0);
             // The access time is passed back as it was, since utimensat sets both times at once.
             const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
             ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
         }},
        {"replaced", [&] {
             const auto other = file("other.mov", "other bytes");  // the same size as the file it replaces
             // rename puts another file under the old name, so the path stays while the file
             // behind it is a different one.
             ASSERT_EQ(::rename(other.c_str(), a.c_str()), 0);
         }},
    };
    // Moves along with each change, so every new asset is compared with the one just before it.
    auto previous = assets.asset(a);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // Taken right before the change, so that a difference can come from this change alone.
        const auto fingerprint = VideoSourceAssets::revisionFingerprint(a);
        change.apply();
        EXPECT_NE(VideoSourceAssets::revisionFingerprint(a), fingerprint);
        const auto next = assets.asset(a);
        EXPECT_NE(next, previous);
        EXPECT_FALSE(assets.lastLookupReused());
        // One entry, not two: the new asset takes the place of the outdated one under the same
        // path.
        EXPECT_EQ(keys(), std::vector<std::string>{key("a.mov")});
        EXPECT_EQ(assets.recent().back().revision, VideoSourceAssets::revisionFingerprint(a));
        previous = next;
    }
}

TEST_F(VideoSourceAssetsTest, AFolderAMissingFileOrAnEmptyPathAlwaysGetsAFreshUncachedAsset) {
    const auto a = file("a.mov");
    assets.asset(a);
    fs::create_directory(m_folder.path() / "folder.mov");
    // None of the three is a regular file, so none has a fingerprint that could later show it to
    // be unchanged.
    for (const auto& path : {m_folder.path() / "folder.mov", m_folder.path() / "missing.mov", fs::path()}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(VideoSourceAssets::revisionFingerprint(path), std::nullopt);
        const auto first = assets.asset(path);
        EXPECT_NE(assets.asset(path), first);
        EXPECT_FALSE(assets.lastLookupReused());
        // The entry for a.mov is still there, so these lookups neither add an entry of their own
        // nor push out a good one.
        EXPECT_EQ(keys(), std::vector<std::string>{key("a.mov")});
    }
    // A cached file that disappears loses its entry.
    fs::remove(a);
    assets.asset(a);
    EXPECT_TRUE(assets.recent().empty());
}

TEST_F(VideoSourceAssetsTest, SpellingsOfOnePathShareAnEntryWhileALinkAndItsTargetDoNot) {
    const auto a = file("a.mov");
    const auto dotted = m_folder.path() / "." / "sub" / ".." / "a.mov";
    // The folder has to exist: the system resolves "sub/.." step by step and would not find the
    // file through a missing folder, even though the spelling reduces to a.mov.
    fs::create_directory(m_folder.path() / "sub");
    const auto first = assets.asset(a);
    const auto second = assets.asset(dotted);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(assets.lastLookupReused());
    EXPECT_EQ(first->url(), a);  // each asset is made for the path as it was asked for

    fs::create_symlink(a, m_folder.path() / "link.mov");
    const auto linked = assets.asset(m_folder.path() / "link.mov");
    EXPECT_NE(linked, first);
    EXPECT_EQ(keys(), (std::vector<std::string>{key("a.mov"), key("link.mov")}));
    // Both fingerprints describe the file behind the link, so they are equal. Only the path keeps
    // the two entries apart.
    EXPECT_EQ(assets.recent()[0].revision, assets.recent()[1].revision);

    // A new cache has no entry made under the plain spelling, so this asset is created for the
    // dotted one.
    const auto fresh = VideoSourceAssets().asset(dotted);
    // Paths compare element by element, so "./sub/../a.mov" and "a.mov" count as different here
    // and the check does see the spelling.
    EXPECT_EQ(fresh->url(), dotted);
}

TEST_F(VideoSourceAssetsTest, ADiscardedFileIsNeverHandedOutAgain) {
    const auto a = file("a.mov"), b = file("b.mov");
    const auto first = assets.asset(a);
    assets.asset(b);
    // Another spelling than the one the asset was opened with: a discard has to find the entry as
    // a lookup does.
    assets.discard(m_folder.path() / "." / "a.mov");
    EXPECT_EQ(keys(), std::vector<std::string>{key("b.mov")});
    EXPECT_NE(assets.asset(a), first);
    EXPECT_FALSE(assets.lastLookupReused());
    // Discarding a path without an entry leaves the others and their order alone. a.mov comes last
    // because it was looked up again after its discard.
    assets.discard(m_folder.path() / "never-opened.mov");
    EXPECT_EQ(keys(), (std::vector<std::string>{key("b.mov"), key("a.mov")}));
}

TEST_F(VideoSourceAssetsTest, WithReuseOffEveryLookupMakesANewAsset) {
    const auto a = file("a.mov");
    VideoSourceAssets off(false);
    EXPECT_NE(off.asset(a), off.asset(a));
    EXPECT_FALSE(off.lastLookupReused());
    // With reuse off nothing is kept at all, rather than kept and passed over.
    EXPECT_TRUE(off.recent().empty());
}

TEST_F(VideoSourceAssetsTest, AnAssetReadsItsFactsOnceAndOnlyWhenAsked) {
    // ffmpeg 5.1 writes the legacy rotate tag only when copying, as a quarter turn anticlockwise.
    const auto plain = m_folder.path() / "plain.mp4", movie = m_folder.path() / "turned.mp4";
    // The second command copies the output of the first, so their order matters. The paths are
    // quoted for the shell that std::system starts.
    for (const std::string& command :
         {"ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=48x32:rate=10:duration=1 -c:v mpeg4 '" + plain.string() + "'",
          "ffmpeg -nostdin -v error -y -i '" + plain.string() + "' -c copy -metadata:s:v:0 rotate=90 '" + movie.string() + "'"})
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto notMedia = file("notes.mov", "plain text, not a movie");

    // Made without a loader of its own, so it reads the real file, unlike the fixture's counting
    // cache.
    VideoSourceAssets real;
    const auto asset = real.asset(movie);
    EXPECT_FALSE(asset->isLoaded());
    // A reference, kept to check further down that a second lookup leads to the very same facts
    // object.
    const MediaOpenFacts& facts = asset->facts();
    EXPECT_TRUE(asset->isLoaded());
    EXPECT_TRUE(facts.opened);
    ASSERT_TRUE(facts.durationSeconds);
    EXPECT_NEAR(*facts.durationSeconds, 1.0, 0.15);
    ASSERT_EQ(facts.tracks.size(), 1u);
    EXPECT_EQ(facts.tracks[0].type, MediaTrack::Type::video);
    EXPECT_EQ(facts.naturalSize, (PixelSize{48, 32}));
    // The stored picture is 48x32. A quarter turn swaps the sides, and one anticlockwise is 270
    // degrees when counted clockwise.
    EXPECT_EQ(facts.displayedSize, (PixelSize{32, 48}));
    EXPECT_EQ(facts.transform.rotationDegrees(), 270);
    EXPECT_EQ(real.asset(movie), asset);
    EXPECT_EQ(&real.asset(movie)->facts(), &facts);

    const auto refused = real.asset(notMedia);
    // A file that is no movie gives facts with opened false and no tracks; asking for them does
    // not throw.
    EXPECT_FALSE(refused->facts().opened);
    EXPECT_TRUE(refused->facts().tracks.empty());

    // The same movie through the counting loader: two requests for the facts, one load.
    const auto counted = assets.asset(movie);
    counted->facts();
    counted->facts();
    EXPECT_EQ(loads, 1);
}

// A 10 s movie of 25 pictures a second, its index first so a cut copy still
// opens: where its pictures end is told only when the file holds fewer than
// its index lists.
TEST_F(VideoSourceAssetsTest, AFileCutShortTellsWhereItsStoredPicturesEnd) {
    const auto whole = m_folder.path() / "whole.mp4", indexLast = m_folder.path() / "index-last.mp4";
    // faststart moves the index to the front of the file. The second movie is made without it and
    // keeps its index at the end.
    for (const auto& [movie, flags] : {std::pair{whole, std::string("-movflags +faststart")}, std::pair{indexLast, std::string()}}) {
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x36:rate=25:duration=10 -c:v mpeg4 " +
                                    flags + " '" + movie.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Copies the movie and keeps only the first share of its bytes, so the original stays whole
    // for the next case.
    const auto cut = [&](const fs::path& from, const std::string& name, double share) {
        const auto to = m_folder.path() / name;
        fs::copy_file(from, to);
        fs::resize_file(to, std::uintmax_t(double(fs::file_size(from)) * share));
        return to;
    };
    struct Case {
        const char* name;
        fs::path file;
        bool opened;
        // The lower bound is included and the upper one is not. Without a value no end may be
        // told.
        std::optional<std::pair<double, double>> end;  // within
    };
    // Half of the bytes hold about half of the 10 s. The ranges are wide because the index takes
    // up some bytes and pictures differ in size. The movie with its index at the end loses it in
    // the cut and cannot be opened.
    const Case cases[] = {
        {"whole", whole, true, std::nullopt},
        {"cut at half", cut(whole, "half.mp4", 0.5), true, std::pair{4.0, 5.5}},
        {"cut to a tenth", cut(whole, "tenth.mp4", 0.1), true, std::pair{0.0, 1.0}},
        {"cut before its index", cut(indexLast, "no-index.mp4", 0.5), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read directly and not through the cache, so every case looks at its own file.
        const MediaOpenFacts facts = readMediaOpenFacts(c.file);
        EXPECT_EQ(facts.opened, c.opened);
        if (!c.end) {
            EXPECT_FALSE(facts.videoDataEndSeconds);
            continue;
        }
        ASSERT_TRUE(facts.durationSeconds);
        EXPECT_NEAR(*facts.durationSeconds, 10, 0.1);  // the stated length stays
        ASSERT_TRUE(facts.videoDataEndSeconds);
        EXPECT_GE(*facts.videoDataEndSeconds, c.end->first);
        EXPECT_LT(*facts.videoDataEndSeconds, c.end->second);
    }
}

// Pictures for 2 s and sound for the first 1 s, as phone and screen
// recordings often are, in MP4 (track lengths) and Matroska (end tags); one
// without sound. The player's clock follows the pictures only where they go
// on past the sound by more than its slack.
TEST_F(VideoSourceAssetsTest, EachTracksEndIsToldAndDecidesWhichTheClockFollows) {
    const auto mp4 = m_folder.path() / "early-silence.mp4", mkv = m_folder.path() / "early-silence.mkv",
               silent = m_folder.path() / "silent.mp4";
    // The MP4 has to come first, as the other two are copied from it; -an leaves out its sound.
    for (const std::string& command :
         {"ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=48x32:rate=25:duration=2 -f lavfi -i sine=duration=1 "
          "-c:v mpeg4 -c:a aac '" + mp4.string() + "'",
          "ffmpeg -nostdin -v error -y -i '" + mp4.string() + "' -c copy '" + mkv.string() + "'",
          "ffmpeg -nostdin -v error -y -i '" + mp4.string() + "' -c copy -an '" + silent.string() + "'"})
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    struct Case {
        const char* name;
        fs::path file;
        std::optional<double> sound;
    };
    for (const Case& c : {Case{"mp4", mp4, 1.0}, Case{"matroska", mkv, 1.0}, Case{"no sound", silent, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const MediaOpenFacts facts = readMediaOpenFacts(c.file);
        ASSERT_TRUE(facts.pictureEndSeconds);
        EXPECT_NEAR(*facts.pictureEndSeconds, 2.0, 0.05);
        EXPECT_EQ(facts.soundEndSeconds.has_value(), c.sound.has_value());
        if (c.sound && facts.soundEndSeconds) EXPECT_NEAR(*facts.soundEndSeconds, *c.sound, 0.05);
        // Pictures end at 2 s and sound at 1 s, so the clock follows the pictures in both files
        // with sound. Without sound there is nothing for them to outlast, and the answer is no.
        EXPECT_EQ(QtMultimediaVideoPlayer::clockFollowsPictures(facts), c.sound.has_value());
    }

    struct Ends {
        std::optional<double> pictures, sound;
        bool followsPictures;
    };
    // The slack lies between the first two rows: pictures 0.05 s longer than the sound do not
    // count, 0.15 s longer do. Sound that outlasts the pictures, or an end that is missing, gives
    // no as well.
    for (const Ends& e : {Ends{3.0, 2.95, false}, Ends{3.0, 2.85, true}, Ends{1.0, 3.0, false}, Ends{3.0, std::nullopt, false},
                          Ends{std::nullopt, 1.0, false}}) {
        MediaOpenFacts facts;
        facts.pictureEndSeconds = e.pictures;
        facts.soundEndSeconds = e.sound;
        EXPECT_EQ(QtMultimediaVideoPlayer::clockFollowsPictures(facts), e.followsPictures)
            << e.pictures.value_or(-1) << " and " << e.sound.value_or(-1);
    }
}

TEST(MediaDisplayTransformTest, TheTurnIsTheNearestQuarterClockwise) {
    struct Case {
        MediaDisplayTransform transform;
        int degrees;
    };
    // The first row gives the direction: {0.7, 0.72} points about 45.8 degrees round, just past
    // the middle between 0 and 90, so it counts as 90. A matrix of zeros has no direction and
    // gives 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, 0}, {{0, 1, -1, 0}, 90}, {{-1, 0, 0, -1}, 180}, {{0, -1, 1, 0}, 270},
        {{-1, 0, 0, 1}, 180},  // mirrored: the turn of its first row
        {{0.7, 0.72, -0.72, 0.7}, 90}, {{0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.transform.rotationDegrees(), c.degrees);
}

}  // namespace
}  // namespace tovrin
