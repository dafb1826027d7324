/*
 * Draws a tag chip and decides how assistive tools see it. The constructors install the
 * accessibility factory, build the label row and the optional remove button, and then Chrome sets
 * font, colour, padding and fill. The icons take their colour from the palette, so both widgets
 * repaint them on a palette change. The factory's adapter presents a chip without a remove button
 * as one element and a chip with one as a group.
 */
#include "Tovrin/tags/tags_ui/user_tag_chip.h"

#include "Tovrin/design/design.h"

#include "TovrinInteractionTypes/tag_name.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <mutex>

namespace tovrin {

namespace {

// The icons' small scale beside the metadata type.
constexpr QSize kSymbolSize(11, 11);

// An element read as one (its own name, no children of its own), or while
// `combined` says no, the widget's own children. Asked at every call, since
// an interface made early (during construction) is kept for the widget's life.
class TagChipAccessible final : public QAccessibleWidget {
public:
    // The role is kept here as well because role() changes between it and Grouping, while the base
    // keeps the one given at construction.
    TagChipAccessible(QWidget* widget, QAccessible::Role combinedRole, std::function<bool()> combined)
        : QAccessibleWidget(widget, combinedRole), m_combinedRole(combinedRole), m_combined(std::move(combined)) {}
    QAccessible::Role role() const override { return m_combined() ? m_combinedRole : QAccessible::Grouping; }
    // These overrides must agree: while the widget reads as one, the count is 0 and the child
    // lookups below give null or -1, so a tool cannot reach a part that was not counted.
    int childCount() const override { return m_combined() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return m_combined() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return m_combined() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return m_combined() ? nullptr : QAccessibleWidget::childAt(x, y);
    }

private:
    QAccessible::Role m_combinedRole;
    std::function<bool()> m_combined;
};

// Qt asks the factory about objects by class name, and null leaves the object to other factories.
// The strings must match the class names with their namespace, or the widget gets an interface
// without this behaviour.
QAccessibleInterface* tagChipAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const auto always = [] { return true; };
    if (className == QLatin1String("tovrin::UserTagChipLabel"))
        return new TagChipAccessible(widget, QAccessible::StaticText, always);
    if (className == QLatin1String("tovrin::UserTagChip")) {
        // With a remove button the chip is a group whose two parts stay apart.
        const QPointer<UserTagChip> chip(static_cast<UserTagChip*>(widget));
        // The button is looked up at each query: before it is made the chip reads as static text,
        // and once it exists the chip becomes a group. A destroyed chip gives false and is not
        // dereferenced.
        return new TagChipAccessible(widget, QAccessible::StaticText, [chip] { return chip && !chip->removeButton(); });
    }
    if (className == QLatin1String("tovrin::MomentTagChips"))
        return new TagChipAccessible(widget, QAccessible::Grouping, always);
    return nullptr;
}

// Called before the accessible names are set, as setting a name can make Qt create the interface,
// which is then kept.
void installTagChipAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(tagChipAccessible); });
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    // Tag names are the user's text, never markup.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

}  // namespace

UserTagChipLabel::UserTagChipLabel(const QString& name, const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_name(plainLabel(name, this)) {
    installTagChipAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString::fromStdString(TovrinTagName::accessibilityLabel(
        name.toStdString(), detail ? std::optional<std::string>(detail->toStdString()) : std::nullopt)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_icon->setFixedSize(kSymbolSize);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    // An empty detail still gets a label; only nullopt leaves m_detail null.
    if (detail) {
        m_detail = plainLabel(*detail, this);
        tovrinForeground(m_detail, TovrinColorRole::secondaryText);
        row->addWidget(m_detail, 0, Qt::AlignVCenter);
    }
    paintIcon();
}

bool UserTagChipLabel::event(QEvent* event) {
    // The icon follows the chip's foreground, which arrives as a palette.
    if (event->type() == QEvent::PaletteChange) paintIcon();
    return QWidget::event(event);
}

void UserTagChipLabel::paintIcon() {
    m_icon->setPixmap(symbolPixmap("tag", palette().color(QPalette::WindowText), kSymbolSize, devicePixelRatioF()));
}

TovrinColorRole UserTagChip::Chrome::foreground() const {
    return emphasis == Emphasis::identity ? TovrinColorRole::primaryText : TovrinColorRole::secondaryText;
}

double UserTagChip::Chrome::backgroundOpacity() const { return emphasis == Emphasis::identity ? 0.16 : 0.07; }

// Padding goes to the layout, so the layout must exist before this call; without one the padding
// is skipped.
void UserTagChip::Chrome::apply(QWidget* chip) const {
    tovrinFont(chip, typography);
    tovrinForeground(chip, foreground());
    if (QLayout* layout = chip->layout())
        layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    tovrinStatusBackground(chip, backgroundRole, backgroundOpacity(), shape());
}

UserTagChip::UserTagChip(const QString& name, const std::optional<QString>& detail, Emphasis emphasis,
                         const std::optional<QString>& removeLabel, std::function<void()> onRemove, QWidget* parent)
    : QFrame(parent), m_name(name), m_chrome{emphasis}, m_onRemove(std::move(onRemove)),
      m_label(new UserTagChipLabel(name, detail, this)) {
    installTagChipAccessibility();
    auto* row = new QHBoxLayout(this);
    row->setSpacing(4);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    // The button depends on the action alone. With no label given, "Road Trip" gives "Remove Road
    // Trip" as tooltip and accessible name.
    if (m_onRemove) {
        // A remove label without a remove action is never shown.
        const QString text = removeLabel.value_or(QStringLiteral("Remove ") + name);
        m_remove = new QToolButton(this);
        m_remove->setAutoRaise(true);
        m_remove->setIconSize(kSymbolSize);
        m_remove->setToolTip(text);
        m_remove->setAccessibleName(text);
        // Tab reaches the button, but a click does not move the focus to it.
        m_remove->setFocusPolicy(Qt::TabFocus);
        m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        connect(m_remove, &QToolButton::clicked, this, [this] {
            if (m_onRemove) m_onRemove();
        });
        row->addWidget(m_remove, 0, Qt::AlignVCenter);
    }
    // Without a button the chip hides its children from assistive tools, so it has to carry the
    // label's name itself.
    setAccessibleName(m_label->accessibleName());
    m_chrome.apply(this);
    // Comes after the chrome so that the icon takes the new foreground.
    paintRemoveIcon();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString UserTagChip::accessibilityLabel() const { return m_label->accessibleName(); }

bool UserTagChip::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintRemoveIcon();
    return QFrame::event(event);
}

void UserTagChip::paintRemoveIcon() {
    if (m_remove) m_remove->setIcon(symbolIcon("xmark", palette().color(QPalette::WindowText), kSymbolSize));
}

}  // namespace tovrin
