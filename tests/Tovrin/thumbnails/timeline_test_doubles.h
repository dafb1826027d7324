/*
 * Records each decode the engine asks for and leaves it open until the test answers it. The
 * factory's decoders append a record with the file, times, stop token and completion to one list,
 * which the test reads by index. A mutex guards that list but not the records themselves, and
 * answering one runs the engine's completion on the calling thread.
 */
#pragma once
// Decoders of the timeline engine whose decodes the test answers by hand (or
// never); the fake clock is test::FakeDelayTimer.

#include "Tovrin/thumbnails/timeline_frame_decoding.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace tovrin::test {

struct ScriptedDecode {
    std::filesystem::path file;
    std::vector<double> times;
    std::stop_token stop;
    TimelineFrameDecoding::Completion done;
    bool answered = false;

    // Every time gets a frame of width (0: none).
    void answer(int width = 320) {
        std::vector<TimelineDecodedFrame> frames;
        for (const double t : times) {
            QImage frame;
            if (width > 0) {
                // Keeps 16:9, so the default width of 320 gives a height of 180.
                frame = QImage(width, width * 9 / 16, QImage::Format_RGB888);
                frame.fill(Qt::darkCyan);
            }
            frames.push_back({t, frame});
        }
        // Marked before the completion runs, so code called from it that goes through answerAll()
        // does not answer this decode twice.
        answered = true;
        done(std::move(frames));
    }
};

class ScriptedDecoders {
public:
    TimelineDecoderFactory factory() {
        return [this](const std::filesystem::path& file) { return std::make_shared<Decoder>(this, file); };
    }
    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_decodes.size();
    }
    std::shared_ptr<ScriptedDecode> at(std::size_t i) const {
        std::lock_guard lock(m_mutex);
        return m_decodes.at(i);
    }
    std::shared_ptr<ScriptedDecode> last() const {
        std::lock_guard lock(m_mutex);
        return m_decodes.back();
    }
    // Answers every decode not answered yet, with frames, until none is left.
    int answerAll(int width = 320) {
        int answered = 0;
        // count() is read again on each pass, so decodes that a completion asks for are answered
        // too. The mutex is free while answer() runs, as decode() needs it.
        for (std::size_t i = 0; i < count(); ++i) {
            auto d = at(i);
            if (!d->answered) {
                d->answer(width);
                ++answered;
            }
        }
        return answered;
    }

private:
    class Decoder final : public TimelineFrameDecoding {
    public:
        Decoder(ScriptedDecoders* owner, std::filesystem::path file) : m_owner(owner), m_file(std::move(file)) {}
        void decode(std::vector<double> times, std::stop_token stop, Completion done) override {
            auto d = std::make_shared<ScriptedDecode>();
            d->file = m_file;
            d->times = std::move(times);
            d->stop = std::move(stop);
            d->done = std::move(done);
            std::lock_guard lock(m_owner->m_mutex);
            m_owner->m_decodes.push_back(d);
        }

    private:
        // Not owning: the ScriptedDecoders must outlive the decoders it hands out.
        ScriptedDecoders* m_owner;
        std::filesystem::path m_file;
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<ScriptedDecode>> m_decodes;
};

}  // namespace tovrin::test
