#include "Tovrin/uikit/automation.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <map>
#include <vector>

namespace tovrin {

namespace {

constexpr const char* kIdentifierProperty = "tovrinIdentifier";

// The probes with a window-system window, by identifier, in the order they
// got it. Main thread only, as widgets are.
std::map<QString, std::vector<Probe*>>& publishedProbes() {
    static std::map<QString, std::vector<Probe*>> probes;
    return probes;
}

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
    m_follows = publishesToWindowSystem();
    if (m_follows) followParent();
}

Probe::~Probe() {
    if (m_watched) m_watched->removeEventFilter(this);
    withdraw();
}

bool Probe::publishesToWindowSystem() { return qEnvironmentVariable("TOVRIN_UI_TEST_PROBES") == QLatin1String("1"); }

QString Probe::windowTitleFor(const QString& identifier, const QString& text) {
    return QStringLiteral("tovrin-probe ") + identifier + QLatin1Char('=') + text;
}

void Probe::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleDescription(text);
    if (m_published) retitle();
    emit textChanged(text);
}

QString Probe::publishedIdentifier() const {
    if (!m_published) return {};
    const std::vector<Probe*>& shown = publishedProbes().at(m_publishedAs);
    const auto place = std::find(shown.begin(), shown.end(), this) - shown.begin();
    return place == 0 ? m_publishedAs : m_publishedAs + QLatin1Char('#') + QString::number(place + 1);
}

bool Probe::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && m_follows) followParent();
    return QWidget::event(event);
}

bool Probe::eventFilter(QObject* watched, QEvent* event) {
    // The view is told whenever it, or a widget it lies in, shows or hides.
    if (watched == m_watched && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) followVisibility();
    return QWidget::eventFilter(watched, event);
}

void Probe::followParent() {
    if (m_watched != parentWidget()) {
        if (m_watched) m_watched->removeEventFilter(this);
        m_watched = parentWidget();
        if (m_watched) m_watched->installEventFilter(this);
    }
    followVisibility();
}

void Probe::followVisibility() {
    const bool shown = m_watched && m_watched->isVisible();
    if (shown && !m_published) publish();
    else if (!shown && m_published) withdraw();
}

void Probe::publish() {
    m_publishedAs = identifier();
    publishedProbes()[m_publishedAs].push_back(this);
    // A created, never shown window: the window system lists it by title,
    // nothing appears on screen.
    m_published = std::make_unique<QWindow>();
    m_published->setFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_published->resize(1, 1);
    m_published->create();
    retitle();
}

void Probe::withdraw() {
    if (!m_published) return;
    m_published.reset();
    auto& probes = publishedProbes();
    const auto named = probes.find(m_publishedAs);
    if (named == probes.end()) return;
    std::vector<Probe*>& shown = named->second;
    const auto place = std::find(shown.begin(), shown.end(), this);
    if (place == shown.end()) return;
    // The ones shown after it move up a place.
    for (auto later = shown.erase(place); later != shown.end(); ++later) (*later)->retitle();
    if (shown.empty()) probes.erase(named);
}

void Probe::retitle() { m_published->setTitle(windowTitleFor(publishedIdentifier(), m_text)); }

Probe* addFocusProbe(const QString& identifier, QWidget* view) {
    auto* probe = new Probe(identifier, view);
    probe->setText(QStringLiteral("none"));
    // The probe is the connection's context: it goes with the view's
    // children, before the view's own state could be read half destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, probe, [probe, view, moves = 0](QWidget*, QWidget* now) mutable {
        ++moves;
        const QString focused = now && view->isAncestorOf(now) ? automationIdentifier(now) : QString();
        probe->setText(focused.isEmpty() ? QStringLiteral("outside %1").arg(moves) : focused);
    });
    return probe;
}

Probe* addKeyboardFocusProbe(const QString& identifier, QWidget* view) {
    auto* probe = new Probe(identifier, view);
    const auto name = [](const QWidget* widget) {
        const QString named = automationIdentifier(widget);
        return named.isEmpty() ? QStringLiteral("unnamed ") + QString::fromLatin1(widget->metaObject()->className()) : named;
    };
    // The focus widget is always one of the active window. An active window
    // without one (its focused control went with a page it replaced) still
    // takes keys: its shortcuts and key filters answer them.
    const auto publish = [probe, name] {
        if (const QWidget* focused = QApplication::focusWidget()) {
            probe->setText(name(focused));
            return;
        }
        // The window system's focus window, which the widgets' active window follows.
        const QWindow* focusWindow = QGuiApplication::focusWindow();
        const QWidgetList windows = focusWindow ? QApplication::topLevelWidgets() : QWidgetList();
        const auto active = std::find_if(windows.begin(), windows.end(), [focusWindow](const QWidget* w) {
            return w->isVisible() && w->windowHandle() == focusWindow;
        });
        probe->setText(active != windows.end() ? QStringLiteral("window ") + name(*active) : QStringLiteral("none"));
    };
    // Read again once the change has settled: a window that is hiding is
    // still visible as its focus goes.
    const auto update = [probe, publish] {
        publish();
        QMetaObject::invokeMethod(probe, publish, Qt::QueuedConnection);
    };
    publish();
    QObject::connect(qApp, &QApplication::focusChanged, probe, update);
    // A window made active with no control to focus changes no focus widget.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, probe, update);
    return probe;
}

}  // namespace tovrin
