#pragma once
// The transparent layer over a picture that will carry its Live Text: hidden
// and letting every click through while it has no analysis.
//
//   auto* host = new LiveTextOverlayHostView(surface);
//   host->setAnalysis(session.shownAnalysis(key));   // same object: nothing changes
//
// Main thread only.

#include "Tovrin/livetext/live_text_session.h"

#include <QWidget>

namespace tovrin {

class LiveTextOverlayHostView final : public QWidget {
    Q_OBJECT
public:
    explicit LiveTextOverlayHostView(QWidget* parent = nullptr);

    const LiveTextSession::Analysis& analysis() const { return m_analysis; }
    // Replaces the analysis unless it is the same object; shown exactly
    // while there is one, and only then does it take clicks.
    void setAnalysis(LiveTextSession::Analysis analysis);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LiveTextSession::Analysis m_analysis;
};

}  // namespace tovrin
