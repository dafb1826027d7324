#pragma once
// A wrapping layout: items go left to right and a new row starts whenever the
// next item would not fit, like words in a paragraph.
//
//   auto* chips = new TovrinFlowLayout(container, 6, 6);
//   for (const QString& tag : tags) chips->addWidget(new QLabel(tag));
//
// Its sizeHint is one row of every item; under a given width it reports its
// height through heightForWidth, so parents that honour it wrap as they shrink.
// Geometry is rounded to whole pixels only when handed to the widgets.

#include <QLayout>
#include <QList>
#include <QSizeF>

#include <vector>

namespace tovrin {

class TovrinFlowLayout : public QLayout {
    Q_OBJECT
public:
    // `spacing` separates neighbours of a row, `lineSpacing` rows; both in pixels.
    explicit TovrinFlowLayout(QWidget* parent = nullptr, double spacing = 8, double lineSpacing = 8);
    ~TovrinFlowLayout() override;

    double itemSpacing() const { return m_spacing; }
    double lineSpacing() const { return m_lineSpacing; }
    void setItemSpacing(double spacing);
    void setLineSpacing(double lineSpacing);

    int spacing() const override;
    void setSpacing(int spacing) override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> measuredSizes(std::vector<QLayoutItem*>* shown = nullptr) const;

    QList<QLayoutItem*> m_items;
    double m_spacing;
    double m_lineSpacing;
};

}  // namespace tovrin
