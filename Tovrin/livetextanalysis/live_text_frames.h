#pragma once
// The exact frame of a paused video for Live Text: our own FFmpeg decode
// (never the player's), the frame whose interval holds the time, turned as
// the display matrix says, as RGB32.
//
//   LiveTextFrameGrabber frames;
//   auto image = frames.frameImage("/m/a.mov", 12.346, stop);   // none on any failure
//
// The grabber keeps the last file open and reuses it for the same file
// (paths compared in standard form). Any thread; calls are serialised.

#include <QImage>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace tovrin {

class FfmpegOpenedVideoFile;

class LiveTextFrameGrabber {
public:
    LiveTextFrameGrabber();
    ~LiveTextFrameGrabber();

    std::optional<QImage> frameImage(const std::filesystem::path& url, double seconds, std::stop_token stop = {});

private:
    std::mutex m_lock;
    std::filesystem::path m_openPath;
    std::unique_ptr<FfmpegOpenedVideoFile> m_open;
};

}  // namespace tovrin
