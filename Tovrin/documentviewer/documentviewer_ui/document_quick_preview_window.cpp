/*
 * Fills one window in stages, so that a slow read does not hold up the display. showFile puts up
 * what the name alone tells, a launcher task then reads the file and posts the full content back,
 * and a thumbnail may arrive on its own. The stages share m_file: a late result applies while it
 * still names the file the result was made for. setContent and setPicture do the drawing, and
 * closing the window clears m_file so that later results are dropped.
 */
#include "Tovrin/documentviewer/documentviewer_ui/document_quick_preview_window.h"

#include "Tovrin/design/design.h"
#include "Tovrin/files/document_kind.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tovrin {

DocumentQuickPreviewWindow::DocumentQuickPreviewWindow(std::shared_ptr<TaskLauncher> launcher,
                                                       ThumbnailService* thumbnails, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_launcher(std::move(launcher)), m_thumbnails(thumbnails), m_icon(new QLabel),
      m_name(new QLabel), m_detail(new QLabel), m_picture(new QLabel), m_note(new QLabel), m_lines(new QPlainTextEdit) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowModality(Qt::NonModal);
    tovrinFont(m_name, TovrinTypographyRole::sectionHeading);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    tovrinForeground(m_detail, TovrinColorRole::secondaryText);
    m_detail->setTextFormat(Qt::PlainText);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    tovrinForeground(m_note, TovrinColorRole::secondaryText);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumSize(kPictureWidth, 0);
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(m_name);
    names->addWidget(m_detail);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(m_icon, 0, Qt::AlignTop);
    header->addLayout(names, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addLayout(header);
    column->addWidget(m_picture, 1);
    column->addWidget(m_note);
    column->addWidget(m_lines, 1);
    setContent(DocumentQuickPreviewContent{});
    resize(420, 420);
}

DocumentQuickPreviewWindow::~DocumentQuickPreviewWindow() = default;

void DocumentQuickPreviewWindow::showFile(const std::filesystem::path& url) {
    m_file = url;
    // At once by name, so the window never shows another file's facts.
    setContent(DocumentQuickPreviewContent::describe(url));
    m_waiter = ThumbnailWaiter();
    show();
    raise();
    std::weak_ptr<int> alive = m_alive;
    QPointer<DocumentQuickPreviewWindow> self(this);
    m_launcher->launch("document-quick-preview", [alive, self, url](std::stop_token) {
        auto content = std::make_shared<DocumentQuickPreviewContent>(DocumentQuickPreviewContent::read(url));
        // Posted to the application object, since the window may be gone by the time the read
        // ends. The queued call runs on that object's thread, where widgets may be touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, self, url, content] {
                // After showFile(a) and then showFile(b), the result for a finds m_file == b and
                // is dropped. After a close m_file is empty, which differs from url too.
                if (!alive.lock() || !self || self->m_file != url) return;
                self->setContent(*content);
            },
            Qt::QueuedConnection);
    });
    // m_content still holds the description by name here, because the worker's result waits in the
    // event queue until this call returns.
    if (!m_thumbnails || !m_content.hasPicture) return;
    const auto kind = classifyMediaKind(url.native(), std::nullopt, false);
    const FileItem item = FileItem::placeholder(url, m_content.name.toStdString(), false, kind.kind, false, kind.renderer);
    m_waiter = m_thumbnails->thumbnail(item, ThumbnailSizeBucket::galleryPreview, [self, url](std::optional<QImage> image) {
        if (self && self->m_file == url && image) self->setPicture(*image);
    });
}

void DocumentQuickPreviewWindow::setContent(const DocumentQuickPreviewContent& content) {
    // Compared before m_content is overwritten. When the read of the same file comes in after its
    // thumbnail, the picture stays; a new file, or one without a picture, clears it.
    const bool sameFile = content.url == m_content.url;
    m_content = content;
    const QIcon icon = QIcon::fromTheme(content.iconName, QIcon::fromTheme(QStringLiteral("text-x-generic")));
    m_icon->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    m_name->setText(content.name);
    QStringList details;
    if (!content.typeDescription.isEmpty()) details << content.typeDescription;
    if (!content.sizeText.isEmpty()) details << content.sizeText;
    m_detail->setText(details.join(QStringLiteral(" · ")));
    if (!sameFile || !content.hasPicture) {
        m_picture->clear();
        m_picture->setVisible(false);
    }
    m_note->setText(content.note);
    m_note->setVisible(!content.note.isEmpty());
    m_lines->setPlainText(content.lines.join(u'\n'));
    m_lines->setVisible(!content.lines.isEmpty());
}

void DocumentQuickPreviewWindow::setPicture(const QImage& picture) {
    const QSize box(kPictureWidth, kPictureHeight);
    // Scaled in device pixels: at a ratio of 2 the box is 720 by 540, so a 1000 by 1000 image
    // becomes 540 by 540 and shows as 270 by 270 once the ratio is set on the pixmap.
    QPixmap pixmap = QPixmap::fromImage(picture.scaled(box * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    m_picture->setPixmap(pixmap);
    m_picture->setVisible(!picture.isNull());
}

// hide() does not come through here, so a window hidden by its owner keeps m_file. onClosed runs
// last, when the window's own state is already cleared.
void DocumentQuickPreviewWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_file.reset();
    m_waiter = ThumbnailWaiter();
    if (onClosed) onClosed();
}

}  // namespace tovrin
