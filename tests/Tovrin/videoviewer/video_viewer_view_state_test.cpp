/*
 * Drives the view state of the video viewer with a fake thumbnail source whose answers the test
 * delivers by hand. A hover is turned into a bucket; a new bucket takes a cached image at once if
 * there is one and also asks for a thumbnail, whose answer counts only while that request is the
 * current one. The late, dropped and empty answers can thus be tried in a fixed order, with no
 * timing involved. The other tests cover the transcript marks, seeking, and when a change is
 * signalled or passed to the source.
 */
#include "Tovrin/videoviewer/video_viewer_view_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Records every call; answers come only when the test delivers them.
class RecordingPreviews final : public TimelinePreviewSource {
public:
    // The call is logged before the lookup, so misses are counted as well. The lookup uses the
    // bucket index alone and ignores the file, which is enough while a test uses one file.
    std::optional<QImage> cachedThumbnail(const TimelineThumbnailRequest& request) override {
        cachedCalls.push_back(request);
        if (const auto it = memory.find(request.bucketIndex); it != memory.end()) return it->second;
        return std::nullopt;
    }
    // The callback is kept and not called, so the view stays in its waiting state until a test
    // calls done on the entry. Entries are not removed, so the index in pending is the order of
    // the requests.
    void thumbnail(const TimelineThumbnailRequest& request, Done done) override {
        pending.push_back({request, std::move(done)});
    }
    void updateContext(const std::optional<std::filesystem::path>& url, bool playing, double duration,
                       double trackWidth) override {
        contexts.push_back({url, playing, duration, trackWidth});
    }

    struct Pending {
        TimelineThumbnailRequest request;
        Done done;
    };
    struct Context {
        std::optional<std::filesystem::path> url;
        bool playing;
        double duration, trackWidth;
        friend bool operator==(const Context&, const Context&) = default;
    };
    std::map<std::int64_t, QImage> memory;  // by bucket index
    std::vector<TimelineThumbnailRequest> cachedCalls;
    std::vector<Pending> pending;
    std::vector<Context> contexts;
};

