#pragma once
// The seams of the timeline thumbnail engine: the frame decoder of one
// session role (hover or warming) and the timer of its waits (the decode
// limits, the memory-pressure pause), so tests drive fakes instead of FFmpeg
// and sleeps.
//
//   decoder->decode({2.5, 7.5}, stop, [](std::vector<TimelineDecodedFrame> frames) { ... });
//   timer->sleep(10s, stop, [] { ... });
//
// Both answer on a thread of their own; the engine posts the answer to its
// executor.

#include "Tovrin/observation/delay_timer.h"

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace tovrin {

struct TimelineDecodedFrame {
    double requestedSeconds = 0;
    QImage frame;  // null when no frame came
};

class TimelineFrameDecoding {
public:
    using Completion = std::function<void(std::vector<TimelineDecodedFrame>)>;
    virtual ~TimelineFrameDecoding() = default;
    // The frames nearest the ascending times (within 0.5 s, upright, SDR, at
    // most 320 pixels wide), decoded off the caller's thread on one opened
    // input; done runs once with one entry per time, in order. A stop request
    // cuts the work short: the rest have no frame.
    virtual void decode(std::vector<double> ascendingSeconds, std::stop_token stop, Completion done) = 0;
};

using TimelineDecoderFactory = std::function<std::shared_ptr<TimelineFrameDecoding>(const std::filesystem::path&)>;

// The engine's waits on the steady clock: a DelayTimer whose sleeps may be
// started from any thread and fire on its one thread for the process.
std::shared_ptr<DelayTimer> makeSteadyTimelineDelayTimer();

// The FFmpeg decoder of one role: its own decoding thread and its input,
// opened on the first decode and kept for the next.
std::shared_ptr<TimelineFrameDecoding> makeFfmpegTimelineFrameDecoder(const std::filesystem::path& file);

}  // namespace tovrin
