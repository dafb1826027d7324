#include "Tovrin/uikit/automation.h"

#include <QVariant>
#include <QWindow>

namespace tovrin {

namespace {

constexpr const char* kIdentifierProperty = "tovrinIdentifier";

}  // namespace

void setAutomationIdentifier(QWidget* widget, const QString& identifier) {
    widget->setObjectName(identifier);
    widget->setProperty(kIdentifierProperty, identifier);
    if (widget->accessibleName().isEmpty()) widget->setAccessibleName(identifier);
}

QString automationIdentifier(const QWidget* widget) {
    const QVariant stored = widget->property(kIdentifierProperty);
    return stored.isValid() ? stored.toString() : widget->objectName();
}

QWidget* findByIdentifier(QWidget* root, const QString& identifier) {
    if (!root) return nullptr;
    if (automationIdentifier(root) == identifier) return root;
    // Pages of a stack may share an identifier (the current folder's drop
    // target of the empty folder and of the gallery): the shown one wins.
    QWidget* hidden = nullptr;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (automationIdentifier(child) != identifier) continue;
        if (child->isVisibleTo(root)) return child;
        if (!hidden) hidden = child;
    }
    return hidden;
}

Probe::Probe(const QString& identifier, QWidget* parent) : QWidget(parent) {
    setAutomationIdentifier(this, identifier);
    setAccessibleName(identifier);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    hide();
    if (publishesToWindowSystem()) publish();
}

Probe::~Probe() = default;

bool Probe::publishesToWindowSystem() { return qEnvironmentVariable("TOVRIN_UI_TEST_PROBES") == QLatin1String("1"); }

QString Probe::windowTitleFor(const QString& identifier, const QString& text) {
    return QStringLiteral("tovrin-probe ") + identifier + QLatin1Char('=') + text;
}

void Probe::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleDescription(text);
    if (m_published) publish();
    emit textChanged(text);
}

void Probe::publish() {
    // A created, never shown window: the window system lists it by title,
    // nothing appears on screen.
    if (!m_published) {
        m_published = std::make_unique<QWindow>();
        m_published->setFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_published->resize(1, 1);
        m_published->create();
    }
    m_published->setTitle(windowTitleFor(identifier(), m_text));
}

}  // namespace tovrin
