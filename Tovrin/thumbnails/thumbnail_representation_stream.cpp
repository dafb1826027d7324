#include "Tovrin/thumbnails/thumbnail_representation_stream.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tovrin {

// Shared between the stream (main thread) and the posted deliveries, which
// hold it weakly: a delivery that arrives after the stream is gone, or
// after it was cancelled, does nothing.
struct LaunchedThumbnailStream::Channel {
    Sink sink;            // main thread only
    bool closed = false;  // main thread only
    TaskHandle task;
};

namespace {

// Runs call on the main thread while the channel still exists and is open.
template <typename Channel, typename Call>
void deliver(const std::weak_ptr<Channel>& weak, Call call) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [weak, call = std::move(call)]() mutable {
            const std::shared_ptr<Channel> channel = weak.lock();
            if (channel && !channel->closed) call(*channel);
        },
        Qt::QueuedConnection);
}

}  // namespace

LaunchedThumbnailStream::LaunchedThumbnailStream(TaskLauncher& launcher, std::string name, Producer producer)
    : m_launcher(launcher), m_name(std::move(name)), m_producer(std::move(producer)) {}

LaunchedThumbnailStream::~LaunchedThumbnailStream() { cancel(); }

void LaunchedThumbnailStream::start(Sink sink) {
    if (m_channel) return;
    m_channel = std::make_shared<Channel>();
    m_channel->sink = std::move(sink);
    const std::weak_ptr<Channel> weak = m_channel;
    m_channel->task = m_launcher.launch(m_name, [weak, producer = m_producer](std::stop_token stop) {
        if (stop.stop_requested()) return;
        const Yield yield = [&weak, &stop](ThumbnailRepresentation representation) {
            if (stop.stop_requested()) return;
            deliver(weak, [representation = std::move(representation)](Channel& channel) mutable {
                if (channel.sink.element) channel.sink.element(std::move(representation));
            });
        };
        try {
            producer(yield, stop);
        } catch (...) {
            // A producer that fails has yielded what it could; the stream ends.
        }
        if (stop.stop_requested()) return;
        deliver(weak, [](Channel& channel) {
            channel.closed = true;
            if (channel.sink.finished) channel.sink.finished();
        });
    });
}

void LaunchedThumbnailStream::cancel() {
    if (!m_channel || m_channel->closed) return;
    m_channel->closed = true;
    m_channel->task.cancel();
}

}  // namespace tovrin
