#pragma once
// The library window's QMenuBar over the menu model: the QMenus and QActions
// are built once from MenuModel::menus; afterwards every title, enabled and
// checked state follows the application state (through the binder: the
// properties the model read, at most once per event-loop turn) and the
// focused values, at all times and not only while a menu shows, so that
// shortcuts work or stay inert without opening a menu. The two lists (Open
// Recent, Enclosing Folders) rebuild their entries when they change; the
// recents the model reads are the state's menu copy, which holds still while
// a menu is open. Triggering an action asks the model again with the state
// of that moment and runs what it answers through MenuPerformer.
//
//   auto* menus = new LibraryMenuBar(state, *window->menuBar(), focused, hooks, window);
//   menus->action("view.toggleLibrary")->trigger();
//
// Probes tell outside runners what the bar did: "menus.open-dialog"
// ("idle", "open", "closed"), "menus.library" (the library pane "shown" or
// "hidden"), "menus.performed" (the last operation it ran, by raw value),
// "tags.history" (the tag history's newest names, historyProbeText) and
// "menus.back" (Back "enabled" or "disabled": a new viewer's own probes can
// show it before this bar's refresh has enabled Alt+Left, so runners wait for
// this one before pressing it) and "menus.keyboard" (where the bar's keyboard
// navigation stands, keyboardProbeText: a runner driving the menus from the
// keyboard waits for each key to land before the next, since a key the bar
// has not taken yet goes to the window behind it).
//
// A shortcut pressed in the same event-loop turn as the change that enables
// it still works: the pending refresh runs on the key's ShortcutOverride.
//
// Shortcuts without Ctrl or Alt ("Delete", arrows, Space, letters) stay with
// a focused text field: the fields take them as ShortcutOverride. Main
// thread only.

#include "Tovrin/menucommands/menu_performer.h"
#include "Tovrin/observation/binder.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tovrin {

class AppStateAreas;
class FocusedValues;
class Probe;

class LibraryMenuBar final : public QObject {
    Q_OBJECT
public:
    // `hooks.performFocused` is the bar's own; the others are the window's.
    LibraryMenuBar(AppStateAreas& state, QMenuBar& bar, FocusedValues& focused, MenuPerformer::Hooks hooks,
                   QObject* parent = nullptr);
    ~LibraryMenuBar() override;

    // By the model's item id ("file.open", "edit.undo"); null for a list
    // entry or an unknown id. Each action's objectName is "menu." + id.
    QAction* action(const QString& id) const;
    QMenu* menu(const QString& id) const;  // "file", "edit", … and submenus by item id

    // What the focused view and focus widget publish now.
    MenuFocus currentFocus() const;
    // The widget the Edit menu acts on: the focus widget, or while a menu
    // or the bar itself holds the keyboard, the one that had it before.
    QWidget* focusTarget() const;
    // Brings every action up to date now (what the next turn would do).
    void refresh();
    const Binder& binder() const { return m_binder; }
    // How many full model computations ran (for the benchmark and tests).
    int recomputations() const { return m_recomputations; }
    // "undo: Rename Tag; redo: none": the action names the Undo and Redo
    // items would undo and redo in the tags, "none" for an empty list.
    static QString historyProbeText(const std::optional<std::string>& undo, const std::optional<std::string>& redo);
    // "none" while no menu is highlighted; "help" while the Help menu's title
    // is, its menu closed; "help: help.reportProblem" while the menu shows
    // with that item highlighted ("help: none" with none).
    static QString keyboardProbeText(const QMenuBar& bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Built;

    void build();
    void apply(const std::vector<Menu>& menus);
    void applyItem(const MenuItem& item, QAction* action);
    void fillList(QMenu* submenu, const MenuItem& item);
    void triggered(const QString& id, const std::filesystem::path& argument);
    void performFocused(MenuOperationKind kind);
    void focusChanged(QWidget* now);
    void noteTagEdit();
    void noteTextEdit(QWidget* field);
    void scheduleRefresh();
    void scheduleKeyboardProbe();

    AppStateAreas& m_state;
    QPointer<QMenuBar> m_bar;
    QPointer<FocusedValues> m_focused;
    MenuPerformer m_performer;
    Binder m_binder;
    QObject* m_tracker;  // the binder's view of the whole bar
    std::map<QString, QPointer<QAction>> m_actions;
    std::map<QString, QPointer<QMenu>> m_menus;
    // The entries shown in each list submenu, to rebuild only on change.
    std::map<QString, std::vector<MenuItem>> m_listEntries;
    // One counter for tag edits and text edits, so "newer" compares across both.
    std::uint64_t m_editCounter = 0;
    std::uint64_t m_lastTagEditStamp = 0;
    QHash<const QWidget*, std::uint64_t> m_textEditStamps;
    std::vector<QMetaObject::Connection> m_fieldConnections;  // of the focused field
    QPointer<QWidget> m_lastFocus;  // the last focus widget that was no menu
    Probe* m_dialogProbe;
    Probe* m_libraryProbe;
    Probe* m_performedProbe;
    Probe* m_historyProbe;
    Probe* m_backProbe;
    Probe* m_keyboardProbe;
    int m_recomputations = 0;
    bool m_refreshScheduled = false;
    bool m_keyboardProbeScheduled = false;
};

}  // namespace tovrin
