#pragma once
// One of the browser toolbar's pull-down menus on a tool button: the filter
// or sort menu in its wide form (an eliding text label) or compact form (a
// symbol, borderless, at its ideal size), or the folder intelligence menu
// (the "sparkles" symbol tinted by the folder's state). The label, help,
// accessibility label and value and the enabled state follow the state
// through the binder; the menu's actions are rebuilt from the model on
// every show and after every change, so titles and checks match the state.
// Choosing an item writes through the state; the button keeps nothing.
//
//   auto* sort = new BrowserMenuButton(models, BrowserMenu::sort, toolbar);
//   sort->itemAction("key.fileSize")->trigger();   // as choosing "Size"
//
// The accessibility value (none for the compact sort form) is the accessible
// interface's Value text and the dynamic property "accessibilityValue".
// Main thread only.

#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/browsercontent/browser_menus.h"
#include "Tovrin/observation/binder.h"

#include <QToolButton>

#include <memory>

class QMenu;

namespace tovrin {

class BrowserMenusWatch;
class BrowserToolbarWidget;

class BrowserMenuButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kFilterMinimumWidth = 110;
    static constexpr int kSortMinimumWidth = 110;
    static constexpr int kSortMaximumWidth = 170;

    BrowserMenuButton(const BrowserColumnModels& models, BrowserMenu menu, QWidget* parent = nullptr);
    ~BrowserMenuButton() override;

    BrowserMenu menuKind() const { return m_model.menu; }
    const BrowserMenuModel& model() const { return m_model; }
    QMenu* popupMenu() const { return m_menu; }
    // The current action of the item with this id (named identifier + "." + id), or null.
    QAction* itemAction(const QString& id) const;
    // Runs the pending refresh now (tests, tools).
    void flush();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void present(const BrowserMenuModel& model);
    void rebuildActions();
    void choose(const QString& id);
    bool hasTextLabel() const { return !m_model.labelText.empty(); }

    BrowserColumnModels m_models;
    std::unique_ptr<BrowserMenusWatch> m_watch;
    BrowserMenuModel m_model;
    QMenu* m_menu = nullptr;
    QObject* m_actions = nullptr;  // owns the current actions and their groups
    Binder m_binder;
};

// Puts the five menus into the toolbar's slots.
void mountBrowserMenus(BrowserToolbarWidget& toolbar, const BrowserColumnModels& models);

}  // namespace tovrin
