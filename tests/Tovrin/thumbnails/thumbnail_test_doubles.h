#pragma once
// Doubles of the thumbnail service's seams: streams a test scripts by hand,
// a fake clock for the grace period and the time limit, and a solid icon.

#include "Tovrin/thumbnails/thumbnail_service.h"
#include "tests/support/fake_delay_timer.h"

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

using FakeTimers = FakeDelayTimer;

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
