#pragma once
// The read-only view of a text document: one QTextDocument per shown
// document, a readable line length beside wide tables (the view scrolls
// sideways for them), find highlights, links handed to the host and never
// followed, no resource loaded from anywhere but the document itself, and a
// copy of plain text with table cells as tab-separated rows.
//
//   DocumentTextView view;                       // identifier "viewer.document.preview"
//   view.onActivateLink = [&](const QUrl& url) { host.open(url); };
//   view.showDocument(std::move(document));
//   view.setFindHighlights({{10, 4}, {40, 4}}, 1);
//
// Main thread.

#include "Tovrin/documentrendering/document_readable_layout.h"

#include <QTextBrowser>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace tovrin {

class DocumentTextView : public QTextBrowser {
    Q_OBJECT

public:
    // Around the text, on every side.
    static constexpr double kTextInset = 20;

    explicit DocumentTextView(QWidget* parent = nullptr);

    // Takes the document; its own resources (pictures added with
    // QTextDocument::addResource) are the only ones it may show.
    void showDocument(std::unique_ptr<QTextDocument> document);
    void showPlainText(const QString& text);

    struct Range {
        int position = 0;  // a document position
        int length = 0;
    };
    // The active match in the palette's highlight, the others in a fixed yellow.
    void setFindHighlights(const std::vector<Range>& ranges, std::optional<std::size_t> active);

    // Every activated link, whatever its scheme; the view follows none.
    std::function<void(const QUrl&)> onActivateLink;

    const DocumentReadableLayout& readableLayout() const { return m_layout; }
    // Applies the readable layout at the viewport's width (done on every resize).
    void applyReadableLayout();

    // The selection as the clipboard gets it: plain text, cells by "\t", rows by "\n".
    QString selectedPlainText() const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    QMimeData* createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DocumentReadableLayout m_layout;
};

}  // namespace tovrin
