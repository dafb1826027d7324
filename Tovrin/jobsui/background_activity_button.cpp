#include "Tovrin/jobsui/background_activity_button.h"

#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/jobsui/background_activity_panel.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

// The popover: a frameless tool window below the button that closes on a
// click outside it, on Escape and when the application goes to the
// background, and reports every way it closes. Not a Qt::Popup: Qt closes a
// popup as soon as another window opens, and the rows' confirmation alerts
// must open over the panel without taking it away.
class JobsPopover final : public QWidget {
public:
    JobsPopover(QWidget* owner, std::function<void()> closed)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner), m_closed(std::move(closed)) {
        setFixedSize(BackgroundActivityPanel::kWidth, BackgroundActivityPanel::kHeight);
        // A window does not take its parent's palette by itself; the design
        // root sets the scheme's palette on the main window.
        setAttribute(Qt::WA_WindowPropagation);
        tovrinBackground(this, TovrinColorRole::window);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && isVisible()) hide();
        });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        qApp->installEventFilter(this);
        activateWindow();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        qApp->removeEventFilter(this);
        if (m_closed) m_closed();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isVisible() &&
            isOutside(static_cast<QWidget*>(watched)))
            hide();
        return false;
    }

private:
    // Inside: the popover, windows opened from it (its alerts) and the
    // button, whose own click toggles.
    bool isOutside(const QWidget* target) const {
        for (const QWidget* w = target; w; w = w->parentWidget())
            if (w == this || w == m_owner) return false;
        return true;
    }

    QWidget* m_owner;
    std::function<void()> m_closed;
};

}  // namespace

BackgroundActivityButton::BackgroundActivityButton(BackgroundActivityModels models, QWidget* parent, Options options)
    : QToolButton(parent), m_models(models), m_now(std::move(options.now)) {
    setAccessibleName(tr("Jobs"));
    setAutomationIdentifier(this, InteractionID::Jobs::button);
    setAutoRaise(true);
    setCheckable(false);

    auto isActive = [this] { return !m_models.center.activeRecords().empty(); };
    if (options.clock || options.timer) {
        m_debouncer = std::make_unique<ProcessingIndicatorDebouncer>(
            isActive, options.clock ? options.clock : ProcessingIndicatorDebouncer::Clock(monotonicSeconds),
            std::move(options.timer));
    } else {
        m_debouncer = std::make_unique<ProcessingIndicatorDebouncer>(isActive);
    }
    connect(m_debouncer.get(), &ProcessingIndicatorDebouncer::stateChanged, this, [this] { applyIndicator(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(5);
    // Symbol and spinner share one 16 × 16 box and switch by opacity only,
    // so the toolbar never relayouts for the indicator.
    auto* box = new QWidget;
    box->setFixedSize(16, 16);
    auto* stack = new QStackedLayout(box);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_symbol = new TovrinSymbolLabel("clock.arrow.circlepath", TovrinColorRole::primaryText, QSize(16, 16));
    m_spinner = new ActivitySpinner(nullptr, 16);
    m_symbolOpacity = new QGraphicsOpacityEffect(m_symbol);
    m_spinnerOpacity = new QGraphicsOpacityEffect(m_spinner);
    m_symbol->setGraphicsEffect(m_symbolOpacity);
    m_spinner->setGraphicsEffect(m_spinnerOpacity);
    stack->addWidget(m_symbol);
    stack->addWidget(m_spinner);
    row->addWidget(box, 0, Qt::AlignVCenter);
    m_label = new QLabel(tr("Jobs"));
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    for (QWidget* child : {box, static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_spinner),
                           static_cast<QWidget*>(m_label)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyIndicator();

    connect(this, &QToolButton::clicked, this, [this] { setPresented(!m_isPresented); });
    // Every request opens the popover; several in one turn open it once.
    auto* binder = new Binder(this);
    binder->bind(this, m_models.window, {WindowProperty::jobsPresentationRequest}, [this] { setPresented(true); });
    QPointer<BackgroundActivityButton> self(this);
    m_observer = m_models.center.addObserver([self] {
        if (self && self->isVisible()) self->m_debouncer->activityMayHaveChanged();
    });
}

BackgroundActivityButton::~BackgroundActivityButton() {
    m_models.center.removeObserver(m_observer);
    if (m_popover) {
        // The popover reports its hiding to a button that is going away.
        delete m_popover;
        m_popover = nullptr;
    }
}

QSize BackgroundActivityButton::sizeHint() const { return layout()->sizeHint(); }

double BackgroundActivityButton::symbolOpacity() const { return m_symbolOpacity->opacity(); }
double BackgroundActivityButton::spinnerOpacity() const { return m_spinnerOpacity->opacity(); }

void BackgroundActivityButton::applyIndicator() {
    const bool processing = m_debouncer->showsProcessing();
    m_symbolOpacity->setOpacity(processing ? 0.0 : 1.0);
    m_spinnerOpacity->setOpacity(processing ? 1.0 : 0.0);
    m_spinner->setSpinning(processing);
    setToolTip(processing ? QStringLiteral("Show active processing, controls, and created files")
                          : QStringLiteral("Show recent jobs and created files"));
    setAccessibleDescription(processing ? QStringLiteral("Processing") : QStringLiteral("Idle"));
}

void BackgroundActivityButton::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    m_debouncer->start();
}

void BackgroundActivityButton::hideEvent(QHideEvent* event) {
    QToolButton::hideEvent(event);
    m_debouncer->stop();
}

void BackgroundActivityButton::ensurePopover() {
    if (m_popover) return;
    QPointer<BackgroundActivityButton> self(this);
    m_popover = new JobsPopover(this, [self] {
        if (self && self->m_isPresented) {
            self->m_isPresented = false;
            emit self->presentedChanged(false);
        }
    });
    auto* column = new QVBoxLayout(m_popover);
    column->setContentsMargins(0, 0, 0, 0);
    m_panel = new BackgroundActivityPanel(m_models, [self] {
        if (self) self->setPresented(false);
    }, m_now, m_popover);
    column->addWidget(m_panel);
}

void BackgroundActivityButton::placePopover() {
    // Centred under the button, its top on the button's bottom edge, kept on screen.
    QPoint topLeft = mapToGlobal(QPoint(width() / 2 - BackgroundActivityPanel::kWidth / 2, height()));
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
        topLeft.setY(std::min(topLeft.y(), std::max(area.top(), area.bottom() - m_popover->height())));
    }
    m_popover->move(topLeft);
}

void BackgroundActivityButton::setPresented(bool presented) {
    if (presented == m_isPresented) return;
    m_isPresented = presented;
    if (presented) {
        ensurePopover();
        m_panel->refresh();
        placePopover();
        m_popover->show();
        m_popover->raise();
    } else if (m_popover && m_popover->isVisible()) {
        m_popover->hide();
    }
    emit presentedChanged(presented);
}

}  // namespace tovrin
