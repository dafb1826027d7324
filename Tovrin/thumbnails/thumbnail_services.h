#pragma once
// The three thumbnail services of the browser and the viewers, as the
// application state makes them: thumbnails of browsed items, frame
// thumbnails of Moments, and the timeline strip's thumbnails. For now each is
// made with its settings and stays idle: nothing asks for a thumbnail yet.
//
//   ThumbnailService thumbnails;                         // 0.5 s orphan grace, 4 cloud thumbnails at a time
//   MatchFrameThumbnailService frames(VisualSearchController::defaultVideoFrame);
//   TimelineThumbnailService timeline;                   // its start-up runs on the next event-loop turn
//
// Main thread only.

#include "Tovrin/thumbnails/thumbnail_service.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>

namespace tovrin {

class MatchFrameThumbnailService {
public:
    // The frame of a media file at a time in seconds, opened afresh for each
    // file; may throw. Called off the main thread.
    using FrameGenerator = std::function<QImage(const std::filesystem::path& media, double seconds, std::stop_token stop)>;

    explicit MatchFrameThumbnailService(FrameGenerator frameGenerator) : m_frameGenerator(std::move(frameGenerator)) {}

    const FrameGenerator& frameGenerator() const { return m_frameGenerator; }

private:
    FrameGenerator m_frameGenerator;
};

class TimelineThumbnailService final : public QObject {
    Q_OBJECT
public:
    // Starts its own start-up on the main thread's next event-loop turn.
    explicit TimelineThumbnailService(QObject* parent = nullptr);

    // The start-up has run.
    bool hasStarted() const { return m_hasStarted; }

signals:
    void started();

private:
    bool m_hasStarted = false;
};

}  // namespace tovrin
