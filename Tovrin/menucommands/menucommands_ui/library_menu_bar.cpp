/*
 * Builds the QMenus and QActions from the menu model and keeps them in step with the application
 * state and the keyboard focus. Changes flow one way: a state, focus or text change schedules
 * refresh, which asks the model again and lets apply update the actions found by item id. Triggers
 * flow the other way: an action calls triggered, the model answers an operation, and the performer
 * runs it, coming back through performFocused for whatever acts on the focused view or text field.
 * build has to run before the first refresh, because apply updates fixed items but does not create
 * them.
 */
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/key_mapping.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace tovrin {

namespace {

// The lists whose entries follow the state; every other submenu is fixed.
bool isListSubmenu(const MenuItem& item) {
    // These ids must match the model's. Entries of a list submenu are kept out of m_actions, so
    // action() does not find them.
    return item.id == "file.openRecent" || item.id == "navigate.enclosingFolders";
}

// A shortcut row wins over a single key; an item with neither gets an empty list and so no
// shortcut.
QList<QKeySequence> sequencesOf(const MenuItem& item) {
    if (item.shortcutRow) return linuxShortcutSequences(*item.shortcutRow);
    if (item.key) return {shortcutSequence(item.key->keyName, item.key->modifiers)};
    return {};
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// The text widgets the Edit menu reaches directly.
QLineEdit* lineEdit(QWidget* widget) { return qobject_cast<QLineEdit*>(widget); }
// QTextEdit and QPlainTextEdit do not derive from one another, so each needs its own cast. A null
// widget gives null from all three helpers, which lets callers pass a missing focus straight in.
QTextEdit* textEdit(QWidget* widget) { return qobject_cast<QTextEdit*>(widget); }
QPlainTextEdit* plainTextEdit(QWidget* widget) { return qobject_cast<QPlainTextEdit*>(widget); }

// A menu that shows, and the bar while the keyboard drives it, take the
// focus from the window's widget they act on.
bool isMenuWidget(const QWidget* widget) { return qobject_cast<const QMenu*>(widget) || qobject_cast<const QMenuBar*>(widget); }

}  // namespace

// The performer is initialised before the probes are, so the wrapped hooks may only capture this
// here. They use m_dialogProbe later, when an operation runs.
LibraryMenuBar::LibraryMenuBar(AppStateAreas& state, QMenuBar& bar, FocusedValues& focused, MenuPerformer::Hooks hooks,
                               QObject* parent)
    : QObject(parent),
      m_state(state),
      m_bar(&bar),
      m_focused(&focused),
      m_performer(state, [&] {
          MenuPerformer::Hooks own = hooks;
          // An unset hook is left unset rather than wrapped: a wrapper would look set to the
          // performer and then call an empty function.
          if (hooks.chooseFileOrFolder)
              own.chooseFileOrFolder = [this, choose = hooks.chooseFileOrFolder] {
                  // The probe reads "open" for as long as choose runs and "closed" once it has
                  // answered, whether with a path or with none.
                  m_dialogProbe->setText(QStringLiteral("open"));
                  auto chosen = choose();
                  m_dialogProbe->setText(QStringLiteral("closed"));
                  return chosen;
              };
          // The bar's own handling comes first, then the window's hook receives the same kind,
          // even when the bar did nothing with it.
          own.performFocused = [this, outer = hooks.performFocused](MenuOperationKind kind) {
              performFocused(kind);
              if (outer) outer(kind);
          };
          return own;
      }()),
      m_tracker(new QObject(this)),
      m_dialogProbe(new Probe(QStringLiteral("menus.open-dialog"), &bar)),
      m_libraryProbe(new Probe(QStringLiteral("menus.library"), &bar)),
      m_performedProbe(new Probe(QStringLiteral("menus.performed"), &bar)),
      m_historyProbe(new Probe(QStringLiteral("tags.history"), &bar)),
      m_backProbe(new Probe(QStringLiteral("menus.back"), &bar)),
      m_keyboardProbe(new Probe(QStringLiteral("menus.keyboard"), &bar)) {
    m_tracker->setObjectName(QStringLiteral("menu-bar"));
    m_dialogProbe->setText(QStringLiteral("idle"));
    m_performedProbe->setText(QStringLiteral("none"));
    // The loop over m_menus below and the first refresh both need the menus that this call
    // creates.
    build();
    m_keyboardProbe->setText(keyboardProbeText(bar));
    connect(&bar, &QMenuBar::hovered, this, &LibraryMenuBar::scheduleKeyboardProbe);
    // m_menus holds the submenus too, and menus are made only in build, so connecting once is
    // enough.
    for (const auto& [id, menu] : m_menus)
        connect(menu, &QMenu::hovered, this, &LibraryMenuBar::scheduleKeyboardProbe);
    connect(&focused, &FocusedValues::focusedValuesChanged, this, &LibraryMenuBar::scheduleRefresh);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    // The tag history is not an observed property: each change of the
    // controller may be a tag edit.
    const auto showHistory = [this] {
        const UserTagController& tags = m_state.services().userTags();
        m_historyProbe->setText(historyProbeText(tags.undoActionName(), tags.redoActionName()));
    };
    connect(&state.services().userTags(), &ObservableObject::changed, this, [this, showHistory](PropertyId id) {
        // Only a history change counts as a tag edit and moves the stamp. Other changes of the
        // controller, such as its busy state, can still alter what the menus show, so the refresh
        // is scheduled for every property.
        if (id == UserTagController::historyKey) {
            noteTagEdit();
            showHistory();
        }
        scheduleRefresh();
    });
    showHistory();
    // The signal reports only later changes, so the widget that already has the focus is passed in
    // by hand.
    focusChanged(QApplication::focusWidget());
    // Gives the fixed items their first enabled and checked states, which build leaves out. It
    // also clears the flag set by the focusChanged call above, so that call's timer then finds
    // nothing to do.
    refresh();
    // A key pressed in the turn of the change that enables its action (a
    // click, then the shortcut at once) finds the action still disabled
    // unless the pending refresh runs first: Qt sends ShortcutOverride to the
    // focus object just before it looks the shortcut up.
    qApp->installEventFilter(this);
}

LibraryMenuBar::~LibraryMenuBar() = default;

QString LibraryMenuBar::historyProbeText(const std::optional<std::string>& undo,
                                         const std::optional<std::string>& redo) {
    const auto name = [](const std::optional<std::string>& n) {
        return n ? QString::fromStdString(*n) : QStringLiteral("none");
    };
    return QStringLiteral("undo: ") + name(undo) + QStringLiteral("; redo: ") + name(redo);
}

// The map holds QPointers, so an action that has been deleted also comes back as null.
QAction* LibraryMenuBar::action(const QString& id) const {
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second.data();
}

QMenu* LibraryMenuBar::menu(const QString& id) const {
    const auto found = m_menus.find(id);
    return found == m_menus.end() ? nullptr : found->second.data();
}

MenuFocus LibraryMenuBar::currentFocus() const {
    MenuFocus focus;
    if (m_focused) {
        if (const auto* find = m_focused->value<DocumentFindActions>(kDocumentFindActionsKey))
            focus.documentFind = MenuFocus::DocumentFind{find->canOpen, find->canStep};
        // For these two the mere presence of a published value counts; whether it carries a
        // callable is looked at in performFocused.
        focus.hasMergeReviewEditActions = m_focused->value<MergeReviewEditActions>(kMergeReviewEditActionsKey) != nullptr;
        focus.hasTranscriptTagAction = m_focused->value<TranscriptTagAction>(kTranscriptTagActionKey) != nullptr;
        if (const auto* selectAll = m_focused->value<SelectAllAction>(kSelectAllActionKey))
            focus.selectAll = selectAll->enabled;
        if (const auto* snapshot = m_focused->value<VideoSnapshotAction>(kVideoSnapshotActionKey))
            focus.saveSnapshotAs = snapshot->enabled;
    }
    QWidget* widget = focusTarget();
    // A widget without a recorded edit gets 0, which is older than any real edit because the
    // counter's first stamp is 1.
    const std::uint64_t stamp = m_textEditStamps.value(widget, 0);
    if (auto* line = lineEdit(widget)) {
        focus.textField = MenuFocus::TextField{line->isUndoAvailable(), line->isRedoAvailable(),
                                               line->hasSelectedText(), line->isReadOnly(), stamp};
    } else if (auto* rich = textEdit(widget)) {
        // The rich and plain editors keep their undo history in the document, whereas a line edit
        // answers for itself.
        focus.textField = MenuFocus::TextField{rich->document()->isUndoAvailable(), rich->document()->isRedoAvailable(),
                                               rich->textCursor().hasSelection(), rich->isReadOnly(), stamp};
    } else if (auto* plain = plainTextEdit(widget)) {
        focus.textField = MenuFocus::TextField{plain->document()->isUndoAvailable(),
                                               plain->document()->isRedoAvailable(), plain->textCursor().hasSelection(),
                                               plain->isReadOnly(), stamp};
    }
    return focus;
}

void LibraryMenuBar::refresh() {
    // Cleared before the work, not after it: a scheduleRefresh call made while the model is being
    // read then queues another run. Clearing at the end would make that timer skip its refresh.
    m_refreshScheduled = false;
    // Tracked: the binder records what the model read and refreshes on a
    // change of any of it (the playhead's time is never read).
    m_binder.track(m_tracker, [this] {
        MenuState state = MenuState::of(m_state);
        // MenuState::of leaves the stamp and the full-screen flag unset; triggered fills in the
        // same two, so both ask the model with the same kind of input.
        state.lastTagEditStamp = m_lastTagEditStamp;
        if (m_bar && m_bar->window()) state.isFullScreen = m_bar->window()->isFullScreen();
        ++m_recomputations;
        apply(MenuModel::menus(state, currentFocus()));
        m_libraryProbe->setText(state.sidebarVisibility == SidebarVisibility::hidden ? QStringLiteral("hidden")
                                                                                      : QStringLiteral("shown"));
        // Read from the action after apply, so the probe does not say "enabled" before the action
        // really is.
        const QAction* back = action(QStringLiteral("navigate.back"));
        m_backProbe->setText(back && back->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    });
}

QString LibraryMenuBar::keyboardProbeText(const QMenuBar& bar) {
    const QAction* active = bar.activeAction();
    const QMenu* menu = active ? active->menu() : nullptr;
    if (!menu) return QStringLiteral("none");
    // By the model's id: a submenu's is its menu's name, an action's its own.
    const auto id = [](const QAction* item) {
        // A submenu's action may carry an interactionID as its name (see build), so the menu's own
        // name is used for it.
        const QString name = !item ? QString() : item->menu() ? item->menu()->objectName() : item->objectName();
        // Drops the five characters of the prefix: "menu.file.open" becomes "file.open". A missing
        // item or a name without the prefix gives "none".
        return name.startsWith(QLatin1String("menu.")) ? name.mid(5) : QStringLiteral("none");
    };
    if (!menu->isVisible()) return id(active);
    return id(active) + QStringLiteral(": ") + id(menu->activeAction());
}

// Installed on the application, so it sees the events of every widget. It only reacts and passes
// each event on; returning true would swallow it.
bool LibraryMenuBar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The first test covers refreshes queued by this class, the second a state change the
        // binder has noticed but not yet acted on.
        if (m_refreshScheduled || m_binder.isDirty(m_tracker)) refresh();
        break;
    // The bar's highlight moves on keys and focus changes and shows in a
    // repaint; a menu shows, hides or highlights another item.
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::Paint:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == m_bar || qobject_cast<QMenu*>(watched)) scheduleKeyboardProbe();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LibraryMenuBar::scheduleKeyboardProbe() {
    // Several events in one turn, such as a key press and the repaint it causes, lead to a single
    // reading.
    if (m_keyboardProbeScheduled) return;
    m_keyboardProbeScheduled = true;
    // After the event's own handler has moved the highlight.
    QTimer::singleShot(0, this, [this] {
        m_keyboardProbeScheduled = false;
        if (m_bar) m_keyboardProbe->setText(keyboardProbeText(*m_bar));
    });
}

void LibraryMenuBar::scheduleRefresh() {
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refresh, for instance on ShortcutOverride, may have run since the timer was
        // started. It cleared the flag, so the model is not computed a second time for the same
        // change.
        if (m_refreshScheduled) refresh();
    });
}

