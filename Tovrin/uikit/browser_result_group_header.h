#pragma once
// The head of one group of a grouped result list: the caller's leading
// content, an optional accent symbol, the title over an optional subtitle,
// an optional count and the caller's trailing content on one row, with a
// divider below. Assistive technology announces it as a heading.
//
//   auto* header = new BrowserResultGroupHeader({"Interview.mov", "/Media/2024/Interview.mov", "film", "12"});
//   auto* header = new BrowserResultGroupHeader({"Matches"}, leadingToggle, trailingButton);
//
// Main thread only.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tovrin {

class ElidingLabel;
class TovrinSymbolLabel;

class BrowserResultGroupHeader final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> symbol;  // a system symbol's name
        std::optional<QString> count;   // already formatted
    };

    // The caller's views become the header's children; either may be null.
    explicit BrowserResultGroupHeader(Content content, QWidget* leading = nullptr, QWidget* trailing = nullptr,
                                      QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    ElidingLabel* titleLabel() const { return m_title; }
    // Null when the content has none: nothing is reserved for it.
    ElidingLabel* subtitleLabel() const { return m_subtitle; }
    TovrinSymbolLabel* symbolLabel() const { return m_symbol; }
    QLabel* countLabel() const { return m_count; }
    QWidget* divider() const { return m_divider; }

private:
    Content m_content;
    ElidingLabel* m_title;
    ElidingLabel* m_subtitle = nullptr;
    TovrinSymbolLabel* m_symbol = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_divider;
};

}  // namespace tovrin
