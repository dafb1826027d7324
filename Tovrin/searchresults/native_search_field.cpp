/*
 * Keeps a line edit's placeholder, scope menu, syntax painting, tooltip and accessible description
 * in step with its text, scope and menu flag. The setters for scope, menu and visibility return
 * early when nothing changes and otherwise run the shared steps applyPrompt, configureScopeMenu
 * and refreshPresentation. Focus work is put off to the next event loop turn through zero-delay
 * timers that check the state again when they fire. While the field is being edited, an event
 * filter on the application watches for clicks elsewhere in the window. Drags that carry local
 * files go to m_drop; other drags keep QLineEdit's behaviour.
 */
#include "Tovrin/searchresults/native_search_field.h"

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/query_syntax_painter.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace tovrin {

namespace {

// Out of the accessibility tree while not presented: the field is still
// shown to Qt (so it can take focus for a request) but reports itself invisible.
class SearchFieldAccessible final : public QAccessibleWidget {
public:
    explicit SearchFieldAccessible(NativeSearchField* field) : QAccessibleWidget(field, QAccessible::EditableText) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The class is created only by the factory below, after a qobject_cast, which is what lets
        // this cast go unchecked.
        if (!static_cast<const NativeSearchField*>(widget())->isPresented()) s.invisible = true;
        return s;
    }
};

// The string must match the class's qualified meta-object name, so renaming the class or its
// namespace means changing it here too. Null leaves the object to Qt's other factories.
QAccessibleInterface* searchFieldAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tovrin::NativeSearchField") && object && object->isWidgetType())
        if (auto* field = qobject_cast<NativeSearchField*>(object)) return new SearchFieldAccessible(field);
    return nullptr;
}

std::filesystem::path localPath(const QUrl& url) {
    return std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString());
}

// One local URL is enough: a drag with a web link and a file counts. Null data gives false.
bool carriesLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

}  // namespace

NativeSearchField::NativeSearchField(QWidget* parent)
    : NativeSearchField(continuousNow, makePreciseContinuousDelayTimer(), parent) {}

NativeSearchField::NativeSearchField(SearchFieldDrop::Now now, std::shared_ptr<ContinuousDelayTimer> timer, QWidget* parent)
    : QLineEdit(parent), m_drop(std::make_unique<SearchFieldDrop>(std::move(now), std::move(timer))) {
    // The static initialiser runs once per process, however many fields are made. It comes before
    // setAccessibleName, which may already make Qt look up and cache this field's accessible
    // interface.
    static const bool installed = [] {
        QAccessible::installFactory(searchFieldAccessible);
        return true;
    }();
    (void)installed;
    setAutomationIdentifier(this, InteractionID::Browser::search);
    setAccessibleName(m_drop->accessibleName());
    m_drop->onAccessibleNameChanged = [this] { setAccessibleName(m_drop->accessibleName()); };
    setClearButtonEnabled(true);
    setAcceptDrops(true);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    // Disabled while the field is presented, so ordinary painting does not go through the effect.
    // setPresented enables it only for hiding.
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    // Before any owner's textEdited: the repaint comes first, then the binding.
    connect(this, &QLineEdit::textChanged, this, [this] { refreshPresentation(); });
    // Called directly because the members already hold their defaults: setScope(SearchScope::all)
    // on a new field would return early and leave it without prompt or menu.
    applyPrompt();
    configureScopeMenu();
    refreshPresentation();
}

// The filter sits on qApp, which is not owned by the field, so it is taken off before the members
// that eventFilter uses are destroyed.
NativeSearchField::~NativeSearchField() { removeOutsideClickMonitor(); }

void NativeSearchField::setSearchText(const QString& text) {
    // setText moves the cursor to the end and clears the undo history. An owner that hands each
    // keystroke straight back must therefore not reach it with equal text.
    if (this->text() != text) setText(text);
}

void NativeSearchField::setScope(SearchScope scope) {
    if (scope == m_scope) return;
    // Stored first, because all three steps below read m_scope.
    m_scope = scope;
    applyPrompt();
    configureScopeMenu();
    refreshPresentation();
}

void NativeSearchField::setAvailableScopes(std::vector<SearchScope> scopes) {
    if (scopes == m_scopes) return;
    m_scopes = std::move(scopes);
    // No refreshPresentation here: the painting and the help text depend on the scope and the menu
    // flag, not on the list of scopes.
    configureScopeMenu();
}

