#pragma once
// A label and a link-style button that keep their whole text but draw it
// truncated in the middle when they get less room than it needs, so long
// titles and file names never widen the Jobs panel.

#include <QLabel>
#include <QPushButton>

namespace tovrin {

class ElidingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Flat, drawn in the link colour, truncated in the middle; disabled it is
// drawn in the disabled text colour.
class LinkButton final : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tovrin
