#pragma once
// One generation's pictures of a file as a stream: zero or more images, each
// final or not, then the end; and cancellation when the consumer goes away.
// Every producer of thumbnails stands behind this interface, the real
// generators (run on a task launcher) as well as the scripted streams of tests.
//
//   stream->start({.element = [](ThumbnailRepresentation r) { ... },
//                  .finished = [] { ... }});
//   stream.reset();   // the consumer went away: the producer is cancelled
//
// Main thread only: start, cancel and every call of the sink.

#include <QImage>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace tovrin {

class TaskLauncher;

struct ThumbnailRepresentation {
    QImage image;
    bool isFinal = false;  // false: a provisional picture (an early, rough one)
};

class ThumbnailRepresentationStream {
public:
    struct Sink {
        std::function<void(ThumbnailRepresentation)> element;
        // After the last element; called once unless the stream is cancelled.
        std::function<void()> finished;
    };

    // Destruction cancels, as cancel() does.
    virtual ~ThumbnailRepresentationStream() = default;
    // Starts producing; the sink is called later, on the main thread, never
    // from inside start.
    virtual void start(Sink sink) = 0;
    // Stops the producer; nothing more reaches the sink. Idempotent.
    virtual void cancel() = 0;
};

// A stream whose producer runs once on a launcher thread and yields its
// images there; they reach the sink in order on the main thread (through
// the application object's event loop). Cancelling requests the producer's
// stop and drops whatever it still yields; the producer ends by itself.
class LaunchedThumbnailStream final : public ThumbnailRepresentationStream {
public:
    using Yield = std::function<void(ThumbnailRepresentation)>;
    using Producer = std::function<void(const Yield& yield, std::stop_token stop)>;

    LaunchedThumbnailStream(TaskLauncher& launcher, std::string name, Producer producer);
    ~LaunchedThumbnailStream() override;

    void start(Sink sink) override;
    void cancel() override;

private:
    struct Channel;
    TaskLauncher& m_launcher;
    std::string m_name;
    Producer m_producer;
    std::shared_ptr<Channel> m_channel;
};

}  // namespace tovrin