QImage picture(QColor colour) {
    // A new QImage of a given size has undefined pixels, so it must be filled before a test reads
    // a colour from it.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The values are the file, its duration, whether it still awaits readiness and whether it is
// playing. With 600 s and a track of 960 a bucket lasts 5 s, which gives the bucket numbers noted
// in the tests.
const VideoTimelineFacts kLoaded{"/m/a.mov", 600, false, false};

TEST(VideoViewerViewStateTest, MovingWithinOneBucketAsksNothingAndCrossingShowsTheCachedFrameAtOnce) {
    RecordingPreviews previews;
    previews.memory[7] = picture(Qt::red);
    VideoViewerViewState view(previews);

    view.handleTimelineHover(TimelineHover{30, 96, 960}, kLoaded);  // bucket 6
    ASSERT_EQ(previews.pending.size(), 1u);
    EXPECT_EQ(previews.cachedCalls.size(), 1u);
    EXPECT_FALSE(view.timelinePreviewImage());

    view.handleTimelineHover(TimelineHover{31, 97, 960}, kLoaded);  // still bucket 6
    EXPECT_EQ(previews.pending.size(), 1u);
    EXPECT_EQ(previews.cachedCalls.size(), 1u);
    EXPECT_EQ(view.timelineHover(), (TimelineHover{31, 97, 960}));  // the bubble follows anyway

    view.handleTimelineHover(TimelineHover{35, 112, 960}, kLoaded);  // bucket 7, in memory
    // A cached image does not save the request: the thumbnail is asked for as well, and the cached
    // one is shown until it comes.
    ASSERT_EQ(previews.pending.size(), 2u);
    EXPECT_EQ(view.timelinePreviewRequest()->bucketIndex, 7);
    ASSERT_TRUE(view.timelinePreviewImage());
    EXPECT_EQ(view.timelinePreviewImage()->pixelColor(0, 0), QColor(Qt::red));
}

TEST(VideoViewerViewStateTest, ASlowFrameOfAnOldBucketNeverReplacesTheCurrentOne) {
    RecordingPreviews previews;
    VideoViewerViewState view(previews);
    view.handleTimelineHover(TimelineHover{30, 96, 960}, kLoaded);   // bucket 6
    view.handleTimelineHover(TimelineHover{100, 320, 960}, kLoaded); // bucket 20
    ASSERT_EQ(previews.pending.size(), 2u);

    // The answer for bucket 6 arrives after the hover moved to bucket 20. It must neither show its
    // image nor end the wait for the current request.
    previews.pending[0].done(picture(Qt::blue));
    EXPECT_FALSE(view.timelinePreviewImage());
    EXPECT_TRUE(view.hasPendingPreview());
    previews.pending[1].done(picture(Qt::green));
    ASSERT_TRUE(view.timelinePreviewImage());
    EXPECT_EQ(view.timelinePreviewImage()->pixelColor(0, 0), QColor(Qt::green));
    EXPECT_FALSE(view.hasPendingPreview());

    // The same bucket asked again after a reset: the first answer belongs to
    // the cancelled task and is dropped; no image brings the placeholder back.
    view.handleTimelineHover(std::nullopt, kLoaded);
    EXPECT_FALSE(view.timelinePreviewImage());
    // Both requests are for bucket 6, so comparing buckets could not tell the late answer from the
    // current one. The reset in between has to make the first request invalid by itself.
    view.handleTimelineHover(TimelineHover{30, 96, 960}, kLoaded);
    view.handleTimelineHover(std::nullopt, kLoaded);
    view.handleTimelineHover(TimelineHover{30, 96, 960}, kLoaded);
    ASSERT_EQ(previews.pending.size(), 4u);
    previews.pending[2].done(picture(Qt::blue));
    EXPECT_FALSE(view.timelinePreviewImage());
    // An answer without an image still ends the request; otherwise the view would wait for ever.
    previews.pending[3].done(std::nullopt);
    EXPECT_FALSE(view.timelinePreviewImage());
    EXPECT_FALSE(view.hasPendingPreview());
}

TEST(VideoViewerViewStateTest, HoversThatCannotPreviewClearEverything) {
    struct Case {
        const char* name;
        std::optional<TimelineHover> hover;
        VideoTimelineFacts facts;
    };
    // Each row spoils one thing a preview needs: the hover, readiness, the file, a known duration
    // or a track with a width.
    const Case cases[] = {
        {"left the track", std::nullopt, kLoaded},
        {"awaiting readiness", TimelineHover{30, 96, 960}, {"/m/a.mov", 600, true, false}},
        {"no file", TimelineHover{30, 96, 960}, {std::nullopt, 600, false, false}},
        {"unknown duration", TimelineHover{30, 96, 960}, {"/m/a.mov", 0, false, false}},
        {"no track", TimelineHover{30, 96, 0}, kLoaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPreviews previews;
        VideoViewerViewState view(previews);
        // A valid hover comes first, so that there is a hover and a request to clear and
        // pending[0] exists for the late answer below.
        view.handleTimelineHover(TimelineHover{30, 96, 960}, kLoaded);
        view.handleTimelineHover(c.hover, c.facts);
        EXPECT_FALSE(view.timelineHover());
        EXPECT_FALSE(view.timelinePreviewRequest());
        EXPECT_FALSE(view.timelinePreviewImage());
        previews.pending[0].done(picture(Qt::blue));  // the cancelled task's answer
        EXPECT_FALSE(view.timelinePreviewImage());
    }
}

TEST(VideoViewerViewStateTest, MarksHoverAndScrollRequests) {
    RecordingPreviews previews;
    VideoViewerViewState view(previews);
    std::vector<double> seeks;
    view.setTranscriptSeek([&](double s) { seeks.push_back(s); });
    const std::vector<TranscriptMatchMark> marks{{12, "one"}, {40, "two"}, {90, "three"}};
    view.setTranscriptMatchMarks(marks);

    // Entering a neighbour before leaving the first keeps the neighbour.
    view.setMatchHover(true, 0);
    view.setMatchHover(true, 1);
    // Leaving mark 0 clears the hover only if mark 0 is still the hovered one. Enter and leave
    // events of neighbours may come in either order, and without this check the late leave would
    // remove the hover of mark 1.
    view.setMatchHover(false, 0);
    EXPECT_EQ(view.hoveredMatchIndex(), 1u);
    ASSERT_NE(view.hoveredMatch(), nullptr);
    EXPECT_EQ(view.hoveredMatch()->text, "two");
    view.setTranscriptMatchMarks(marks);  // the same hits again change nothing
    EXPECT_EQ(view.hoveredMatchIndex(), 1u);
    // Different marks give the old index another meaning, so the hover is dropped rather than
    // moved to whatever now has that position.
    view.setTranscriptMatchMarks({{5, "new"}});
    EXPECT_FALSE(view.hoveredMatchIndex());
    // The index 3 is accepted though there is one mark. The bounds are checked when the mark is
    // read, so callers must expect a null pointer from hoveredMatch.
    view.setMatchHover(true, 3);  // a stale position names no mark
    EXPECT_EQ(view.hoveredMatch(), nullptr);

    // The second seek to the same time must not be swallowed: the player is asked twice, and the
    // scroll request gets the number 2.
    view.seekToTranscriptTime(40);
    view.seekToTranscriptTime(40);
    EXPECT_EQ(seeks, (std::vector<double>{40, 40}));
    EXPECT_EQ(view.transcriptScrollRequest(), (TranscriptScrollRequest{2, 40}));
}

TEST(VideoViewerViewStateTest, TheTrackWidthTellsTheThumbnailContextOnlyWhenItChanges) {
    RecordingPreviews previews;
    VideoViewerViewState view(previews);
    // The spy counts each emission as it happens, so no event loop has to run before the counts
    // are read.
    QSignalSpy changes(&view, &VideoViewerViewState::changed);
    view.setTimelineTrackWidth(960, kLoaded);
    view.setTimelineTrackWidth(960, kLoaded);
    view.setTimelineTrackWidth(480, {"/m/a.mov", 600, true, true});
    using Context = RecordingPreviews::Context;
    // The repeated 960 is not passed on. The second context has no file because the facts say it
    // still awaits readiness, while the playing flag, duration and width go through unchanged.
    EXPECT_EQ(previews.contexts, (std::vector<Context>{{"/m/a.mov", false, 600, 960}, {std::nullopt, true, 600, 480}}));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(view.transportTimeOnControls());
    view.setTransportTimeOnControls(false);
    view.setTransportTimeOnControls(false);
    // The time starts on the controls, so the first false is a change and the second is not: two
    // width changes and this one make 3.
    EXPECT_EQ(changes.count(), 3);
}

}  // namespace
}  // namespace tovrin
