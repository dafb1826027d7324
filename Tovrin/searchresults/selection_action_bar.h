#pragma once
// The one bar of every multi-selection list: a summary of the selection (a
// title, an optional detail line and an optional destination line), a clear
// button, and below them the caller's actions. Floating: a rounded card at
// most 740 px wide, centred in what it is offered, with a border and the
// floating action bar's shadow. Inline: a strip across the full width. With
// reduce transparency both paint the opaque fill instead of a material.
// The summary sits on one row while it fits, else the title and the clear
// button share the first row with the other lines stacked below.
//
//   auto* bar = new SelectionActionBar("3 items selected", "2 files · 1 folder", std::nullopt,
//                                      SelectionActionBarStyle::floating, [&] { clear(); }, false, row);
//   bar->setTitle("2 items selected");
//
// The bar keeps no state of its own; showing and hiding it is the caller's.
// Main thread only.

#include <QFrame>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

namespace tovrin {

class ElidingLabel;

enum class SelectionActionBarStyle {
    floating = 1,
    inline_,
};

// "Clear" with the symbol in the accent colour when titled, else the symbol
// alone; both read "Clear Selection" as tooltip and to accessibility.
class ClearSelectionButton final : public QToolButton {
    Q_OBJECT
public:
    ClearSelectionButton(bool titled, std::function<void()> action, QWidget* parent = nullptr);
    bool isTitled() const { return m_titled; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    bool m_titled;
    std::function<void()> m_action;
};

class SelectionActionBar final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kFloatingMaximumWidth = 740;

    // `content` becomes the bar's child, placed under the summary.
    SelectionActionBar(const QString& title, const QString& detail, const std::optional<QString>& destination,
                       SelectionActionBarStyle style, std::function<void()> onClear, bool titledClear,
                       QWidget* content, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Beside the clear button in the compact arrangement the title wraps to
    // this many lines before it is cut (1 unless told); cut, its tooltip is
    // the whole title.
    void setTitleLineLimit(int lines);
    // Empty: no detail line, and no room kept for one.
    void setDetail(const QString& detail);
    // None or empty: no destination line.
    void setDestination(const std::optional<QString>& destination);

    QString title() const;
    QString detail() const;
    SelectionActionBarStyle style() const { return m_style; }
    QWidget* content() const { return m_content; }
    ClearSelectionButton* clearButton() const { return m_clear; }
    // The painted surface: the floating card, or the inline strip.
    QWidget* surface() const { return m_surface; }
    // Whether the summary uses its single-row arrangement at the current width.
    bool isWideSummary() const;
    ElidingLabel* titleLabel() const { return m_title; }
    ElidingLabel* detailLabel() const { return m_detail; }
    ElidingLabel* destinationLabel() const { return m_destination; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int surfaceWidth(int offered) const;

    SelectionActionBarStyle m_style;
    QWidget* m_surface = nullptr;
    QWidget* m_summary = nullptr;
    ElidingLabel* m_title = nullptr;
    ElidingLabel* m_detail = nullptr;
    ElidingLabel* m_destination = nullptr;
    QWidget* m_content = nullptr;
    ClearSelectionButton* m_clear = nullptr;
};

}  // namespace tovrin