void NativeSearchField::setShowsScopeMenu(bool shows) {
    if (shows == m_showsScopeMenu) return;
    m_showsScopeMenu = shows;
    configureScopeMenu();
    refreshPresentation();
}

QMenu* NativeSearchField::scopeMenu() const { return m_scopeAction ? m_scopeMenu : nullptr; }

void NativeSearchField::configureScopeMenu() {
    if (!m_menuConfiguration.needsReplacement(m_scope, m_showsScopeMenu, m_scopes)) return;
    // Swapping the leading button can disturb an edit in progress, so the focus is noted before
    // the rebuild and restored after it, with the cursor at the end of the text.
    const bool editing = hasFocus();
    rebuildScopeMenu();
    m_menuConfiguration.store(m_scope, m_showsScopeMenu, m_scopes);
    if (editing) {
        if (!hasFocus()) setFocus(Qt::OtherFocusReason);
        setCursorPosition(int(text().size()));
        scheduleFocusFollowUp();
    }
    // Emitted last, so a slot that calls back into the field finds the new menu and the stored
    // configuration.
    emit scopeMenuReplaced();
}

void NativeSearchField::rebuildScopeMenu() {
    // Later: the replacement may come from one of the old menu's own items.
    if (m_scopeAction) {
        removeAction(m_scopeAction);
        m_scopeAction->deleteLater();
        m_scopeAction = nullptr;
    }
    if (m_scopeMenu) m_scopeMenu->deleteLater();
    m_scopeMenu = nullptr;
    // The group is a child of the menu and is deleted with it; only the pointer needs clearing.
    m_scopeGroup = nullptr;
    const auto model = SearchScopeMenuModel::make(m_scope, m_showsScopeMenu, m_scopes);
    // Without a model all three pointers stay null, and scopeMenu() and scopeButtonRect() report
    // nothing.
    if (!model) return;

    const QString title = QString::fromLatin1(SearchScopeMenuModel::kTitle);
    m_scopeMenu = new QMenu(title, this);
    m_scopeGroup = new QActionGroup(m_scopeMenu);
    m_scopeGroup->setExclusive(true);
    m_scopeMenu->addSection(title);
    for (const SearchScopeMenuItem& entry : model->items) {
        QAction* item = m_scopeMenu->addAction(QString::fromStdString(entry.title));
        item->setCheckable(true);
        // setChecked does not emit triggered, so building the menu never calls onScopeChosen.
        item->setChecked(entry.checked);
        item->setData(QString::fromStdString(entry.rawValue));
        m_scopeGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] {
            // The scope travels as its raw string in the item's data; a string that yields no
            // scope is dropped. m_scope is left alone here and changes only through setScope.
            const auto chosen = SearchScopeMenuModel::chosenScope(item->data().toString().toStdString());
            if (chosen && onScopeChosen) onScopeChosen(*chosen);
        });
    }
    m_scopeAction = new QAction(title, this);
    m_scopeAction->setToolTip(title);
    // The magnifier opens the scope menu, as a search field's does.
    m_scopeAction->setIcon(symbolIcon("magnifyingglass", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    connect(m_scopeAction, &QAction::triggered, this, [this] {
        if (m_scopeMenu) m_scopeMenu->popup(mapToGlobal(QPoint(0, height())));
    });
    // QLineEdit makes a tool button for the action, with the action as its default.
    // scopeButtonRect finds the button by that link.
    addAction(m_scopeAction, QLineEdit::LeadingPosition);
}

void NativeSearchField::setPrompt(std::optional<QString> prompt) {
    m_prompt = std::move(prompt);
    applyPrompt();
}

void NativeSearchField::applyPrompt() {
    // The test is on the optional, so a prompt that is set but empty still replaces the scope's
    // own.
    const QString prompt = m_prompt ? *m_prompt : QString::fromStdString(searchPrompt(m_scope));
    if (placeholderText() != prompt) setPlaceholderText(prompt);
}

// Captured on first use and kept, since refreshPresentation needs it on every text change. The
// reference is valid until changeEvent resets m_snapshot.
const AppKitDesignSnapshot& NativeSearchField::snapshot() {
    if (!m_snapshot) m_snapshot = AppKitDesignSnapshot::capture(tovrinDesign(this));
    return *m_snapshot;
}

void NativeSearchField::refreshPresentation() {
    const std::string query = text().toStdString();
    m_presentation = searchFieldPresentation(query, m_scope, m_showsScopeMenu);
    paintQuerySyntax(*this, m_presentation, snapshot());
    const QString help = QString::fromStdString(searchFieldHelp(m_scope, m_showsScopeMenu, m_presentation));
    // Compared first, so typing that leaves the help unchanged sends no needless change
    // notifications.
    if (accessibleDescription() != help) setAccessibleDescription(help);
    if (toolTip() != help) setToolTip(help);
}

void NativeSearchField::setPresented(bool presented) {
    if (presented == m_focus.presented) return;
    // Set before the accessibility event below, because SearchFieldAccessible::state() reads it.
    // The field is made transparent and never hidden with hide(), as isVisible() must stay true
    // for a focus request to be served.
    m_focus.presented = presented;
    m_opacity->setOpacity(presented ? 1.0 : 0.0);
    m_opacity->setEnabled(!presented);
    setAttribute(Qt::WA_TransparentForMouseEvents, !presented);
    setFocusPolicy(presented ? Qt::StrongFocus : Qt::NoFocus);  // no Tab stop while hidden; setFocus still works
    QAccessible::State changed;
    // In a state change event a set flag means that this state changed, not that it is now true.
    changed.invisible = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    resignIfHidden();
}

void NativeSearchField::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    resignIfHidden();
}

