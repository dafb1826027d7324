#pragma once
// What menu commands act on: the values the focused view publishes (a
// document's find actions, the merge review's edit actions, a transcript's
// tag action). A value is found from the focus widget up through its
// parents; the nearest scope that publishes the key wins.
//
//   FocusedValues focused;                                 // one per application
//   focused.publish(documentView, "document.find", FocusedCommand{[=] { documentView->find(); }});
//   focused.bindAction(findAction, "document.find");        // enabled follows focus and values
//   if (const auto* find = focused.value<FocusedCommand>("document.find")) find->perform();
//
// Follows QApplication::focusChanged; when focus leaves the application
// (a menu of the window system, another window) or goes to a menu or the
// menu bar (an open QMenu, the bar driven from the keyboard), the last focus
// stays in charge. A scope that is destroyed withdraws its values. Main
// thread only.

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tovrin {

struct FocusedCommand {
    std::function<void()> perform;
    bool enabled = true;
};

class FocusedValues final : public QObject {
    Q_OBJECT
public:
    explicit FocusedValues(QObject* parent = nullptr);
    ~FocusedValues() override;

    // Publishing again replaces the scope's value and announces a change.
    void publish(QWidget* scope, const QString& key, std::any value);
    void withdraw(QWidget* scope, const QString& key);

    // The value of the nearest publishing scope at or above the focus.
    const std::any* find(const QString& key) const;
    template <typename T>
    const T* value(const QString& key) const {
        const std::any* found = find(key);
        return found ? std::any_cast<T>(found) : nullptr;
    }
    QWidget* scopeOf(const QString& key) const;
    QWidget* focus() const { return m_focus; }

    // Triggering performs the focused FocusedCommand under `key`; the action
    // is enabled while one is there and enabled.
    void bindAction(QAction* action, const QString& key);

signals:
    // After focus moved or a value changed.
    void focusedValuesChanged();

private:
    struct Published {
        QPointer<QWidget> scope;
        std::map<QString, std::any> values;
        QMetaObject::Connection destroyed;
    };

    void focusMoved(QWidget* now);
    Published* entryOf(const QWidget* scope);
    void updateActions();

    std::vector<std::unique_ptr<Published>> m_published;
    QPointer<QWidget> m_focus;
    std::vector<std::pair<QPointer<QAction>, QString>> m_actions;
};

}  // namespace tovrin
