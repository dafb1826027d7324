#include "Tovrin/searchresults/native_search_field.h"

#include "Tovrin/design/design.h"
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
#include <QMimeDatabase>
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
        if (!static_cast<const NativeSearchField*>(widget())->isPresented()) s.invisible = true;
        return s;
    }
};

QAccessibleInterface* searchFieldAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tovrin::NativeSearchField") && object && object->isWidgetType())
        if (auto* field = qobject_cast<NativeSearchField*>(object)) return new SearchFieldAccessible(field);
    return nullptr;
}

}  // namespace

NativeSearchField::NativeSearchField(QWidget* parent) : QLineEdit(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(searchFieldAccessible);
        return true;
    }();
    (void)installed;
    setAutomationIdentifier(this, InteractionID::Browser::search);
    setClearButtonEnabled(true);
    setAcceptDrops(true);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    applyPrompt();
}

NativeSearchField::~NativeSearchField() = default;

void NativeSearchField::setSearchText(const QString& text) {
    if (this->text() != text) setText(text);
}

void NativeSearchField::setScope(SearchScope scope) {
    if (scope == m_scope) return;
    m_scope = scope;
    if (m_scopeGroup)
        for (QAction* action : m_scopeGroup->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(scope));
    applyPrompt();
}

void NativeSearchField::setAvailableScopes(std::vector<SearchScope> scopes) {
    if (scopes == m_scopes) return;
    m_scopes = std::move(scopes);
    rebuildScopeMenu();
}

void NativeSearchField::setShowsScopeMenu(bool shows) {
    if (shows == m_showsScopeMenu) return;
    m_showsScopeMenu = shows;
    rebuildScopeMenu();
}

QMenu* NativeSearchField::scopeMenu() const { return m_scopeAction ? m_scopeMenu : nullptr; }

void NativeSearchField::rebuildScopeMenu() {
    if (m_scopeAction) {
        removeAction(m_scopeAction);
        delete m_scopeAction;
        m_scopeAction = nullptr;
    }
    delete m_scopeMenu;
    m_scopeMenu = nullptr;
    m_scopeGroup = nullptr;
    if (!m_showsScopeMenu || m_scopes.empty()) return;

    m_scopeMenu = new QMenu(QStringLiteral("Search In"), this);
    m_scopeGroup = new QActionGroup(m_scopeMenu);
    m_scopeGroup->setExclusive(true);
    m_scopeMenu->addSection(QStringLiteral("Search In"));
    for (SearchScope scope : m_scopes) {
        QAction* item = m_scopeMenu->addAction(QString::fromStdString(title(scope)));
        item->setCheckable(true);
        item->setChecked(scope == m_scope);
        item->setData(static_cast<int>(scope));
        m_scopeGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, scope] {
            if (onScopeChosen) onScopeChosen(scope);
        });
    }
    m_scopeAction = new QAction(QStringLiteral("Search In"), this);
    m_scopeAction->setToolTip(QStringLiteral("Search In"));
    // The magnifier opens the scope menu, as a search field's does.
    m_scopeAction->setIcon(symbolIcon("magnifyingglass", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    connect(m_scopeAction, &QAction::triggered, this, [this] {
        if (m_scopeMenu) m_scopeMenu->popup(mapToGlobal(QPoint(0, height())));
    });
    addAction(m_scopeAction, QLineEdit::LeadingPosition);
}

void NativeSearchField::setPrompt(std::optional<QString> prompt) {
    m_prompt = std::move(prompt);
    applyPrompt();
}

void NativeSearchField::applyPrompt() {
    setPlaceholderText(m_prompt ? *m_prompt : QString::fromStdString(searchPrompt(m_scope)));
}

void NativeSearchField::setPresented(bool presented) {
    if (presented == m_presented) return;
    m_presented = presented;
    m_opacity->setOpacity(presented ? 1.0 : 0.0);
    m_opacity->setEnabled(!presented);
    setAttribute(Qt::WA_TransparentForMouseEvents, !presented);
    setFocusPolicy(presented ? Qt::StrongFocus : Qt::NoFocus);  // no Tab stop while hidden; setFocus still works
    QAccessibleEvent changed(this, QAccessible::StateChanged);
    QAccessible::updateAccessibility(&changed);
}

void NativeSearchField::setFocusRequest(std::int64_t request, std::int64_t acknowledged) {
    m_acknowledged = acknowledged;
    if (request == m_focusRequest) return;
    m_focusRequest = request;
    serveFocusRequest();
}

void NativeSearchField::serveFocusRequest() {
    if (m_focusRequest == m_acknowledged || m_focusRequest == 0 || !isEnabled()) return;
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
    const std::int64_t served = m_focusRequest;
    m_acknowledged = served;
    if (onFocusAcknowledged) onFocusAcknowledged(served);
}

bool NativeSearchField::ownPopupHasFocus() const {
    const QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return m_contextMenuOpen;
    return popup == m_scopeMenu || popup->parentWidget() == this || m_contextMenuOpen;
}

void NativeSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (m_focused) return;  // back from a popup of our own
    m_focused = true;
    if (onFocus) onFocus();
}

void NativeSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason && ownPopupHasFocus()) return;
    if (!m_focused) return;
    m_focused = false;
    if (onBlur) onBlur();
}

void NativeSearchField::contextMenuEvent(QContextMenuEvent* event) {
    m_contextMenuOpen = true;
    QLineEdit::contextMenuEvent(event);
    m_contextMenuOpen = false;
}

void NativeSearchField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && text().isEmpty() && onSupplementalCancel && onSupplementalCancel()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

std::optional<std::filesystem::path> NativeSearchField::droppedImage(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (!type.name().startsWith(QLatin1String("image/"))) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void NativeSearchField::dragEnterEvent(QDragEnterEvent* event) {
    if (onImageDrop && droppedImage(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void NativeSearchField::dragMoveEvent(QDragMoveEvent* event) {
    if (onImageDrop && droppedImage(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void NativeSearchField::dropEvent(QDropEvent* event) {
    if (onImageDrop) {
        if (const auto image = droppedImage(event->mimeData())) {
            event->acceptProposedAction();
            onImageDrop(*image);
            return;
        }
    }
    QLineEdit::dropEvent(event);
}

}  // namespace tovrin
