#pragma once
// A parsed rich-text document, made once (on a loading task or by the
// Markdown renderer) and never changed after: a view shows a clone() of it.
//
//   RichTextDocument rich(RTFDocumentReader::read(bytes));
//   editor->setDocument(rich.textDocument().clone(editor));
//
// Two values are equal when they hold the same document, or documents of the
// same blocks with the same text and formats.

#include <QString>
#include <QTextDocument>

#include <memory>

namespace tovrin {

class RichTextDocument {
public:
    // document: not null, changed by nobody after this.
    explicit RichTextDocument(std::shared_ptr<const QTextDocument> document);
    explicit RichTextDocument(std::unique_ptr<QTextDocument> document);

    const QTextDocument& textDocument() const { return *m_document; }
    const std::shared_ptr<const QTextDocument>& shared() const { return m_document; }
    // The text, paragraphs and line breaks as "\n".
    QString plainText() const { return m_document->toPlainText(); }

    friend bool operator==(const RichTextDocument& a, const RichTextDocument& b);

private:
    std::shared_ptr<const QTextDocument> m_document;
};

}  // namespace tovrin
