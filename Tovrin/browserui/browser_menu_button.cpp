/*
 * Turns the browser's state into a tool button with a popup menu, and a chosen entry back into a
 * write to that state. A snapshot of the models becomes a menu model, present() puts it on the
 * button, and rebuildActions() makes actions of its sections. A click goes through choose(), which
 * works from a fresh snapshot and then queues a refresh. The menu kind is kept only inside
 * m_model, so each replacement model has to carry it on.
 */
#include "Tovrin/browserui/browser_menu_button.h"

#include "Tovrin/browsercontent/browser_menus_state.h"
#include "Tovrin/browserui/browser_toolbar_widget.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace tovrin {

namespace {

// Written by present() and read by the accessible element, so both sides must use this one name.
constexpr char kValueProperty[] = "accessibilityValue";
constexpr int kTextInset = 6;
constexpr int kIndicatorWidth = 14;  // the menu indicator the style draws at the trailing edge

QString shownText(const std::string& s) { return QString::fromStdString(s); }
// Plain text: an "&" in a title is no mnemonic.
QString menuItemText(const std::string& s) { return shownText(s).replace('&', QStringLiteral("&&")); }

// The button's accessible element with the menu's accessibility value.
class BrowserMenuAccessible final : public QAccessibleWidget {
public:
    explicit BrowserMenuAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return widget()->property(kValueProperty).toString();
        return QAccessibleWidget::text(kind);
    }
    // Replaces the base class's list, so showing the menu is the one action offered, and
    // doAction() ignores other names.
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& name) override {
        if (name == showMenuAction()) static_cast<QToolButton*>(widget())->showMenu();
    }
};

// Qt asks with class names, so the string must match the namespace-qualified name of the class.
// The widget check makes the cast valid, and null leaves the object to other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tovrin::BrowserMenuButton") && object && object->isWidgetType())
        return new BrowserMenuAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installAccessibility() {
    // A static's initialiser runs once per process, so the factory is registered by the first
    // button and not again by later ones.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

TovrinColorRole colorRole(BrowserMenuLabelTint tint) {
    return tint == BrowserMenuLabelTint::accent ? TovrinColorRole::accent : TovrinColorRole::primaryText;
}

}  // namespace

BrowserMenuButton::BrowserMenuButton(const BrowserColumnModels& models, BrowserMenu menu, QWidget* parent)
    : QToolButton(parent), m_models(models), m_watch(std::make_unique<BrowserMenusWatch>(models)), m_menu(new QMenu(this)) {
    installAccessibility();
    // Set before anything can refresh, because refresh(), the show handler and choose() all ask
    // m_model which menu to build.
    m_model.menu = menu;
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    // Decided by kind, since no label has been loaded yet and hasTextLabel() would still say no.
    const bool textLabel = menu == BrowserMenu::filter || menu == BrowserMenu::sort;
    setToolButtonStyle(textLabel ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    setAutoRaise(!textLabel);
    if (textLabel) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(menu == BrowserMenu::filter ? kFilterMinimumWidth : kSortMinimumWidth);
        if (menu == BrowserMenu::sort) setMaximumWidth(kSortMaximumWidth);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Rebuilt just before the popup appears, which also picks up changes that present() held back
    // while the menu was last open.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_model = browserMenuModel(browserMenusSnapshot(m_models, m_watch.get()), m_model.menu);
        rebuildActions();
    });
    m_binder.track(this, [this] { refresh(); });
}

// Defined here because the header only forward-declares BrowserMenusWatch, which the unique_ptr
// needs complete to delete. Members are destroyed in reverse order, so the binder goes before the
// watch and models that its callback reads.
BrowserMenuButton::~BrowserMenuButton() = default;

void BrowserMenuButton::flush() { m_binder.flush(); }

void BrowserMenuButton::refresh() { present(browserMenuModel(browserMenusSnapshot(m_models, m_watch.get()), m_model.menu)); }

void BrowserMenuButton::present(const BrowserMenuModel& model) {
    // Compared before m_model is overwritten. The last term is true when icon and symbol disagree:
    // a symbol is named but no icon is set, or an icon is left though the symbol is gone.
    const bool relabel = model.labelText != m_model.labelText || model.labelSymbol != m_model.labelSymbol ||
                         model.labelTint != m_model.labelTint || icon().isNull() == !model.labelSymbol.empty();
    m_model = model;
    setAutomationIdentifier(this, m_model.identifier.c_str());
    setAccessibleName(shownText(m_model.accessibilityLabel));
    // An invalid QVariant removes the dynamic property, so a menu without a value reads as empty
    // text.
    setProperty(kValueProperty, m_model.accessibilityValue ? QVariant(shownText(*m_model.accessibilityValue)) : QVariant());
    setToolTip(shownText(m_model.help));
    setEnabled(m_model.enabled);
    if (relabel) {
        setText(menuItemText(m_model.labelText));
        setIcon(m_model.labelSymbol.empty()
                    ? QIcon()
                    : symbolIcon(m_model.labelSymbol, appKitColor(colorRole(m_model.labelTint), tovrinDesign(this))));
        updateGeometry();
        // Has to follow setIcon(), as the hint is measured from the button's current content.
        if (!hasTextLabel()) setFixedSize(QToolButton::sizeHint());
    }
    // Rebuilding an open menu would delete the entries under the pointer; the next show rebuilds
    // them anyway.
    if (!m_menu->isVisible()) rebuildActions();
    QAccessibleValueChangeEvent changed(this, property(kValueProperty));
    QAccessible::updateAccessibility(&changed);
    update();
}

