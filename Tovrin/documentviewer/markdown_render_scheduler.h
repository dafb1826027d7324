#pragma once
// The document viewer's newest render request and the one task serving it:
// the same request again changes nothing, a different one cancels the task
// of the old, none cancels and forgets.
//
//   MarkdownRenderScheduler<MarkdownRenderRequest> scheduler;
//   scheduler.schedule(request, [&](const MarkdownRenderRequest& r, std::stop_token stop) {
//       model.render(r.source, MarkdownRenderStyles::fromSnapshot(snapshot, r.textSize), r.documentURL,
//                    r.textSize, stop);
//   });
//
// The operation starts its work on the main thread and returns; the stop
// token is its task's cancellation, and work that sees it changes nothing
// from then on. A finished task keeps its place until a different request or
// a cancel replaces it; releasing the scheduler cancels nothing. Main thread.

#include "Tovrin/documentrendering/markdown_render_style.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace tovrin {

// What the viewer asks to see: the source at a text size, from a location
// (images are embedded only when it has one).
struct MarkdownRenderRequest {
    QString source;
    double textSize = 13;
    std::optional<std::filesystem::path> documentURL;
    friend bool operator==(const MarkdownRenderRequest&, const MarkdownRenderRequest&) = default;
};

template <typename Request>
class MarkdownRenderScheduler {
public:
    using Operation = std::function<void(const Request&, std::stop_token)>;

    void schedule(std::optional<Request> request, const Operation& operation) {
        if (!request) {
            cancel();
            return;
        }
        if (m_current && *m_current == *request && m_task) return;  // being, or already, served
        if (m_task) m_task->request_stop();
        m_current = std::move(request);
        m_task.emplace();
        operation(*m_current, m_task->get_token());
    }

    void cancel() {
        if (m_task) m_task->request_stop();
        m_task.reset();
        m_current.reset();
    }

    const std::optional<Request>& current() const { return m_current; }
    bool hasTask() const { return m_task.has_value(); }

private:
    std::optional<Request> m_current;
    std::optional<std::stop_source> m_task;
};

}  // namespace tovrin