void NativeSearchField::resignIfHidden() {
    if ((m_focus.presented && m_expanded) || !hasFocus()) return;
    // clearFocus calls focusOutEvent before it returns; the flag tells that handler to put off
    // onBlur.
    m_resigningForConfiguration = true;
    clearFocus();
    m_resigningForConfiguration = false;
}

bool NativeSearchField::inWindow() const { return isVisible(); }

void NativeSearchField::setFocusRequest(std::int64_t request, std::int64_t acknowledged) {
    m_focus.request = request;
    m_focus.acknowledged = acknowledged;
    applyFocusRequest();
}

void NativeSearchField::applyFocusRequest() {
    if (!m_focus.wanted(inWindow())) return;
    // The number is captured because the owner may set another one, or hide the field, before the
    // timer fires. Two timers can also be queued for one request, from setFocusRequest and from
    // Show; the acknowledgement stored by the first is then in place when the second checks.
    const std::int64_t captured = m_focus.request;
    QTimer::singleShot(0, this, [this, captured] {
        if (!m_focus.stillWanted(captured, inWindow())) return;
        setFocus(Qt::ShortcutFocusReason);
        selectAll();
        // Not asked again before the owner stores the number.
        m_focus.acknowledged = captured;
        if (onFocusAcknowledged) onFocusAcknowledged(captured);
    });
}

bool NativeSearchField::ownPopupHasFocus() const {
    const QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return m_contextMenuOpen;
    return popup == m_scopeMenu || popup->parentWidget() == this || m_contextMenuOpen;
}

bool NativeSearchField::event(QEvent* event) {
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::Show) {
        // Entered a shown window: a request made meanwhile is served now.
        QTimer::singleShot(0, this, [this] { applyFocusRequest(); });
    } else if (event->type() == QEvent::Hide) {
        // Showing the field again does not restore the monitor; the next focusInEvent does.
        removeOutsideClickMonitor();
    }
    return handled;
}

void NativeSearchField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        // Dropped before repainting, or the query would be painted with the old fonts and colours.
        m_snapshot.reset();
        refreshPresentation();
    }
}

void NativeSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Scheduled before the early return, so coming back from one of the field's own popups also
    // gets the click monitor checked.
    scheduleFocusFollowUp();
    if (m_focused) return;  // back from a popup of our own
    m_focused = true;
    if (onFocus) onFocus();
}

void NativeSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // m_focused stays true here, so the focus coming back is not reported as a second onFocus.
    if (event->reason() == Qt::PopupFocusReason && ownPopupHasFocus()) return;
    removeOutsideClickMonitor();
    if (!m_focused) return;
    m_focused = false;
    if (m_resigningForConfiguration) {
        // Not while the owner is still updating.
        QTimer::singleShot(0, this, [this] {
            if (onBlur) onBlur();
        });
        return;
    }
    if (onBlur) onBlur();
}

void NativeSearchField::scheduleFocusFollowUp() {
    // After a turn the field may have lost the focus again or opened a popup, so both are checked
    // before the monitor goes in.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() && !ownPopupHasFocus()) installOutsideClickMonitor();
    });
}

void NativeSearchField::installOutsideClickMonitor() {
    if (m_monitorInstalled) return;
    m_monitorInstalled = true;
    m_clicks.reset();
    qApp->installEventFilter(this);
}

