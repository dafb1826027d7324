/*
 * Shows the actions for the browser's current selection in a floating bar and sends each one to a
 * replaceable set of calls. The constructor builds the controls without texts; refresh() fills
 * them from a snapshot and remains the one place that decides what is shown and enabled. Buttons,
 * the merge menu and the merge shortcut all end in perform(), which takes its own snapshot.
 * Showing and hiding the widget also switches two things that live outside its buttons: the
 * shortcut and the enrichment binding.
 */
#include "Tovrin/browserui/browser_selection_action_bar_widget.h"

#include "Tovrin/appstate/listing/selection_model.h"
#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/browsercontent/browser_bars_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace tovrin {

namespace {

QString selectionText(const std::string& text) { return QString::fromStdString(text); }

// Qt shows no tooltip on a disabled widget: the hover reaches its holder,
// which carries the same help.
QWidget* helpHolder(QWidget* control) {
    // Adding the control to the layout makes the holder its parent, which showControl() relies on.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control);
    return holder;
}

// Only for buttons wrapped by helpHolder(): the tooltip is also set on the parent, which must
// exist and belong to this one control.
void showControl(QAbstractButton* button, const BrowserBarControl& control) {
    button->setText(selectionText(control.title));
    button->setEnabled(control.enabled);
    button->setToolTip(selectionText(control.help));
    button->setAccessibleDescription(selectionText(control.help));
    button->parentWidget()->setToolTip(selectionText(control.help));
    setAutomationIdentifier(button, selectionText(control.identifier));
}

// Remembers the modifiers of the release that clicked it: Alt there asks
// for the destination.
class MergeButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    // Inside a mouse release the event's own modifiers count, since the live keyboard state may
    // already differ. A click from the keyboard or from code has no release, so the live state is
    // used.
    Qt::KeyboardModifiers clickModifiers() const { return m_releasing ? m_modifiers : QGuiApplication::keyboardModifiers(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base handler emits clicked() synchronously, so flag and modifiers must be set before
        // it runs and the flag cleared after it.
        m_releasing = true;
        m_modifiers = event->modifiers();
        QToolButton::mouseReleaseEvent(event);
        m_releasing = false;
    }

private:
    bool m_releasing = false;
    Qt::KeyboardModifiers m_modifiers;
};

}  // namespace

BrowserSelectionActionBarWidget::BrowserSelectionActionBarWidget(const BrowserBarsModels& models, QWidget* parent)
    : QWidget(parent), m_models(models), m_calls(std::make_shared<AppStateBrowserBarCalls>(models)) {
    auto* row = new QWidget;
    auto* actions = new QHBoxLayout(row);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);

    m_open = new QPushButton;
    connect(m_open, &QPushButton::clicked, this, [this] { perform(BrowserSelectionAction::open); });
    m_transcribe = new QPushButton;
    connect(m_transcribe, &QPushButton::clicked, this, [this] { perform(BrowserSelectionAction::transcribe); });

    auto* merge = new MergeButton;
    // m_merge is the plain tool button; the local pointer keeps the type that the click handler
    // needs for clickModifiers().
    m_merge = merge;
    // With this mode the arrow part opens the menu and only the main part emits clicked().
    m_merge->setPopupMode(QToolButton::MenuButtonPopup);
    m_merge->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(m_merge);
    m_mergeAsk = menu->addAction(QString());
    m_merge->setMenu(menu);
    connect(m_merge, &QToolButton::clicked, this, [this, merge] {
        perform(BrowserSelectionAction::merge, merge->clickModifiers().testFlag(Qt::AltModifier));
    });
    connect(m_mergeAsk, &QAction::triggered, this, [this] { perform(BrowserSelectionAction::mergeAsk); });
    m_mergeHolder = helpHolder(m_merge);

    m_preparation = new QWidget;
    auto* preparing = new QHBoxLayout(m_preparation);
    preparing->setContentsMargins(0, 0, 0, 0);
    preparing->setSpacing(6);
    m_spinner = new ActivitySpinner(m_preparation, 12);
    m_preparationText = new QLabel;
    tovrinFont(m_preparationText, TovrinTypographyRole::metadata);
    tovrinForeground(m_preparationText, TovrinColorRole::secondaryText);
    setAutomationIdentifier(m_preparationText, InteractionID::Browser::mergePreparation);
    m_cancel = new QPushButton;
    connect(m_cancel, &QPushButton::clicked, this, [this] { perform(BrowserSelectionAction::cancelMerge); });
    preparing->addWidget(m_spinner);
    preparing->addWidget(m_preparationText);
    preparing->addWidget(helpHolder(m_cancel));

    m_trash = new QPushButton;
    tovrinForeground(m_trash, TovrinColorRole::error);
    connect(m_trash, &QPushButton::clicked, this, [this] { perform(BrowserSelectionAction::trash); });

    // The enrichment keeps no size and shows nothing; it only binds.
    m_enrichment = new QObject(this);
    m_enrichment->setObjectName(QStringLiteral("selectionEnrichment"));

    actions->addWidget(helpHolder(m_open));
    actions->addWidget(helpHolder(m_transcribe));
    actions->addWidget(m_mergeHolder);
    actions->addWidget(m_preparation);
    actions->addSpacing(12);
    actions->addStretch(1);
    actions->addWidget(helpHolder(m_trash));

    // Title and detail start empty and are set by refresh(). The bar's clear button comes back
    // through the callback, like the other actions.
    m_bar = new SelectionActionBar(QString(), QString(), std::nullopt, SelectionActionBarStyle::floating,
                                   [this] { perform(BrowserSelectionAction::clear); }, false, row, this);
    setAutomationIdentifier(m_bar->clearButton(), BrowserSelectionBarID::clear);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bar);

    m_binder.track(this, [this] { refresh(); });
}

