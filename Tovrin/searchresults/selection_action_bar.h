#pragma once
// The bar over a selection that names it and acts on it: a title, a detail
// line, an optional destination, the caller's row of actions and a clear
// control ("Clear", the symbol "xmark.circle.fill"), floating on the
// floating chrome material or inline without a surface of its own.
//
//   auto* bar = new SelectionActionBar("3 items selected", "2 files · 1 folder", std::nullopt,
//                                      SelectionActionBarStyle::floating, [&] { clear(); }, false, row);
//   bar->setTitle("2 items selected");
//
// Main thread only.

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QToolButton;

namespace tovrin {

class ElidingLabel;

enum class SelectionActionBarStyle {
    floating = 1,
    inline_,
};

class SelectionActionBar final : public QFrame {
    Q_OBJECT
public:
    // `content` becomes the bar's child; titledClear shows "Clear" beside
    // the symbol, else the symbol alone keeps "Clear" as its name and tooltip.
    SelectionActionBar(const QString& title, const QString& detail, const std::optional<QString>& destination,
                       SelectionActionBarStyle style, std::function<void()> onClear, bool titledClear,
                       QWidget* content, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDetail(const QString& detail);
    void setDestination(const std::optional<QString>& destination);

    QString title() const;
    QString detail() const;
    SelectionActionBarStyle style() const { return m_style; }
    QWidget* content() const { return m_content; }
    QToolButton* clearButton() const { return m_clear; }

private:
    SelectionActionBarStyle m_style;
    std::function<void()> m_onClear;
    ElidingLabel* m_title = nullptr;
    ElidingLabel* m_detail = nullptr;
    ElidingLabel* m_destination = nullptr;
    QWidget* m_content = nullptr;
    QToolButton* m_clear = nullptr;
};

}  // namespace tovrin