void LibraryMenuBar::build() {
    MenuState state = MenuState::of(m_state);
    const auto menus = MenuModel::menus(state, currentFocus());
    // A std::function rather than a plain lambda, because it calls itself for nested submenus.
    const std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* into,
                                                                              const std::vector<MenuItem>& items) {
        for (const auto& item : items) {
            switch (item.kind) {
            case MenuItem::Kind::separator: into->addSeparator(); break;
            case MenuItem::Kind::submenu: {
                QMenu* sub = into->addMenu(text(item.title));
                sub->setObjectName(QStringLiteral("menu.") + text(item.id));
                if (!item.interactionID.empty()) sub->menuAction()->setObjectName(text(item.interactionID));
                // Recorded in both maps: menu() finds the list to refill, and action() finds the
                // entry whose title and enabled state apply updates.
                m_menus[text(item.id)] = sub;
                m_actions[text(item.id)] = sub->menuAction();
                if (isListSubmenu(item))
                    fillList(sub, item);
                else
                    fill(sub, item.items);
                break;
            }
            case MenuItem::Kind::action: {
                auto* made = into->addAction(text(item.title));
                made->setObjectName(QStringLiteral("menu.") + text(item.id));
                // Shortcuts are set only here; apply does not touch them, so a fixed item's keys
                // cannot follow the state.
                made->setShortcuts(sequencesOf(item));
                // Tests whether a check value is present, not whether it is true: an item that is
                // currently unchecked becomes checkable too.
                if (item.checked) made->setCheckable(true);
                const QString id = text(item.id);
                // Quit answers in every window of the application.
                if (item.id == "file.quit") made->setShortcutContext(Qt::ApplicationShortcut);
                // Captures the id and not the item, since the model's items are gone once build
                // returns.
                connect(made, &QAction::triggered, this, [this, id] { triggered(id, {}); });
                m_actions[id] = made;
                break;
            }
            }
        }
    };
    for (const auto& menu : menus) {
        QMenu* top = m_bar->addMenu(text(menu.title));
        top->setObjectName(QStringLiteral("menu.") + text(menu.id));
        m_menus[text(menu.id)] = top;
        fill(top, menu.items);
    }
}

