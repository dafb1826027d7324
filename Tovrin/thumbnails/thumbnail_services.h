#pragma once
// The three thumbnail services of the browser and the viewers, as the
// application state makes them: thumbnails of browsed items, frame
// thumbnails of Moments, and the timeline strip's thumbnails. For now each is
// made with its settings and stays idle: nothing asks for a thumbnail yet.
//
//   ThumbnailService thumbnails;                         // 0.5 s orphan grace, 4 cloud thumbnails at a time
//   MatchFrameThumbnailService frames;                   // match_frame_thumbnail_service.h
//   TimelineThumbnailService timeline;                   // its start-up runs on the next event-loop turn
//
// Main thread only.

#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>

namespace tovrin {

struct ThumbnailServiceConfiguration {
    // How long a thumbnail nobody asks for any more is kept before it is dropped.
    std::chrono::milliseconds orphanGracePeriod{500};
    // Thumbnails of cloud files generated at once (each may download its file).
    int maxConcurrentCloudThumbnails = 4;
};

class ThumbnailService {
public:
    using Configuration = ThumbnailServiceConfiguration;

    explicit ThumbnailService(Configuration configuration = {}) : m_configuration(configuration) {}

    const Configuration& configuration() const { return m_configuration; }

private:
    Configuration m_configuration;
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
