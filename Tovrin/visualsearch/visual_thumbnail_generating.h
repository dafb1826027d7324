#pragma once
// The time-limited video frame source of Visual Search: the frame it returns,
// its two errors, and the two interfaces a frame source implements (one
// decoder per request, and the generator that races it against a limit).
//
//   VisualThumbnailFrame frame = generator.frame(videoPath, 10, true, stop);  // throws
//
// The calls block their caller; run them off the main thread. A stop request
// makes them throw CancellationError, never a generator error.

#include <QImage>

#include <filesystem>
#include <stdexcept>
#include <stop_token>

namespace tovrin {

struct VisualThumbnailFrame {
    QImage image;
    // When the returned frame really lies: within the tolerance of the
    // requested time, or at the start after a fallback.
    double timestampSeconds = 0;
};

class VisualThumbnailGeneratorError : public std::runtime_error {
public:
    enum class Kind { timedOut = 1, frameUnavailable };

    static VisualThumbnailGeneratorError timedOut();
    static VisualThumbnailGeneratorError frameUnavailable();

    Kind kind() const { return m_kind; }
    std::string errorDescription() const { return what(); }

    friend bool operator==(const VisualThumbnailGeneratorError& a, const VisualThumbnailGeneratorError& b) {
        return a.m_kind == b.m_kind;
    }

private:
    explicit VisualThumbnailGeneratorError(Kind kind);
    Kind m_kind;
};

// One request's decoder over one file.
class VisualThumbnailDecoding {
public:
    virtual ~VisualThumbnailDecoding() = default;
    // The frame nearest atSeconds; with fallingBackToStart a failure is
    // retried at time zero. Throws the decoder's error or CancellationError.
    virtual VisualThumbnailFrame frame(double atSeconds, bool fallingBackToStart, std::stop_token stop) = 0;
    // Stops loading and any frame generation in progress; any thread.
    virtual void cancel() = 0;
};

class VisualThumbnailGenerating {
public:
    virtual ~VisualThumbnailGenerating() = default;
    // A validated frame of the video at file. Throws VisualThumbnailGeneratorError
    // or CancellationError.
    virtual VisualThumbnailFrame frame(const std::filesystem::path& file, double atSeconds, bool fallingBackToStart,
                                       std::stop_token stop) = 0;
};

}  // namespace tovrin