void LibraryMenuBar::fillList(QMenu* submenu, const MenuItem& item) {
    // QMenu::clear deletes the actions the menu owns, and their connections to triggered go with
    // them.
    submenu->clear();
    for (const auto& entry : item.items) {
        if (entry.kind == MenuItem::Kind::separator) {
            submenu->addSeparator();
            continue;
        }
        auto* made = submenu->addAction(text(entry.title));
        made->setObjectName(QStringLiteral("menu.") + text(entry.id));
        made->setEnabled(entry.enabled);
        made->setData(QString::fromStdString(entry.argument.string()));
        const QString id = text(entry.id);
        const std::filesystem::path argument = entry.argument;
        // The entry's path travels with the trigger, since the model needs it besides the id to
        // know which location was chosen. Fixed items pass an empty path.
        connect(made, &QAction::triggered, this, [this, id, argument] { triggered(id, argument); });
    }
    // Remembers what is shown, so that apply can tell whether the next list differs.
    m_listEntries[text(item.id)] = item.items;
}

void LibraryMenuBar::applyItem(const MenuItem& item, QAction* target) {
    // Null when build made no action for this id; such an item is passed over.
    if (!target) return;
    const QString title = text(item.title);
    if (target->text() != title) target->setText(title);
    if (target->isEnabled() != item.enabled) target->setEnabled(item.enabled);
    // setChecked emits toggled but not triggered, so bringing a check mark up to date does not run
    // the item's operation.
    if (item.checked && target->isChecked() != *item.checked) target->setChecked(*item.checked);
}

