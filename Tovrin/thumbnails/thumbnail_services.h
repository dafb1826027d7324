#pragma once
// The three thumbnail services of the browser and the viewers, as the
// application state makes them: thumbnails of browsed items, frame
// thumbnails of Moments, and the timeline strip's thumbnails. The timeline's
// is made with its settings and stays idle for now: nothing asks it yet.
//
//   ThumbnailService thumbnails(launcher, timers);       // thumbnail_service.h
//   MatchFrameThumbnailService frames;                   // match_frame_thumbnail_service.h
//   TimelineThumbnailService timeline;                   // its start-up runs on the next event-loop turn
//
// Main thread only.

#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnail_service.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>

namespace tovrin {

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
