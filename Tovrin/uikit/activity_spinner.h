#pragma once
// A small indeterminate spinner: an arc turning once a second, drawn in the
// widget's text colour. It animates only while spinning and visible.

#include <QWidget>

class QVariantAnimation;

namespace tovrin {

class ActivitySpinner final : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(QWidget* parent = nullptr, int side = 16);

    bool isSpinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    int m_side;
    bool m_spinning = true;
    QVariantAnimation* m_animation;
    double m_angle = 0;
};

}  // namespace tovrin