void LibraryMenuBar::apply(const std::vector<Menu>& menus) {
    const std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const auto& item : items) {
            if (item.kind == MenuItem::Kind::separator) continue;
            applyItem(item, action(text(item.id)));
            if (item.kind != MenuItem::Kind::submenu) continue;
            if (!isListSubmenu(item)) {
                walk(item.items);
                continue;
            }
            const QString id = text(item.id);
            // An equal list is left alone, which keeps its actions alive and spares an open menu
            // from losing its entries under the pointer.
            if (m_listEntries[id] != item.items)
                if (QMenu* sub = menu(id)) fillList(sub, item);
        }
    };
    for (const auto& menu : menus) walk(menu.items);
}

void LibraryMenuBar::triggered(const QString& id, const std::filesystem::path& argument) {
    // The state of this moment decides, not the one the action last showed.
    MenuState state = MenuState::of(m_state);
    state.lastTagEditStamp = m_lastTagEditStamp;
    if (m_bar && m_bar->window()) state.isFullScreen = m_bar->window()->isFullScreen();
    // The model may answer nothing even though the action was enabled, if the state has moved on
    // since the last refresh. The probe then keeps the previous operation's name.
    if (const auto operation = MenuModel::trigger(id.toStdString(), argument, state, currentFocus())) {
        const auto name = rawValue(operation->kind);
        // Written before the operation runs, so the probe already names it while a dialog it opens
        // is still waiting.
        m_performedProbe->setText(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        m_performer.perform(*operation);
    }
    // Needed even when nothing ran: Qt flips a checkable action itself on a click, and the refresh
    // sets the mark back to what the state says.
    scheduleRefresh();
}

QWidget* LibraryMenuBar::focusTarget() const {
    QWidget* now = QApplication::focusWidget();
    // The fallback also covers no focus widget at all. The result is null if no widget had the
    // focus before or if the last one has been destroyed.
    return now && !isMenuWidget(now) ? now : m_lastFocus.data();
}

void LibraryMenuBar::performFocused(MenuOperationKind kind) {
    using enum MenuOperationKind;
    QWidget* widget = focusTarget();
    auto* line = lineEdit(widget);
    auto* rich = textEdit(widget);
    auto* plain = plainTextEdit(widget);
    // Calls the one function that fits the widget's type. With no text widget in focus it does
    // nothing, so the text cases below need no checks of their own.
    const auto onText = [&](auto lineCall, auto richCall, auto plainCall) {
        if (line) lineCall(line);
        else if (rich) richCall(rich);
        else if (plain) plainCall(plain);
    };
    switch (kind) {
    case undoMergeReview:
    case redoMergeReview:
        // Published values are fetched again at this moment, since the view that offered them may
        // have gone since the menu was last refreshed.
        if (const auto* edits = m_focused ? m_focused->value<MergeReviewEditActions>(kMergeReviewEditActionsKey)
                                          : nullptr) {
            const auto& call = kind == undoMergeReview ? edits->undo : edits->redo;
            if (call) call();
        }
        return;
    case undoTextField:
        onText([](QLineEdit* e) { e->undo(); }, [](QTextEdit* e) { e->undo(); }, [](QPlainTextEdit* e) { e->undo(); });
        return;
    case redoTextField:
        onText([](QLineEdit* e) { e->redo(); }, [](QTextEdit* e) { e->redo(); }, [](QPlainTextEdit* e) { e->redo(); });
        return;
    case cutText:
        onText([](QLineEdit* e) { e->cut(); }, [](QTextEdit* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); });
        return;
    case copyText:
        onText([](QLineEdit* e) { e->copy(); }, [](QTextEdit* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); });
        return;
    case pasteText:
        onText([](QLineEdit* e) { e->paste(); }, [](QTextEdit* e) { e->paste(); },
               [](QPlainTextEdit* e) { e->paste(); });
        return;
    case selectAllText:
        onText([](QLineEdit* e) { e->selectAll(); }, [](QTextEdit* e) { e->selectAll(); },
               [](QPlainTextEdit* e) { e->selectAll(); });
        return;
    case selectAllItems:
        if (const auto* all = m_focused ? m_focused->value<SelectAllAction>(kSelectAllActionKey) : nullptr)
            if (all->enabled && all->perform) all->perform();
        return;
    case saveSnapshotAs:
        if (const auto* snapshot = m_focused ? m_focused->value<VideoSnapshotAction>(kVideoSnapshotActionKey) : nullptr)
            if (snapshot->enabled && snapshot->saveAs) snapshot->saveAs();
        return;
    case openDocumentFind:
    case nextMatch:
    case previousMatch:
        if (const auto* find = m_focused ? m_focused->value<DocumentFindActions>(kDocumentFindActionsKey) : nullptr) {
            // The flags are checked again along with the callables: find may have been enabled in
            // the menu but have no matches to step through by now.
            if (kind == openDocumentFind && find->canOpen && find->open) find->open();
            if (kind == nextMatch && find->canStep && find->next) find->next();
            if (kind == previousMatch && find->canStep && find->previous) find->previous();
        }
        return;
    case performTranscriptTagAction:
        if (const auto* tag = m_focused ? m_focused->value<TranscriptTagAction>(kTranscriptTagActionKey) : nullptr)
            if (tag->perform) tag->perform();
        return;
    // Kinds not listed here need nothing from the focused view or field.
    default: return;
    }
}

