#pragma once
// A disclosure toggle: a plain button whose whole row answers clicks,
// showing "chevron.down" when open and "chevron.right" when closed, then its
// title. Its accessibility value (accessibleDescription) is "Expanded" or
// "Collapsed". The owner keeps the flag; the toggle only shows it.
//
//   auto* toggle = new DisclosureToggle(tr("Error Details"), expanded, card);
//   connect(toggle, &QAbstractButton::clicked, [&] { expanded = !expanded; rebuild(); });
//   animateDisclosure(body, reduceMotion);

#include <QAbstractButton>

class QLabel;

namespace tovrin {

class TovrinSymbolLabel;

class DisclosureToggle final : public QAbstractButton {
    Q_OBJECT
public:
    DisclosureToggle(const QString& title, bool expanded, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QLabel* titleLabel() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded;
    TovrinSymbolLabel* m_chevron;
    QLabel* m_title;
};

// Opens a freshly shown disclosure body: its height grows from 0 over about
// 180 ms, eased; with reduce motion it appears at once.
void animateDisclosure(QWidget* body, bool reduceMotion);

inline constexpr int kDisclosureAnimationMs = 180;

}  // namespace tovrin
