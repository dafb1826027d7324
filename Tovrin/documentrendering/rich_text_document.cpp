/*
 * Compares two rich-text values from the cheapest check to the dearest: the shared pointer first,
 * then the block and character counts, then the blocks side by side with their text, block format
 * and fragments. Both constructors store a shared pointer to a const document, so copies of a
 * value share one document and compare equal at the first check.
 */
#include "Tovrin/documentrendering/rich_text_document.h"

#include <QTextBlock>
#include <QTextFragment>

namespace tovrin {

RichTextDocument::RichTextDocument(std::shared_ptr<const QTextDocument> document) : m_document(std::move(document)) {}

RichTextDocument::RichTextDocument(std::unique_ptr<QTextDocument> document)
    : m_document(std::shared_ptr<const QTextDocument>(std::move(document))) {}

bool operator==(const RichTextDocument& a, const RichTextDocument& b) {
    if (a.m_document == b.m_document) return true;
    // Both pointers are followed from here on, which relies on the rule that a value is never made
    // from null.
    const QTextDocument& x = *a.m_document;
    const QTextDocument& y = *b.m_document;
    if (x.blockCount() != y.blockCount() || x.characterCount() != y.characterCount()) return false;
    for (QTextBlock bx = x.begin(), by = y.begin(); bx.isValid() && by.isValid(); bx = bx.next(), by = by.next()) {
        if (bx.text() != by.text() || bx.blockFormat() != by.blockFormat()) return false;
        auto fx = bx.begin();
        auto fy = by.begin();
        for (; !fx.atEnd() && !fy.atEnd(); ++fx, ++fy) {
            const QTextFragment f = fx.fragment();
            const QTextFragment g = fy.fragment();
            if (f.text() != g.text() || f.charFormat() != g.charFormat()) return false;
        }
        if (fx.atEnd() != fy.atEnd()) return false;
    }
    return true;
}

}  // namespace tovrin
