// The read-only text view in the ui shot gallery: prose with find
// highlights, a wide table in a narrow view, an RTF document, and a
// document with a picture beside it and a remote one the policy refused.
#include "command_registry.h"

#include "tests/support/document_text_fixtures.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/documentrendering/markdown_image_policy.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QImage>
#include <QPainter>
#include <QTextCursor>

using namespace tovrin;

namespace {

std::unique_ptr<QWidget> viewOf(std::unique_ptr<QTextDocument> document) {
    auto view = std::make_unique<DocumentTextView>();
    view->showDocument(std::move(document));
    return view;
}

// A picture written beside a document, shown after the policy allowed it,
// and a remote one that stays a link.
std::unique_ptr<QWidget> imagesView(ViewFixture& fixture) {
    auto& folder = fixture.make<test::TempFolder>();
    QImage picture(160, 100, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    {
        QPainter painter(&picture);
        painter.setBrush(QColor(250, 210, 60));
        painter.drawEllipse(QPoint(110, 35), 18, 18);
        painter.setBrush(QColor(40, 110, 60));
        painter.drawRect(0, 70, 160, 30);
    }
    picture.save(QString::fromStdString((folder / "pond.png").string()));
    const std::string document = (folder / "notes.md").string();
    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    cursor.insertText(QStringLiteral("A picture beside the notes:\n"));
    const auto local = MarkdownImagePolicy::decide(QUrl(QStringLiteral("pond.png")), document);
    if (local.isDisplay()) {
        const QUrl name(QStringLiteral("tovrin-image:1"));
        text->addResource(QTextDocument::ImageResource, name, QImage(QString::fromStdString(local.path)));
        QTextImageFormat image;
        image.setName(name.toString());
        cursor.insertImage(image);
    }
    cursor.insertText(QStringLiteral("\nA remote picture stays a link: "));
    const auto remote = MarkdownImagePolicy::decide(QUrl(QStringLiteral("https://example.com/far.png")), document);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.com/far.png"));
    link.setForeground(QColor(0, 90, 200));
    link.setFontUnderline(true);
    link.setToolTip(QString::fromStdString(remote.reason));
    cursor.insertText(QStringLiteral("far.png"), link);
    cursor.insertText(QStringLiteral(" (") + QString::fromStdString(remote.reason) + QStringLiteral(")"),
                      QTextCharFormat());
    return viewOf(std::move(text));
}

const ViewGalleryEntry kText("document.preview.text", "The text view: prose with find highlights, the second active",
                             QSize(480, 320), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                 auto view = std::make_unique<DocumentTextView>();
                                 auto document = test::makeProseDocument();
                                 const QString text = document->toPlainText();
                                 view->showDocument(std::move(document));
                                 std::vector<DocumentTextView::Range> ranges;
                                 for (int at = text.indexOf(QStringLiteral("river")); at >= 0;
                                      at = text.indexOf(QStringLiteral("river"), at + 1))
                                     ranges.push_back({at, 5});
                                 view->setFindHighlights(ranges, 1);
                                 return view;
                             });

const ViewGalleryEntry kWideTable("document.preview.wide-table",
                                  "The text view: a six-column table wider than the view scrolls sideways while the "
                                  "prose wraps at the visible width",
                                  QSize(480, 360), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                      return viewOf(test::makeWideTableDocument());
                                  });

const ViewGalleryEntry kRtf("document.preview.rtf", "The text view showing an RTF document", QSize(480, 240),
                            [](ViewFixture&) -> std::unique_ptr<QWidget> { return viewOf(test::makeRtfDocument()); });

const ViewGalleryEntry kImages("document.preview.images",
                               "The text view: a picture beside the document shown, a remote one left a link",
                               QSize(480, 320), imagesView);

}  // namespace
