/*
 * Fills a watch state in memory and answers frame requests with plain coloured images, so the
 * lists that share it are timed without reading or decoding any media.
 */
#pragma once
// The painted Moment lists' benchmark fixture: a watch of 10,000 Moments in
// 2,000 sources, and frames made off the main thread after a little work,
// as decoding would.
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"

#include <QImage>

#include <chrono>
#include <thread>

#include "bench/momentwatch/bench_watch_moments.h"

namespace tovrin::bench {

inline constexpr int kMoments = 10'000;
inline constexpr int kSources = 2'000;

inline MomentWatchLiveState momentListState() {
    MomentWatchLiveState state(MomentWatchDefinition(Uuid::random(), "Bench", {MomentWatchScope("/m")},
                                                     TranscriptMomentRule(2, 1, "budget"), MomentResultPolicy(0, 0, 0),
                                                     SystemTime(std::chrono::seconds(1)), SystemTime(std::chrono::seconds(2))));
    // Consecutive Moments go to different sources, and the integer division counts completed
    // rounds: i = 4001 gives source 1 and 2 * 10 = 20, so each source gets five Moments, at 0 to
    // 40.
    for (int i = 0; i < kMoments; ++i)
        state.matches.push_back(benchWatchMoment(i % kSources, double(i / kSources) * 10, 4, i, "budget words in the clip"));
    return state;
}

class SlowGenerator final : public MomentFrameGenerating {
public:
    std::optional<MomentFrameImage> frame(double, QSizeF size, std::stop_token stop) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Checked after the sleep, so a request cancelled while waiting skips making the image.
        if (stop.stop_requested()) return std::nullopt;
        // Doubled before truncation to whole pixels: a width of 100.5 gives 201.
        QImage image(QSize(int(size.width() * 2), int(size.height() * 2)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        return MomentFrameImage::fromPixels(std::move(image));
    }
};

}  // namespace tovrin::bench
