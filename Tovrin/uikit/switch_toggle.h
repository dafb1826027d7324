#pragma once
// A checkbox drawn as a switch: a capsule track with a round knob, then the
// title. On, the track takes the accent colour and the knob sits at its
// trailing end; a disabled switch is drawn faded. The whole row answers
// clicks and the space bar, as a checkbox does.
//
//   auto* toggle = new SwitchToggle(tr("Continue work after closing Tovrin’s windows"), card);
//   connect(toggle, &QAbstractButton::clicked, model, &Model::setEnabled);

#include <QCheckBox>

namespace tovrin {

class SwitchToggle final : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kTrackWidth = 32;
    static constexpr int kTrackHeight = 18;
    static constexpr int kTitleSpacing = 8;

    explicit SwitchToggle(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void changeEvent(QEvent* event) override;
};

}  // namespace tovrin