void NativeSearchField::removeOutsideClickMonitor() {
    if (!m_monitorInstalled) return;
    m_monitorInstalled = false;
    m_clicks.reset();
    qApp->removeEventFilter(this);
}

// Given in window coordinates, like the click positions it is compared with.
std::optional<QRectF> NativeSearchField::scopeButtonRect() const {
    if (!m_scopeAction) return std::nullopt;
    for (const QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->defaultAction() == m_scopeAction && button->isVisible())
            return QRectF(button->mapTo(window(), QPoint(0, 0)), QSizeF(button->size()));
    return std::nullopt;
}

bool NativeSearchField::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A filter on qApp also sees events for objects that are not widgets, so the type is checked
    // before the cast to QWidget.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) || !watched->isWidgetType())
        return QLineEdit::eventFilter(watched, event);
    auto* target = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || target->window() != window() || !hasFocus())
        return QLineEdit::eventFilter(watched, event);
    // Positions arrive relative to the clicked widget: a click at (5, 6) in a child at (100, 40)
    // becomes (105, 46) in the window. An ignored press that Qt passes on to the parent widget
    // thus maps to the same point.
    const QPointF at = target->mapTo(window(), mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        // The scope button opens its menu itself; a menu of our own is no blur.
        const QRectF field(mapTo(window(), QPoint(0, 0)), QSizeF(size()));
        m_clicks.press(at, field, scopeButtonRect());
    } else if (m_clicks.release(at)) {
        // This runs focusOutEvent at once, which removes this very filter and reports the blur.
        // The click still goes on to its target.
        clearFocus();
    }
    return QLineEdit::eventFilter(watched, event);
}

void NativeSearchField::contextMenuEvent(QContextMenuEvent* event) {
    // Raised only during the base call. A menu still open afterwards is recognised in
    // ownPopupHasFocus by its parent widget.
    m_contextMenuOpen = true;
    QLineEdit::contextMenuEvent(event);
    m_contextMenuOpen = false;
}

void NativeSearchField::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The owner's callback is passed in uncalled, so searchFieldEscape decides whether to ask it.
    // An unset callback counts as not handled.
    const auto escape = searchFieldEscape(text().isEmpty(), [this] { return onSupplementalCancel && onSupplementalCancel(); });
    switch (escape) {
    case SearchFieldEscape::ownerHandled: event->accept(); return;
    case SearchFieldEscape::clearText:
        // As a user's edit: undoable, and the owner's binding hears it.
        selectAll();
        del();
        event->accept();
        return;
    case SearchFieldEscape::passOn: QLineEdit::keyPressEvent(event); return;
    }
}

std::optional<std::filesystem::path> NativeSearchField::droppedImage(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const auto file = SearchFieldDrop::draggedFile(data->urls());
    if (!file || !SearchFieldDrop::isImage(*file)) return std::nullopt;
    return localPath(*file);
}

void NativeSearchField::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesLocalFiles(event->mimeData())) {
        QLineEdit::dragEnterEvent(event);
        return;
    }
    if (m_drop->enter(event->mimeData()->urls(), text(), true)) {
        // Copy is stated so that the drag source does not take the drop for a move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void NativeSearchField::dragMoveEvent(QDragMoveEvent* event) {
    if (!carriesLocalFiles(event->mimeData())) {
        QLineEdit::dragMoveEvent(event);
        return;
    }
    // Asked on each move, so the answer can change while the drag hovers.
    if (m_drop->update(event->mimeData()->urls(), true)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void NativeSearchField::dragLeaveEvent(QDragLeaveEvent* event) {
    m_drop->exit();
    QLineEdit::dragLeaveEvent(event);
}

void NativeSearchField::dropEvent(QDropEvent* event) {
    if (!carriesLocalFiles(event->mimeData())) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_drop->prepare(urls, true)) {
        // Qt sends no drag leave after a drop, so a refused one has to end the drag state here.
        m_drop->exit();
        event->ignore();
        return;
    }
    const bool used = m_drop->perform(urls, [this](const QUrl& url) {
        // Stays empty when no onImageDrop is set, which lets handleSearchFieldImageDrop see that
        // nobody takes the image.
        std::function<void(const QUrl&)> hand;
        if (onImageDrop) hand = [this](const QUrl& image) { onImageDrop(localPath(image)); };
        return handleSearchFieldImageDrop(url, hand);
    });
    event->setDropAction(Qt::CopyAction);
    event->setAccepted(used);
}

}  // namespace tovrin