BrowserSelectionActionBarWidget::~BrowserSelectionActionBarWidget() = default;

// Takes effect at once for controls already connected, because their handlers read m_calls when
// they run. Null turns off both the actions and the enrichment requests.
void BrowserSelectionActionBarWidget::setCalls(std::shared_ptr<BrowserBarCalls> calls) { m_calls = std::move(calls); }

void BrowserSelectionActionBarWidget::flush() { m_binder.flush(); }

void BrowserSelectionActionBarWidget::setShortcutScope(QWidget* scope) {
    // Only one merge shortcut exists at a time, so a second call moves it to the new scope.
    delete m_mergeShortcut;
    m_mergeShortcut = new QShortcut(linuxShortcutSequence(CommandShortcutPolicy::merge), scope);
    // Fires only while the focus is in the scope widget or one of its children.
    m_mergeShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_mergeShortcut, &QShortcut::activated, this, [this] { perform(BrowserSelectionAction::merge); });
    // A new QShortcut starts enabled; this brings it in line with the current selection and
    // visibility.
    refresh();
}

void BrowserSelectionActionBarWidget::refresh() {
    m_shown = browserSelectionBar(browserSelectionSnapshot(m_models));
    const BrowserSelectionBar& bar = m_shown;
    m_bar->setTitle(selectionText(bar.title));
    m_bar->setDetail(selectionText(bar.detail));
    showControl(m_open, bar.open);
    showControl(m_transcribe, bar.transcribe);
    showControl(m_merge, bar.merge);
    // The menu entry is an action with no holder, so it is filled by hand instead of through
    // showControl().
    m_mergeAsk->setText(selectionText(bar.mergeAsk.title));
    m_mergeAsk->setEnabled(bar.mergeAsk.enabled);
    m_mergeAsk->setToolTip(selectionText(bar.mergeAsk.help));
    m_mergeAsk->setObjectName(selectionText(bar.mergeAsk.identifier));
    showControl(m_cancel, bar.cancelPreparation);
    const bool preparing = bar.mergeSlot == BrowserSelectionBar::MergeSlot::preparation;
    // Merge button and preparation display share one slot, and exactly one is shown. The holder is
    // hidden, not just the button, as an empty holder would still take up spacing in the row.
    m_mergeHolder->setVisible(!preparing);
    m_preparation->setVisible(preparing);
    // The cast is valid because the constructor creates this object as an ActivitySpinner.
    static_cast<ActivitySpinner*>(m_spinner)->setSpinning(preparing);
    m_preparationText->setText(selectionText(bar.preparationMessage));
    showControl(m_trash, bar.trash);
    // The shortcut belongs to the scope widget, so a disabled or hidden merge button does not stop
    // it. It needs all three: bar visible, merge enabled, no preparation running.
    if (m_mergeShortcut) m_mergeShortcut->setEnabled(isVisible() && bar.merge.enabled && !preparing);
}

void BrowserSelectionActionBarWidget::perform(BrowserSelectionAction action, bool alt) {
    if (!m_calls) return;
    // The selection may have moved on since the last refresh.
    performBrowserSelectionAction(browserSelectionSnapshot(m_models), action, alt, *m_calls);
}

void BrowserSelectionActionBarWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The widget already counts as visible here, so this turns the shortcut back on after
    // hideEvent() turned it off, if merging is possible.
    refresh();
    // Show events can arrive again without a hide that unbound first; the binding is then kept and
    // no extra request is made.
    if (m_binder.isBound(m_enrichment)) return;
    const auto prioritise = [this] { if (m_calls) m_calls->prioritizeSelectedEnrichment(kSelectionEnrichmentLimit); };
    // Covers later changes of the selected items; the direct call after it covers the selection
    // that is there when the bar appears.
    m_binder.bind(m_enrichment, m_models.selection.observable(), {SelectionProperty::selectedItemIDs}, prioritise);
    prioritise();
}

void BrowserSelectionActionBarWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Disabled directly, as the scope widget may stay visible and would keep the shortcut alive.
    if (m_mergeShortcut) m_mergeShortcut->setEnabled(false);
    // While hidden, selection changes request no enrichment; the next show binds anew.
    m_binder.unbind(m_enrichment);
}

}  // namespace tovrin
