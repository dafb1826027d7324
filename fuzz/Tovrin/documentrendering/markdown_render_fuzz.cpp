// Any bytes as a Markdown file (UTF-8, bad bytes replaced), parsed and
// rendered into a QTextDocument, laid out and given the readable layout:
// no sanitizer report; anchor names unique within the document (one heading
// each); every measured table has one column constraint per column and its
// width keys; nothing but what QTextDocument needs (a block before a frame,
// the last block of a frame) is an empty block after a table or a rule.
// Input: the file's bytes.
#include "fuzz/support/fuzz_support.h"
#include "tests/support/markdown_render_fixtures.h"

#include "Tovrin/documentrendering/document_readable_layout.h"
#include "Tovrin/documentrendering/markdown_document.h"
#include "Tovrin/documentrendering/markdown_renderer.h"

#include <QGuiApplication>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

using namespace tovrin;

namespace {


QTextFrame* frameOf(const QTextBlock& block) { return QTextCursor(block).currentFrame(); }

// An empty block, not a rule of its own, that something else in its own frame follows.
bool isNeedlessEmptyBlock(const QTextBlock& block) {
    if (!block.isValid() || block.length() > 1) return false;
    if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) return false;
    const QTextBlock next = block.next();
    return next.isValid() && frameOf(next) == frameOf(block);
}

void checkFrames(const QTextDocument& document, QTextFrame* frame) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            const QTextTableFormat format = table->format();
            TOVRIN_FUZZ_CHECK(format.columnWidthConstraints().size() == table->columns());
            if (format.hasProperty(DocumentReadableLayout::naturalWidthKey)) {
                TOVRIN_FUZZ_CHECK(format.hasProperty(DocumentReadableLayout::preferredWidthKey));
                TOVRIN_FUZZ_CHECK(format.doubleProperty(DocumentReadableLayout::naturalWidthKey) <=
                                  format.doubleProperty(DocumentReadableLayout::preferredWidthKey));
                TOVRIN_FUZZ_CHECK(!isNeedlessEmptyBlock(document.findBlock(table->lastPosition() + 1)));
            }
        }
        checkFrames(document, child);
    }
}

}  // namespace

// fontconfig keeps what it allocates for the life of the process (as under
// the web preview's tests); the leak check is for everything else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: torn down at exit, Qt's font database leaves its
    // font engines and fontconfig's caches unreferenced.
    static QGuiApplication* application = new QGuiApplication(*argc, *argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string_view bytes = input.rest();
    const QString source = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    static const MarkdownRenderStyle style = test::fixedFontStyle(13);

    const auto document = MarkdownRenderer(style).render(MarkdownDocument::parse(source));

    QHash<QString, int> anchorBlocks;  // name → the block that carries it
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            for (const QString& name : fragment.fragment().charFormat().anchorNames()) {
                const auto found = anchorBlocks.constFind(name);
                TOVRIN_FUZZ_CHECK(found == anchorBlocks.constEnd() || *found == block.blockNumber());
                anchorBlocks.insert(name, block.blockNumber());
            }
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            TOVRIN_FUZZ_CHECK(!isNeedlessEmptyBlock(block.next()));
    }
    checkFrames(*document, document->rootFrame());

    DocumentReadableLayout layout;
    layout.apply(*document, 320, 0);
    (void)document->size();  // lays the whole document out
    return 0;
}