void BrowserMenuButton::rebuildActions() {
    // Pointers from itemAction() are valid only until this delete.
    delete m_actions;  // its actions leave the menu as they go
    m_actions = new QObject(this);
    const QColor ink = appKitColor(TovrinColorRole::primaryText, tovrinDesign(this));
    bool first = true;
    for (const BrowserMenuSection& section : m_model.sections) {
        // addSeparator() makes the menu the owner. Moving the separator to m_actions lets it go
        // with the rest; otherwise each rebuild would leave its old separators behind. Three
        // sections give two separators.
        if (!first) m_menu->addSeparator()->setParent(m_actions);
        first = false;
        QActionGroup* group = nullptr;
        if (section.exclusive) {
            group = new QActionGroup(m_actions);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        }
        for (const BrowserMenuItem& item : section.items) {
            auto* action = new QAction(menuItemText(item.title), m_actions);
            const QString id = shownText(item.id);
            action->setObjectName(shownText(m_model.identifier) + '.' + id);
            action->setData(id);
            action->setCheckable(item.checkable);
            action->setChecked(item.checked);
            action->setEnabled(item.enabled);
            // Check marks come from checkable actions; only the intelligence
            // items show their on/off symbol as an icon.
            if (!item.checkable && !item.symbol.empty()) {
                action->setIcon(symbolIcon(item.symbol, ink));
                action->setProperty("symbolName", shownText(item.symbol));
            }
            if (group) group->addAction(action);
            // The id is captured by value because the item belongs to m_model, which may be
            // replaced before the click.
            connect(action, &QAction::triggered, this, [this, id] { choose(id); });
            m_menu->addAction(action);
        }
    }
}

QAction* BrowserMenuButton::itemAction(const QString& id) const {
    for (QAction* action : m_menu->actions())
        if (!action->isSeparator() && action->data().toString() == id) return action;
    return nullptr;
}

// Checks the choice against the state as it is now, not as the menu was drawn: an entry that has
// since vanished or been disabled writes nothing. The refresh at the end is queued because
// rebuildActions() deletes the very action whose triggered signal is still being delivered.
void BrowserMenuButton::choose(const QString& id) {
    const BrowserMenusSnapshot snapshot = browserMenusSnapshot(m_models, m_watch.get());
    const BrowserMenuModel model = browserMenuModel(snapshot, m_model.menu);
    const BrowserMenuItem* item = findBrowserMenuItem(model, id.toStdString());
    // The id is compared again, so a lookup that came back with another item writes nothing.
    if (model.enabled && item && item->id == id.toStdString() && item->enabled)
        if (const auto write = browserMenuItemWrite(snapshot, m_model.menu, item->id)) performBrowserMenuWrite(m_models, *write);
    // A choice that changed nothing (All with no filter on) leaves its
    // action toggled; the checks are laid out again from the state.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

QSize BrowserMenuButton::sizeHint() const {
    const QSize base = QToolButton::sizeHint();
    if (!hasTextLabel()) return base;
    // Padding and indicator add 2 * 6 + 14 = 26. A sort label 100 wide asks for 126; one 60 wide
    // comes to 86 and is raised to the minimum of 110.
    const int width = fontMetrics().horizontalAdvance(shownText(m_model.labelText)) + 2 * kTextInset + kIndicatorWidth;
    return {std::max(width, minimumWidth()), base.height()};
}

// Lets a layout shrink the button below its label's width, down to the set minimum; paintEvent()
// then elides.
QSize BrowserMenuButton::minimumSizeHint() const {
    if (!hasTextLabel()) return QToolButton::minimumSizeHint();
    return {minimumWidth(), QToolButton::minimumSizeHint().height()};
}

void BrowserMenuButton::paintEvent(QPaintEvent* event) {
    if (!hasTextLabel()) {
        QToolButton::paintEvent(event);
        return;
    }
    // Leading-aligned and elided, which the style's centred label is not.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style then draws only the frame and indicator; with the text left in, the label would
    // appear twice.
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    // At a width of 110 this leaves 110 - 6 - 20 = 84 for the text.
    const QRect area = rect().adjusted(kTextInset, 0, -(kTextInset + kIndicatorWidth), 0);
    // Uses the raw label, not menuItemText(): drawText() without the mnemonic flag would show a
    // doubled "&" as two.
    const QString shown = fontMetrics().elidedText(shownText(m_model.labelText), Qt::ElideRight, area.width());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void BrowserMenuButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // The symbol's tint follows the palette of a changed appearance.
    if (event->type() == QEvent::PaletteChange && !m_model.labelSymbol.empty())
        setIcon(symbolIcon(m_model.labelSymbol, appKitColor(colorRole(m_model.labelTint), tovrinDesign(this))));
}

void mountBrowserMenus(BrowserToolbarWidget& toolbar, const BrowserColumnModels& models) {
    const std::pair<BrowserToolbarMenuSlot, BrowserMenu> forms[] = {
        {BrowserToolbarMenuSlot::wideFilter, BrowserMenu::filter},
        {BrowserToolbarMenuSlot::wideSort, BrowserMenu::sort},
        {BrowserToolbarMenuSlot::compactFilter, BrowserMenu::compactFilter},
        {BrowserToolbarMenuSlot::compactSort, BrowserMenu::compactSort},
        {BrowserToolbarMenuSlot::folderIntelligence, BrowserMenu::folderIntelligence},
    };
    // Wide and compact forms are separate buttons, each with its own watch and binder; they agree
    // because they read the same models.
    for (const auto& [slot, menu] : forms) toolbar.mountMenu(slot, new BrowserMenuButton(models, menu));
}

}  // namespace tovrin
