#pragma once
// Markdown sources for the renderer's tests, benchmark, fuzz seeds and view
// gallery: one of every construct, and long ones built from paragraphs; and
// a render style on the fixed DejaVu fonts with a distinct colour per role.
//
//   const QString text = test::everyMarkdownConstruct();
//   const QString big = test::longMarkdown(4 * 1024 * 1024);   // at least that many UTF-8 bytes
//   MarkdownRenderer renderer(test::fixedFontStyle(10));

#include "Tovrin/documentrendering/markdown_render_style.h"

#include <QString>
#include <QStringList>

namespace tovrin::test {

inline MarkdownRenderStyle fixedFontStyle(double base) {
    MarkdownRenderStyle style;
    style.baseFontSize = base;
    style.body = QFont(QStringLiteral("DejaVu Sans"));
    style.body.setPointSizeF(base);
    style.emphasized = style.body;
    style.emphasized.setBold(true);
    style.monospaced = QFont(QStringLiteral("DejaVu Sans Mono"));
    style.monospaced.setPointSizeF(base);
    style.primaryText = QColor(10, 10, 10);
    style.secondaryText = QColor(100, 100, 100);
    style.separator = QColor(200, 200, 200);
    style.blockFill = QColor(240, 240, 240);
    style.linkText = QColor(0, 0, 200);
    return style;
}

inline QString everyMarkdownConstruct() {
    return QStringLiteral(
        "---\n"
        "title: Field notes\n"
        "author: R. Vale\n"
        "---\n"
        "# Field notes\n"
        "\n"
        "[TOC]\n"
        "\n"
        "## Plain text\n"
        "\n"
        "A paragraph with *emphasis*, **strong text**, ***both***, `inline code`, ~~struck~~ words and a "
        "[link to the guide](guide.md). An image of the pond: ![the pond](pond.png).\n"
        "\n"
        "> A quoted paragraph, drawn in the secondary colour.\n"
        ">\n"
        "> ### A heading inside the quote\n"
        ">\n"
        "> > A nested quote.\n"
        "\n"
        "## Lists\n"
        "\n"
        "- First item\n"
        "- Second item\n"
        "  - A nested item\n"
        "\n"
        "  A second paragraph of the second item.\n"
        "1. One\n"
        "2. Two\n"
        "3. [ ] An open task\n"
        "\n"
        "- [x] A finished task\n"
        "- [ ] An open task\n"
        "\n"
        "## Code\n"
        "\n"
        "```cpp\n"
        "int main() {\n"
        "    return 0;\n"
        "}\n"
        "```\n"
        "\n"
        "---\n"
        "\n"
        "## Tables\n"
        "\n"
        "| Species | Count | Where |\n"
        "|:--------|------:|:-----:|\n"
        "| Heron | 3 | north bank |\n"
        "| Kingfisher | 12 | under the bridge, near the old mill |\n"
        "| Coot |  | |\n"
        "\n"
        "## Plain text\n"
        "\n"
        "A second heading with the same text gets its own anchor.\n");
}

// Paragraphs of plain prose separated by single blank lines until at least
// `bytes` UTF-8 bytes; a heading every 40 paragraphs.
inline QString longMarkdown(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 512);
    const QString paragraph = QStringLiteral(
        "The river bends twice below the mill, and the herons stand in the shallows where the water slows. "
        "Counts are taken at dawn, when the light is low and the birds are busy.\n\n");
    for (int n = 0; text.size() < bytes; ++n) {
        if (n % 40 == 0) text += QStringLiteral("## Survey %1\n\n").arg(n / 40 + 1);
        text += paragraph;
    }
    return text;
}

}  // namespace tovrin::test
