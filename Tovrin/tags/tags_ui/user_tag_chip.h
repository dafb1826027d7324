#pragma once
// One tag as a capsule: its name, an optional detail, and with a remove
// action a borderless "xmark" button after the name whose tooltip and name
// are the remove label ("Remove " + the name without one).
//
//   auto* chip = new UserTagChip("Road Trip", std::nullopt, UserTagChip::Emphasis::identity,
//                                QStringLiteral("Stop filtering by Road Trip"), [&] { remove(id); });
//
// Main thread only.

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace tovrin {

class UserTagChip final : public QFrame {
    Q_OBJECT
public:
    enum class Emphasis {
        identity = 1,  // the tag's own accent fill
        quiet,         // a neutral fill
    };

    UserTagChip(const QString& name, const std::optional<QString>& detail, Emphasis emphasis,
                const std::optional<QString>& removeLabel, std::function<void()> onRemove, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    Emphasis emphasis() const { return m_emphasis; }
    // None without a remove action.
    QToolButton* removeButton() const { return m_remove; }

private:
    QString m_name;
    Emphasis m_emphasis;
    std::function<void()> m_onRemove;
    QToolButton* m_remove = nullptr;
};

}  // namespace tovrin
