#pragma once
// The quick viewer's panes: the picture fitted and turned on the recessed
// backdrop, the audio header, and the document pane (find bar, then the
// preview its case chooses). The isolated web preview and the find bar
// come from the document viewer's module, through the parts the window is
// given; without them the pane shows the states it can and says the
// preview is not available.
//
//   auto* image = new QuickViewerImagePane(session, viewers->image());
//   auto* document = new QuickViewerDocumentPane(session, viewers->find(), parts, fields);
//
// Main thread only.

#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/documentviewer/web_document_find_controller.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/quickviewer/quick_viewer_presentation.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace tovrin {

class ContentUnavailableView;
class ReadOnlyTextDocumentPreview;

class QuickViewerImagePane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;

    QuickViewerImagePane(QuickViewerSession& session, ImageViewerState& image, QWidget* parent = nullptr);

    // Where the picture is drawn, before its turn (pane coordinates); empty without one.
    QRectF pictureRect() const;
    QLabel* loadingLabel() const { return m_loading; }
    QLabel* errorLabel() const { return m_error; }
    // The sizes told to the image state, in order.
    const std::vector<QSize>& reportedSizes() const { return m_reported; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void report();

    QPointer<QuickViewerSession> m_session;
    QPointer<ImageViewerState> m_image;
    QLabel* m_loading;
    QLabel* m_error;
    std::optional<std::filesystem::path> m_reportedFor;
    bool m_hasReportedFor = false;
    std::vector<QSize> m_reported;
};

class QuickViewerAudioSurface final : public QWidget {
    Q_OBJECT
public:
    QuickViewerAudioSurface(QuickViewerSession& session, AudioViewerState& audio, QWidget* parent = nullptr);
    QLabel* nameLabel() const { return m_name; }
    QLabel* errorLabel() const { return m_error; }

private:
    void sync();
    QPointer<QuickViewerSession> m_session;
    QPointer<AudioViewerState> m_audio;
    QLabel* m_symbol;
    QLabel* m_name;
    QLabel* m_error;
};

// What the document viewer's module makes for the pane.
struct QuickViewerDocumentParts {
    std::function<QWidget*(DocumentFindSession& find)> makeFindBar;
    // onFailure gets the failure's description.
    std::function<QWidget*(const std::filesystem::path& url, WebDocumentFindController& find,
                           std::function<void(const QUrl&)> onActivateLink,
                           std::function<void(const std::string& description)> onFailure)>
        makeWebPreview;
};

// The window's per-file document fields the pane reads.
struct QuickViewerDocumentFields {
    std::optional<std::filesystem::path> checkedPDF;
    std::optional<std::filesystem::path> lockedPDF;
    std::optional<std::string> webFailure;  // the failure's description
    friend bool operator==(const QuickViewerDocumentFields&, const QuickViewerDocumentFields&) = default;
};

class QuickViewerDocumentPane final : public QWidget {
    Q_OBJECT
public:
    QuickViewerDocumentPane(QuickViewerSession& session, DocumentFindSession& find, QuickViewerDocumentParts parts,
                            QWidget* parent = nullptr);
    ~QuickViewerDocumentPane() override;

    void setFields(const QuickViewerDocumentFields& fields);
    QuickViewerDocumentCase documentCase() const { return m_case; }
    ContentUnavailableView* unavailableView() const { return m_unavailable; }
    QLabel* progressLabel() const { return m_progress; }
    ReadOnlyTextDocumentPreview* textPreview() const { return m_text; }
    QWidget* findBar() const { return m_findBar; }

    // A link the preview of `document` reports.
    std::function<void(const QUrl& link, const std::filesystem::path& document)> onActivateLink;
    // A web failure for the item the preview was built for.
    std::function<void(const std::filesystem::path& url, const std::string& description)> onWebFailure;

private:
    void sync();
    void showOnly(QWidget* widget);

    QPointer<QuickViewerSession> m_session;
    QPointer<DocumentFindSession> m_find;
    QuickViewerDocumentParts m_parts;
    QuickViewerDocumentFields m_fields;
    QuickViewerDocumentCase m_case = QuickViewerDocumentCase::textLoading;
    QVBoxLayout* m_layout;
    QWidget* m_findBar = nullptr;
    QLabel* m_progress;
    ContentUnavailableView* m_unavailable;
    TaskLauncher m_pictures{1};
    ReadOnlyTextDocumentPreview* m_text = nullptr;
    QWidget* m_web = nullptr;
    std::optional<std::filesystem::path> m_webURL;
};

}  // namespace tovrin
