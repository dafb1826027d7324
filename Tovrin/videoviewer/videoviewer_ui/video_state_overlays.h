#pragma once
// What shows over the video instead of its picture: the loading indicator
// (clicks go through it), the "Video Unavailable" view with the failure's
// message, and the cloud retrieval overlay every viewer shows while its file
// is fetched or after the fetch failed.
//
//   auto* cloud = new ViewerCloudRetrievalOverlay(parent);
//   cloud->setContent(ViewerRetrievalState::retrieving("/c/Talk.mov", provider), "Talk.mov", preview);
//   cloud->onRetry = [&] { appState.retryViewerRetrieval(); };
//
// Main thread only.

#include "Tovrin/videoviewer/video_surface_decisions.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QProgressBar;

namespace tovrin {

class ElidingLabel;

// A busy bar titled "Loading video…", white on the dark picture; never hit.
class VideoLoadingIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit VideoLoadingIndicator(QWidget* parent = nullptr);
};

// The symbol, "Video Unavailable" and the message, filling its space on black.
class VideoUnavailableView final : public QWidget {
    Q_OBJECT
public:
    explicit VideoUnavailableView(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_description;
};

class ViewerCloudRetrievalOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ViewerCloudRetrievalOverlay(QWidget* parent = nullptr);

    void setContent(const ViewerRetrievalState& status, const std::string& fileName, const QImage& preview);
    const CloudRetrievalPanel& panel() const { return m_panel; }
    const QImage& preview() const { return m_preview; }
    // The two actions, each run only by its own button of the failed panel.
    std::function<void()> onRetry;
    std::function<void()> onShowInFileManager;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    ViewerRetrievalState m_status;
    std::string m_fileName;
    QImage m_preview;
    CloudRetrievalPanel m_panel;
    QWidget* m_card = nullptr;
};

}  // namespace tovrin
