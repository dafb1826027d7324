/*
 * Shows a file's cloud state as a small badge: a rounded scrim with either a symbol or a spinner
 * on top, or nothing at all for local and unknown files. update() maps the state to the child
 * shown, the accessible role and the texts, while applyDesign() redraws the current symbol in new
 * colours. Both rely on m_symbolName, which is set only while a symbol is displayed. An
 * accessibility factory lets assistive tools read the role that the last update chose.
 */
#include "Tovrin/browserui/cloud_availability_badge_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"

#include <QAccessibleWidget>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovrin {

namespace {

// Qt gives a plain widget the client role; the badge answers with its state's.
class BadgeAccessible final : public QAccessibleWidget {
public:
    explicit BadgeAccessible(CloudAvailabilityBadgeView* badge) : QAccessibleWidget(badge) {}
    // Asks the badge on each call, so the role follows the state without a new accessible object.
    QAccessible::Role role() const override {
        return static_cast<const CloudAvailabilityBadgeView*>(widget())->accessibleRole();
    }
};

// Qt passes the class name with its namespace. Null for other classes lets Qt go on to its other
// factories.
QAccessibleInterface* badgeAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tovrin::CloudAvailabilityBadgeView") && object->isWidgetType())
        return new BadgeAccessible(static_cast<CloudAvailabilityBadgeView*>(object));
    return nullptr;
}

}  // namespace

// The spinner takes 60 percent of the side but at least 8: a side of 20 gives 12, while a side of
// 12 gives 7 and is raised to 8. A snapshot of the default design context serves until
// applyDesign() brings another.
CloudAvailabilityBadgeView::CloudAvailabilityBadgeView(double symbolPointSize, double cornerRadius, double side,
                                                       QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_spinner(new ActivitySpinner(this, std::max(8, int(side * 0.6)))),
      m_snapshot(AppKitDesignSnapshot::capture(TovrinDesignContext{})), m_symbolPointSize(symbolPointSize),
      m_cornerRadius(cornerRadius) {
    // A static local runs its initializer once, so the factory is installed with the first badge
    // and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(badgeAccessible);
        return true;
    }();
    (void)installed;
    const int length = static_cast<int>(std::lround(side));
    setFixedSize(length, length);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_icon, 0, 0, Qt::AlignCenter);
    // Shares one grid cell with the icon so both are centred in the same spot; update() shows at
    // most one of them.
    grid->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->hide();
    m_spinner->setSpinning(false);
    m_spinner->hide();
    applyDesign(m_snapshot);
    hide();
}

// Keeps the pointer and not a copy of the name, so it must outlive the badge's use of it; update()
// passes string literals.
void CloudAvailabilityBadgeView::showSymbol(const char* symbolName, const std::optional<std::string>& description) {
    m_symbolName = symbolName;
    // The pixel size is 1.2 times the point size, rounded: 10 gives 12, and 12 gives 14.
    const int size = static_cast<int>(std::lround(m_symbolPointSize * 1.2));
    m_icon->setPixmap(symbolIcon(symbolName, m_snapshot.color(TovrinColorRole::badgeForeground), QSize(size, size))
                          .pixmap(QSize(size, size)));
    m_icon->setAccessibleDescription(description ? QString::fromStdString(*description) : QString());
    m_icon->show();
}

void CloudAvailabilityBadgeView::update(const FileAvailabilityState& state) {
    // Kept because applyDesign() needs the accessibility text again when it redraws the symbol.
    m_state = state;
    using Kind = FileAvailabilityState::Kind;
    const char* identifier = nullptr;
    switch (state.kind) {
    case Kind::cloudOnly:
        m_spinner->setSpinning(false);
        m_spinner->hide();
        showSymbol("icloud.and.arrow.down", state.accessibilityText());
        identifier = "browser.cloudBadge";
        m_role = QAccessible::Graphic;
        break;
    case Kind::retrieving:
        m_icon->hide();
        // Cleared so that a design change does not call showSymbol(), which would show the icon
        // over the spinner.
        m_symbolName = nullptr;
        m_spinner->show();
        m_spinner->setSpinning(true);
        identifier = "browser.cloudLoading";
        m_role = QAccessible::ProgressBar;
        break;
    case Kind::unavailable:
        m_spinner->setSpinning(false);
        m_spinner->hide();
        showSymbol("exclamationmark.icloud", state.accessibilityText());
        identifier = "browser.cloudUnavailable";
        m_role = QAccessible::Graphic;
        break;
    case Kind::local:
    case Kind::unknown:
        m_spinner->setSpinning(false);
        m_spinner->hide();
        m_icon->hide();
        m_symbolName = nullptr;
        setToolTip({});
        setAccessibleName({});
        hide();
        // Returns before the shared code below, which would show the badge again and use an
        // identifier that is still null.
        return;
    }
    setToolTip(QString::fromStdString(state.displayText()));
    setAutomationIdentifier(this, identifier);
    const auto label = state.accessibilityText();
    setAccessibleName(label ? QString::fromStdString(*label) : QString());
    show();
}

void CloudAvailabilityBadgeView::applyDesign(const AppKitDesignSnapshot& snapshot) {
    m_snapshot = snapshot;
    // The colour is part of the pixmap, so a repaint alone would keep the old one.
    if (m_symbolName) showSymbol(m_symbolName, m_state.accessibilityText());
    // Qualified because this class's own update() hides QWidget's repaint call.
    QWidget::update();
}

// Paints only the scrim; the icon and spinner are child widgets and are drawn on top of it.
void CloudAvailabilityBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, m_snapshot.color(TovrinColorRole::badgeScrim));
}

}  // namespace tovrin
