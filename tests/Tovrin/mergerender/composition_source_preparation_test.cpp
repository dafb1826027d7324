#include "Tovrin/mergerender/composition_source_preparation.h"

#include "Tovrin/mergerender/composition_image_source.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/Tovrin/composition/composition_fixtures.h"
#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/Tovrin/mergerender/still_image_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

struct Recorder {
    std::vector<std::string> probed;
    MergeMediaProbe media() {
        return [this](const std::string& url, std::stop_token) {
            probed.push_back(url);
            return MergeSourceSummary{true, true, {1920, 1080}};
        };
    }
    MergeStillProbe still() {
        return [this](const std::string& url, std::stop_token) {
            probed.push_back(url);
            return std::pair<std::int64_t, std::int64_t>{3024, 4032};
        };
    }
};

TEST(CompositionSourcePreparationTest, ReferencedSourcesAreProbedOnceInOrderOfFirstUse) {
    Composition c = compose({timed("/m/v.mov", 0, 1), still("/m/p.jpg"), timed("/m/v.mov", 2, 3), timed("/m/unused.mov", 0, 1)});
    c.occurrences.pop_back();  // the last source stays listed, unused
    Recorder recorder;
    const Composition prepared = prepareCompositionSources(c, std::stop_token{}, recorder.media(), recorder.still());
    EXPECT_EQ(recorder.probed, (std::vector<std::string>{"/m/v.mov", "/m/p.jpg"}));
    ASSERT_EQ(prepared.sources.size(), 3u);
    EXPECT_EQ(prepared.sources[0].capabilities, (MergeSourceSummary{true, true, {1920, 1080}}));
    EXPECT_EQ(prepared.sources[1].capabilities, (MergeSourceSummary{true, false, {3024, 4032}})) << "a still: picture, no sound";
    EXPECT_FALSE(prepared.sources[2].capabilities) << "unused sources are not probed";
    Composition expected = c;
    for (std::size_t i = 0; i < 2; ++i) expected.sources[i].capabilities = prepared.sources[i].capabilities;
    EXPECT_EQ(prepared, expected) << "nothing else changes";
}

TEST(CompositionSourcePreparationTest, CancellingDuringAProbeStopsBeforeTheNext) {
    const Composition c = compose({timed("/m/a.mov", 0, 1), timed("/m/b.mov", 0, 1), timed("/m/c.mov", 0, 1)});
    std::stop_source stop;
    std::vector<std::string> probed;
    const MergeMediaProbe probe = [&](const std::string& url, std::stop_token) {
        probed.push_back(url);
        if (probed.size() == 2) stop.request_stop();
        return MergeSourceSummary{true, true, {640, 480}};
    };
    EXPECT_THROW(prepareCompositionSources(c, stop.get_token(), probe, Recorder().still()), CancellationError);
    EXPECT_EQ(probed.size(), 2u);
}

TEST(CompositionSourcePreparationTest, AFailingProbeEndsTheCallUnchanged) {
    const Composition c = compose({timed("/m/a.mov", 0, 1), timed("/m/b.mov", 0, 1)});
    const MergeMediaProbe probe = [](const std::string& url, std::stop_token) -> MergeSourceSummary {
        if (url == "/m/b.mov") throw MediaReadError("b.mov could not be opened as media.");
        return {};
    };
    EXPECT_THROW(prepareCompositionSources(c, std::stop_token{}, probe, Recorder().still()), MediaReadError);
}

// The default probes over real files: a clip deleted since it was chosen is
// named as gone, not as unreadable media; a still keeps the image's own
// sentence, which names it too.
TEST(CompositionSourcePreparationTest, ASourceDeletedSinceItWasChosenIsNamedAsGone) {
    TempFolder folder;
    const auto clip = makePatternClip(folder, "walk.mp4", PatternClip{1, 30, 1});
    const auto picture = writeJpeg(folder / "cover.jpg", quadrantImage(40, 30), 1);
    Composition c = compose({timed(clip.string(), 0, 1), still(picture.string())});
    c.occurrences.back().displayDuration = 2;
    EXPECT_NO_THROW(prepareCompositionSources(c, std::stop_token{}));
    const auto kept = folder / "kept";
    std::filesystem::rename(clip, kept);
    try {
        prepareCompositionSources(c, std::stop_token{});
        ADD_FAILURE() << "no failure";
    } catch (const SourceMissingError& missing) {
        EXPECT_EQ(missing.path(), clip.string());
        EXPECT_EQ(std::string(missing.what()),
                  "walk.mp4 can no longer be found. Put it back, or remove it from the merge, then try again.");
    }
    std::filesystem::rename(kept, clip);
    std::filesystem::rename(picture, kept);
    EXPECT_THROW(prepareCompositionSources(c, std::stop_token{}), ClipExportFailure);
}

TEST(CompositionSourcePreparationTest, StillSizesAreUprightAndAtLeastOnePixel) {
    TempFolder folder;
    // Stored landscape, tagged to stand up: 40 × 30 is 30 × 40 upright.
    const auto portrait = writeJpeg(folder / "portrait.jpg", quadrantImage(40, 30), 6);
    EXPECT_EQ(stillImagePixelSize(portrait.string()), (std::pair<std::int64_t, std::int64_t>{30, 40}));
    const auto gif = ffmpeg("-f lavfi -i testsrc=size=16x16:rate=5 -t 1", folder / "moving.gif");
    EXPECT_THROW(stillImagePixelSize(gif.string()), CompositionImageSource::Failure);
    const auto text = ::tovrin::testing::writeBytes(folder / "notes.jpg", "text");
    EXPECT_THROW(stillImagePixelSize(text.string()), ClipExportFailure);
    // The default still probe runs the same rule on the shared media work.
    Composition c = compose({still(portrait.string())});
    c.occurrences.front().displayDuration = 2;
    const Composition prepared = prepareCompositionSources(c, std::stop_token{});
    EXPECT_EQ(prepared.sources.front().capabilities, (MergeSourceSummary{true, false, {30, 40}}));
}

}  // namespace
}  // namespace tovrin::test
