#include "Tovrin/uikit/plain_text_labels.h"
#include "Tovrin/uikit/content_unavailable_view.h"

#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tovrin {
namespace {

// Names a folder, a file or a tag can have, each of which Qt would read as
// markup: bold, a picture, a link, an entity.
const QString kNames[] = {
    QStringLiteral("<b>x</b>"),
    QStringLiteral("<img src=\"/etc/hostname\">"),
    QStringLiteral("<a href=\"https://example.com\">Podcasts</a>"),
    QStringLiteral("Tom &amp; Jerry <i>cut</i>"),
};

// Drawn as its characters: the label's picture is the picture of the same
// text in the same place said to be plain. A tooltip, which draws its own
// panel, shows plain text with room for all of it.
bool showsTheCharacters(QLabel* label) {
    if (label->isWindow()) {
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        return label->textFormat() == Qt::PlainText && label->height() >= needed &&
               (label->wordWrap() || label->width() >= label->sizeHint().width());
    }
    // A first picture settles a label's look (the design's colours), which the literal copies.
    const auto picture = [](QWidget* widget) {
        (void)widget->grab();
        return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage shown = picture(label);
    QLabel literal;
    literal.setTextFormat(Qt::PlainText);
    literal.setFont(label->font());
    literal.setPalette(label->palette());
    literal.setStyleSheet(label->styleSheet());
    literal.setAlignment(label->alignment());
    literal.setWordWrap(label->wordWrap());
    literal.setMargin(label->margin());
    literal.setIndent(label->indent());
    literal.setTextInteractionFlags(label->textInteractionFlags());
    literal.setContentsMargins(label->contentsMargins());
    literal.setText(label->text());
    literal.resize(label->size());
    return label->textFormat() == Qt::PlainText && shown == picture(&literal);
}

struct Filter {
    Filter() { showLabelsAsPlainText(*qApp); }
    // Other tests of this binary see the toolkit's default.
    ~Filter() { delete qApp->findChild<QObject*>(QStringLiteral("tovrin.plainTextLabels"), Qt::FindDirectChildrenOnly); }
};

// Every place outside text reaches a label: the unavailable-content view
// (its own rule, filter or not), and, once the application shows labels as
// plain text, a label made anywhere, a message box's texts and a tooltip.
TEST(PlainTextLabels, ANameWithMarkupShowsAsItsCharactersWhereverALabelShowsIt) {
    struct Case {
        const char* where;
        bool filtered;
        std::function<std::vector<QLabel*>(const QString& name, std::vector<std::unique_ptr<QWidget>>& shown)> show;
    };
    const Case cases[] = {
        {"unavailable content", false,
         [](const QString& name, auto& shown) {
             auto* view = new ContentUnavailableView;
             shown.emplace_back(view);
             view->present(QStringLiteral("Folder Unavailable"), QStringLiteral("folder"),
                           QStringLiteral("The requested item \u201c") + name + QStringLiteral("\u201d could not be found."), {});
             view->resize(500, 300);
             view->show();
             std::vector<QLabel*> labels;
             for (QLabel* label : view->findChildren<QLabel*>())
                 if (label->text().contains(name)) labels.push_back(label);
             return labels;
         }},
        {"a view's label", true,
         [](const QString& name, auto& shown) {
             auto* label = new QLabel(name);
             shown.emplace_back(label);
             label->show();
             return std::vector<QLabel*>{label};
         }},
        {"a message box", true,
         [](const QString& name, auto& shown) {
             auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tovrin"), name);
             shown.emplace_back(box);
             box->setInformativeText(QStringLiteral("Rename \u201c") + name + QStringLiteral("\u201d and try again."));
             box->show();
             std::vector<QLabel*> labels;
             for (QLabel* label : box->findChildren<QLabel*>())
                 if (label->text().contains(name)) labels.push_back(label);
             return labels;
         }},
        {"a tooltip", true,
         [](const QString& name, auto& shown) {
             auto* owner = new QWidget;
             shown.emplace_back(owner);
             owner->resize(200, 100);
             owner->show();
             QToolTip::showText(owner->mapToGlobal(QPoint(20, 20)), name, owner);
             std::vector<QLabel*> labels;
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (auto* tip = qobject_cast<QLabel*>(top); tip && tip->isVisible() && tip->text() == name) labels.push_back(tip);
             return labels;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::optional<Filter> filter;
        if (c.filtered) filter.emplace();
        for (const QString& name : kNames) {
            SCOPED_TRACE(name.toStdString());
            std::vector<std::unique_ptr<QWidget>> shown;
            const std::vector<QLabel*> labels = c.show(name, shown);
            ASSERT_FALSE(labels.empty()) << "no label shows the name";
            QCoreApplication::processEvents();
            for (QLabel* label : labels) {
                EXPECT_TRUE(showsTheCharacters(label)) << label->text().toStdString();
            }
            QToolTip::hideText();
        }
    }
}

// A label that says it shows the product's own rich text keeps it (the
// quoted part escaped by its maker); a format chosen after the label shows
// is its owner's too.
TEST(PlainTextLabels, ALabelThatChoseItsFormatKeepsIt) {
    Filter filter;
    QLabel rich;
    rich.setTextFormat(Qt::RichText);
    rich.setText(QStringLiteral("<b>") + QStringLiteral("<b>x</b>").toHtmlEscaped() + QStringLiteral("</b>"));
    rich.show();
    EXPECT_EQ(rich.textFormat(), Qt::RichText);
    QLabel later(QStringLiteral("plain"));
    later.show();
    ASSERT_EQ(later.textFormat(), Qt::PlainText);
    later.setTextFormat(Qt::MarkdownText);
    later.hide();
    later.show();
    EXPECT_EQ(later.textFormat(), Qt::MarkdownText);
    // Installing twice filters once.
    showLabelsAsPlainText(*qApp);
    EXPECT_EQ(qApp->findChildren<QObject*>(QStringLiteral("tovrin.plainTextLabels"), Qt::FindDirectChildrenOnly).size(), 1);
}

}  // namespace
}  // namespace tovrin
