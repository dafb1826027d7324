#pragma once
// Doubles of the thumbnail service's seams: streams a test scripts by hand,
// a fake clock for the grace period and the time limit, and a solid icon.

#include "Tovrin/thumbnails/thumbnail_service.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace tovrin::test {

// One generation's stream: the test calls yield() and finish().
struct ScriptedStreamRecord {
    std::filesystem::path file;
    QSize pointSize;
    ThumbnailRepresentationStream::Sink sink;
    bool started = false;
    bool cancelled = false;

    void yield(QImage image, bool isFinal) { sink.element({std::move(image), isFinal}); }
    void finish() { sink.finished(); }
};

class ScriptedStreams {
public:
    ThumbnailService::Representations factory() {
        return [this](const std::filesystem::path& file, QSize pointSize) {
            auto record = std::make_shared<ScriptedStreamRecord>();
            record->file = file;
            record->pointSize = pointSize;
            m_records.push_back(record);
            return std::unique_ptr<ThumbnailRepresentationStream>(new Stream(record));
        };
    }
    std::size_t count() const { return m_records.size(); }
    ScriptedStreamRecord& operator[](std::size_t i) { return *m_records.at(i); }
    ScriptedStreamRecord& last() { return *m_records.back(); }

private:
    class Stream final : public ThumbnailRepresentationStream {
    public:
        explicit Stream(std::shared_ptr<ScriptedStreamRecord> record) : m_record(std::move(record)) {}
        ~Stream() override { cancel(); }
        void start(Sink sink) override {
            m_record->sink = std::move(sink);
            m_record->started = true;
        }
        void cancel() override { m_record->cancelled = true; }

    private:
        std::shared_ptr<ScriptedStreamRecord> m_record;
    };

    std::vector<std::shared_ptr<ScriptedStreamRecord>> m_records;
};

class FakeTimers final : public ThumbnailTimerSource {
public:
    void sleep(std::chrono::milliseconds delay, std::stop_token stop, std::function<void()> fire) override {
        if (stop.stop_requested()) return;
        m_sleeps.push_back({m_now + delay, std::move(stop), std::move(fire)});
    }
    // Moves the clock on, firing every sleep that falls due (and those the
    // fired ones start) in the order of their deadlines.
    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds until = m_now + by;
        for (;;) {
            auto due = std::min_element(m_sleeps.begin(), m_sleeps.end(),
                                        [](const Sleep& a, const Sleep& b) { return a.deadline < b.deadline; });
            if (due == m_sleeps.end() || due->deadline > until) break;
            Sleep sleep = std::move(*due);
            m_sleeps.erase(due);
            m_now = sleep.deadline;
            if (!sleep.stop.stop_requested()) sleep.fire();
        }
        m_now = until;
    }
    // Sleeps neither fired nor cancelled.
    std::size_t pending() const {
        return std::size_t(std::count_if(m_sleeps.begin(), m_sleeps.end(), [](const Sleep& s) { return !s.stop.stop_requested(); }));
    }

private:
    struct Sleep {
        std::chrono::milliseconds deadline;
        std::stop_token stop;
        std::function<void()> fire;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Sleep> m_sleeps;
};

inline QImage solidImage(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Runs what the service and the streams posted to the event loop.
inline void runPosted() {
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
}

}  // namespace tovrin::test