// Text edits draw from the same counter: a text edit stamped 1 followed by a tag edit stamped 2
// shows the tag edit as the later one.
void LibraryMenuBar::noteTagEdit() { m_lastTagEditStamp = ++m_editCounter; }

void LibraryMenuBar::noteTextEdit(QWidget* field) {
    // Connected once per field, on its first edit. Without the removal, a new widget created at
    // the same address would inherit the old one's stamp.
    if (!m_textEditStamps.contains(field))
        connect(field, &QObject::destroyed, this, [this, field] { m_textEditStamps.remove(field); });
    m_textEditStamps.insert(field, ++m_editCounter);
    scheduleRefresh();
}

void LibraryMenuBar::focusChanged(QWidget* now) {
    // A menu opening keeps the field it acts on, and that field's signals.
    if (now && isMenuWidget(now)) {
        scheduleRefresh();
        return;
    }
    // A null widget, as when the application loses the focus, leaves the last field in place,
    // though its signals are dropped just below.
    if (now) m_lastFocus = now;
    for (const auto& connection : m_fieldConnections) disconnect(connection);
    m_fieldConnections.clear();
    if (auto* line = lineEdit(now)) {
        // textEdited reports the user's typing but not setText, so text set by the program does
        // not count as an edit.
        m_fieldConnections.push_back(connect(line, &QLineEdit::textEdited, this, [this, line] { noteTextEdit(line); }));
        m_fieldConnections.push_back(connect(line, &QLineEdit::selectionChanged, this, &LibraryMenuBar::scheduleRefresh));
    } else if (auto* rich = textEdit(now)) {
        // The document's undoCommandAdded stands for an edit here: it comes with each new undo
        // step, so typing that Qt merges into one step moves the stamp once.
        m_fieldConnections.push_back(
            connect(rich->document(), &QTextDocument::undoCommandAdded, this, [this, rich] { noteTextEdit(rich); }));
        m_fieldConnections.push_back(connect(rich, &QTextEdit::copyAvailable, this, &LibraryMenuBar::scheduleRefresh));
    } else if (auto* plain = plainTextEdit(now)) {
        m_fieldConnections.push_back(
            connect(plain->document(), &QTextDocument::undoCommandAdded, this, [this, plain] { noteTextEdit(plain); }));
        // copyAvailable comes when a selection appears or goes away, which is what Cut and Copy
        // depend on.
        m_fieldConnections.push_back(
            connect(plain, &QPlainTextEdit::copyAvailable, this, &LibraryMenuBar::scheduleRefresh));
    }
    scheduleRefresh();
}

}  // namespace tovrin
