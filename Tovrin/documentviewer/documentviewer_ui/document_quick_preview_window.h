#pragma once
// The quick preview: a small non-modal tool window over the viewer with the
// file's type icon, name, type and size, a picture from the thumbnail
// service for pictures, video and PDFs, and the first lines of text-like
// files as the safe loader reads them. It shows nothing the viewer would
// not render itself, and runs or opens nothing.
//
//   auto* preview = new DocumentQuickPreviewWindow(launcher, &thumbnails, viewerWindow);
//   preview->onClosed = [&] { viewer.setQuickLookURL(std::nullopt); };
//   preview->showFile("/m/notes.txt");   // read on a worker, shown when back
//
// Main thread only.

#include "Tovrin/documentviewer/document_quick_preview.h"
#include "Tovrin/thumbnails/thumbnail_service.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace tovrin {

class DocumentQuickPreviewWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Quick Preview";
    static constexpr int kIconSize = 48;
    static constexpr int kPictureWidth = 360;
    static constexpr int kPictureHeight = 270;

    // thumbnails may be null (no pictures then).
    DocumentQuickPreviewWindow(std::shared_ptr<TaskLauncher> launcher, ThumbnailService* thumbnails,
                               QWidget* parent = nullptr);
    ~DocumentQuickPreviewWindow() override;

    // Shows the window for the file at once with its name; the rest follows
    // from a worker (and the thumbnail service).
    void showFile(const std::filesystem::path& url);
    // What the window shows, as given (fixtures and tests).
    void setContent(const DocumentQuickPreviewContent& content);
    void setPicture(const QImage& picture);

    const std::optional<std::filesystem::path>& file() const { return m_file; }
    const DocumentQuickPreviewContent& content() const { return m_content; }
    QLabel& nameLabel() const { return *m_name; }
    QLabel& detailLabel() const { return *m_detail; }
    QLabel& pictureLabel() const { return *m_picture; }
    QPlainTextEdit& textLines() const { return *m_lines; }

    // When the user closes the window (not when it is hidden with its viewer).
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<TaskLauncher> m_launcher;
    ThumbnailService* m_thumbnails;
    std::optional<std::filesystem::path> m_file;
    DocumentQuickPreviewContent m_content;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    ThumbnailWaiter m_waiter;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_detail;
    QLabel* m_picture;
    QLabel* m_note;
    QPlainTextEdit* m_lines;
};

}  // namespace tovrin
