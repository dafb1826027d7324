// The read-only text view in the ui shot gallery: prose with find
// highlights, a wide table in a narrow view, an RTF document, and a
// document with a picture beside it and a remote one the policy refused.
#include "command_registry.h"

#include "tests/support/document_text_fixtures.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/documentrendering/markdown_image_policy.h"
#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_presenter.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <filesystem>

using namespace tovrin;

namespace {

// Builds the widgets of four gallery entries, each a DocumentTextView over a document made on the
// spot. The wide table and the RTF document need no more than being handed to a view. The prose
// entry also sets find highlights once the document is shown. The picture entry writes image files
// to a temporary folder, embeds them in a document, shows it through a presenter and then fills in
// the pictures that decode.
std::unique_ptr<QWidget> viewOf(std::unique_ptr<QTextDocument> document) {
    auto view = std::make_unique<DocumentTextView>();
    view->showDocument(std::move(document));
    return view;
}

// A picture written beside a document and a remote one, as the renderer's
// image runs: the local one embedded under the policy and drawn by its cell
// (decoded here at once from its checked descriptor, as the picture pass
// does on a worker), the remote one left a link.
std::unique_ptr<QWidget> imagesView(ViewFixture& fixture) {
    // Held by the fixture, so the folder is not tied to this function's scope and the files the
    // document names stay while the view is in use.
    auto& folder = fixture.make<test::TempFolder>();
    QImage picture(160, 100, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    {
        // The inner block ends the painter before the picture is saved and copied; painting on an
        // image has to be finished by then.
        QPainter painter(&picture);
        painter.setBrush(QColor(250, 210, 60));
        painter.drawEllipse(QPoint(110, 35), 18, 18);
        painter.setBrush(QColor(40, 110, 60));
        painter.drawRect(0, 70, 160, 30);
    }
    // A temporary folder may be reached through a symbolic link. Resolving it first gives the
    // document and its pictures the same real root.
    const auto root = std::filesystem::canonical(folder.path());
    picture.save(QString::fromStdString((root / "pond.png").string()));
    // Its header whole, its pixels cut off: embedded, but never decoded.
    picture.copy(0, 0, 120, 40).save(QString::fromStdString((root / "cut.png").string()));
    // A PNG opens with an 8-byte signature and a 25-byte header chunk, 33 bytes together. A cut at
    // 64 therefore keeps the 120 by 40 size readable and loses the image data.
    std::filesystem::resize_file(root / "cut.png", 64);
    const std::string documentPath = (root / "notes.md").string();
    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    // Inserts the alternative text as a link and records the picture's address as a property of
    // the run, which is how a later pass can tell an image from an ordinary link.
    const auto imageRun = [&](const QString& alt, const QString& reference) {
        QTextCharFormat run;
        run.setAnchor(true);
        run.setAnchorHref(reference);
        run.setForeground(QColor(0, 90, 200));
        run.setFontUnderline(true);
        run.setProperty(MarkdownImages::kImageURLProperty, QUrl(reference));
        cursor.insertText(alt, run);
        // Text inserted without a format takes the cursor's current one. Without this reset the
        // sentence after an image would go on as part of the link.
        cursor.setCharFormat(QTextCharFormat());
    };
    cursor.insertText(QStringLiteral("A picture beside the notes:\n"));
    imageRun(QStringLiteral("the pond"), QStringLiteral("pond.png"));
    cursor.insertText(QStringLiteral("\nOne that does not decode keeps its placeholder: "));
    imageRun(QStringLiteral("cut"), QStringLiteral("cut.png"));
    cursor.insertText(QStringLiteral("\nA remote picture stays a link: "));
    imageRun(QStringLiteral("far.png"), QStringLiteral("https://example.com/far.png"));
    // Asked here just for the reason, which is printed beside the link.
    const auto remote = MarkdownImagePolicy::decide(QUrl(QStringLiteral("https://example.com/far.png")), documentPath);
    cursor.insertText(QStringLiteral(" (") + QString::fromStdString(remote.reason) + QStringLiteral(")"));
    // Runs once the image runs are all in place and before the document is moved to the presenter.
    MarkdownImages::embedImages(*text, documentPath);

    auto view = std::make_unique<DocumentTextView>();
    auto& presenter = fixture.make<DocumentTextPresenter>();
    const auto snapshot = AppKitDesignSnapshot::capture(tovrinDesign(view.get()));
    presenter.presentRich(RichTextDocument(std::move(text)), snapshot.color(TovrinColorRole::documentBlockFill), *view);
    // The document was moved away above, so from here on the one held by the view is used; the
    // positions passed below must belong to it.
    QTextDocument& shown = *view->document();
    // Walks the fragments and takes those that carry an attachment. The pond decodes and gets its
    // picture; the cut file yields no image, so its cell is left as it was; the remote link has no
    // attachment and is passed over.
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const auto attachment = MarkdownImageAttachment::from(it.fragment().charFormat()))
                if (const auto decoded = MarkdownImages::decodePicture(*attachment, [](int fd, int side) {
                        auto image = decodeOrientedPictureFromDescriptor(fd, {.maxPixelSize = side});
                        return image ? std::optional(image->image) : std::nullopt;
                    }))
                    MarkdownImageCell::setPicture(shown, *attachment, *decoded, it.fragment().position());
    return view;
}

const ViewGalleryEntry kText("document.preview.text", "The text view: prose with find highlights, the second active",
                             QSize(480, 320), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                 auto view = std::make_unique<DocumentTextView>();
                                 auto document = test::makeProseDocument();
                                 // Taken before the document is moved into the view.
                                 const QString text = document->toPlainText();
                                 view->showDocument(std::move(document));
                                 std::vector<DocumentTextView::Range> ranges;
                                 // Finds each "river" and marks its 5 characters. The search is
                                 // case-sensitive, so "River" is passed over, while the start of
                                 // "riverbank" counts. Going on from the next character cannot
                                 // give overlapping ranges, as the word does not overlap itself.
                                 for (int at = text.indexOf(QStringLiteral("river")); at >= 0;
                                      at = text.indexOf(QStringLiteral("river"), at + 1))
                                     ranges.push_back({at, 5});
                                 // The index counts from zero, so 1 is the second range.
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
                               "The text view: a picture beside the document shown, one that does not decode as its placeholder, a "
                               "remote one left a link",
                               QSize(480, 320), imagesView);

}  // namespace
