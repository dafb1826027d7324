#pragma once
// One tag as a small rounded token: the "tag" icon, its name and an optional
// dimmer detail, and with a remove action a borderless "xmark" button after
// them whose tooltip and name are the remove label ("Remove " + the name
// without one). With or without the button the chip looks the same: its
// Chrome carries the type, colour, padding and background.
//
//   auto* chip = new UserTagChip("Road Trip", std::nullopt, UserTagChip::Emphasis::identity,
//                                QStringLiteral("Stop filtering by Road Trip"), [&] { remove(id); });
//
// A chip without a button is one accessible element named "Tag Road Trip"
// (", " and the detail after it when there is one); with a button it is a
// group of two elements, that label and the button, reached one by one.
// Main thread only.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/typography_role.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace tovrin {

// The icon, the name and the detail of a chip, read as one element.
class UserTagChipLabel final : public QWidget {
    Q_OBJECT
public:
    UserTagChipLabel(const QString& name, const std::optional<QString>& detail, QWidget* parent = nullptr);

    QLabel* icon() const { return m_icon; }
    QLabel* nameLabel() const { return m_name; }
    // None without a detail.
    QLabel* detailLabel() const { return m_detail; }

protected:
    bool event(QEvent* event) override;

private:
    void paintIcon();

    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_detail = nullptr;
};

class UserTagChip final : public QFrame {
    Q_OBJECT
public:
    enum class Emphasis {
        identity = 1,  // the tag belongs to what is shown: full strength
        quiet,         // a related or partial tag: dimmer
    };

    // What a chip is drawn with; identity and quiet differ only in the
    // foreground role and the fill's opacity.
    struct Chrome {
        Emphasis emphasis = Emphasis::identity;

        static constexpr TovrinTypographyRole typography = TovrinTypographyRole::metadata;
        static constexpr int horizontalPadding = 7;
        static constexpr int verticalPadding = 3;
        static constexpr TovrinColorRole backgroundRole = TovrinColorRole::selection;
        static constexpr double cornerRadius = 6;

        TovrinColorRole foreground() const;
        double backgroundOpacity() const;
        TovrinShape shape() const { return TovrinShape::roundedRectangle(cornerRadius); }
        // Font, foreground, paddings (as the layout's margins) and fill of `chip`.
        void apply(QWidget* chip) const;

        friend bool operator==(const Chrome&, const Chrome&) = default;
    };

    UserTagChip(const QString& name, const std::optional<QString>& detail, Emphasis emphasis,
                const std::optional<QString>& removeLabel, std::function<void()> onRemove, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    Emphasis emphasis() const { return m_chrome.emphasis; }
    const Chrome& chrome() const { return m_chrome; }
    UserTagChipLabel* label() const { return m_label; }
    // "Tag " + the name [+ ", " + the detail].
    QString accessibilityLabel() const;
    // None without a remove action.
    QToolButton* removeButton() const { return m_remove; }

protected:
    bool event(QEvent* event) override;

private:
    void paintRemoveIcon();

    QString m_name;
    Chrome m_chrome;
    std::function<void()> m_onRemove;
    UserTagChipLabel* m_label;
    QToolButton* m_remove = nullptr;
};

}  // namespace tovrin
