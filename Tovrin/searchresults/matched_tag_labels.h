#pragma once
// The tags through which a match was found, under its title: one label of
// the "tag" symbol and the names joined with ", " on a faint selection tint,
// at most two lines (the second elided), hugging its text; nothing at all
// when there are no tags. The widget and the painted rows and cards draw it
// through the same layout, so they look the same.
//
//   auto* labels = new MatchedTagLabels({"Interview", "Berlin"});   // reads "Matched tags: Interview, Berlin"
//   const MatchedTagLabelLayout shape = matchedTagLabelLayout(tags, rect.width());
//   paintMatchedTagLabel(painter, shape, rect.topLeft(), design);    // in a delegate

#include "Tovrin/design/design_context.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class QPainter;

namespace tovrin {

// One label laid out from (0, 0) in points.
struct MatchedTagLabelLayout {
    static constexpr double kHorizontalPadding = 6;
    static constexpr double kVerticalPadding = 3;
    static constexpr double kCornerRadius = 6;
    static constexpr double kBackgroundOpacity = 0.12;
    static constexpr double kSymbolGap = 4;
    static constexpr int kMaxLines = 2;

    QString text;       // the joined names, whole
    QStringList lines;  // as shown: one or two, the second elided
    QFont font;
    QRectF bounds;      // the tinted shape; empty without tags
    QRectF symbol;      // the tag symbol, beside the first line
    QRectF textRect;    // where the lines start, one line height apart
    double lineHeight = 0;

    bool isEmpty() const { return text.isEmpty(); }
    QSizeF size() const { return bounds.size(); }
    bool isElided() const;
};

// The label for these tags within maxWidth points (padding included); an
// empty layout (size 0) without tags.
MatchedTagLabelLayout matchedTagLabelLayout(const std::vector<std::string>& tags, double maxWidth);
// Paints it with its top left at origin; nothing for an empty layout.
void paintMatchedTagLabel(QPainter& painter, const MatchedTagLabelLayout& layout, QPointF origin,
                          const TovrinDesignContext& design, qreal devicePixelRatio = 1);

class MatchedTagLabels : public QWidget {
public:
    explicit MatchedTagLabels(std::vector<std::string> tags = {}, QWidget* parent = nullptr);
    void setTags(std::vector<std::string> tags);
    const std::vector<std::string>& tags() const { return m_tags; }
    // The label as laid out at the widget's width.
    MatchedTagLabelLayout currentLayout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<std::string> m_tags;
};

}  // namespace tovrin
