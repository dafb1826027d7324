/*
 * Builds a tabbed window whose pages start empty and get their panel on their first Show event.
 * One index leads from tab to page to panel, because the tabs, m_pages and m_panels all follow the
 * order of kPanels. Choosing a tab writes its panel to the window state, and a change of that
 * state selects the tab; m_selecting keeps the second path from feeding the first. The accessors
 * only look panels up, so they give null until the tab has been shown.
 */
#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui/background_intelligence_settings_panel.h"
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/settings/settings_ui/support_settings_panel.h"
#include "Tovrin/settings/settings_ui/transcription_settings_panel.h"
#include "Tovrin/shell/shell_ui/update_settings_section.h"
#include "Tovrin/uikit/automation.h"

#include <QEvent>
#include <QFrame>
#include <QMetaObject>
#include <QResizeEvent>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tovrin {

namespace {

constexpr auto kPanels = allCases<SettingsPanel>();

std::size_t indexOf(SettingsPanel panel) {
    for (std::size_t i = 0; i < kPanels.size(); ++i)
        if (kPanels[i] == panel) return i;
    // A value that is not in kPanels falls back to the first tab, so the result can be used as an
    // index without a check.
    return 0;
}

// The Output tab's page until its panel is given.
QWidget* outputPlaceholder() {
    // Made without a parent: the page's layout takes it over when buildPanel adds it.
    auto* page = new QWidget;
    setAutomationIdentifier(page, SettingsDashboardView::kOutputPlaceholderIdentifier);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(settingsTextLabel(QString::fromStdString(title(SettingsPanel::output)),
                                        TovrinTypographyRole::windowTitle));
    column->addStretch(1);
    return page;
}

}  // namespace

// The state is kept by reference and has to outlive the view; the arguments and the builder are
// kept as members because panels are made long after this returns.
SettingsDashboardView::SettingsDashboardView(AppStateAreas& state, const QStringList& arguments, PanelBuilder outputPanel,
                                             QWidget* parent)
    : QWidget(parent), m_state(state), m_arguments(arguments), m_outputPanel(std::move(outputPanel)) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    tovrinBackground(this, TovrinColorRole::window);

    m_tabs = new QTabWidget;
    setAutomationIdentifier(m_tabs, kIdentifier);
    m_tabs->setDocumentMode(true);
    for (std::size_t i = 0; i < kPanels.size(); ++i) {
        auto* page = new QWidget;
        setAutomationIdentifier(page, QStringLiteral("settings.dashboard.") + QString::fromStdString(rawValue(kPanels[i])));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        // Installed before the page joins the tab widget, so its first Show cannot be missed.
        page->installEventFilter(this);
        m_pages[i] = page;
        // "&" is a mnemonic marker in a tab's label: "&&" shows one.
        QString label = QString::fromStdString(title(kPanels[i]));
        // A title such as "Search & Index" is stored as "Search && Index"; tabTitle turns it back.
        m_tabs->addTab(page, symbolIcon(symbol(kPanels[i]), QColor()), label.replace('&', QStringLiteral("&&")));
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretch 1 here against 0 for the footer gives the tabs all the extra height.
    column->addWidget(m_tabs, 1);
    // The update controls belong to no panel: a strip under all of them.
    if (state.services().updates()) {
        auto* footer = new QWidget;
        setAutomationIdentifier(footer, kFooterIdentifier);
        auto* strip = new QVBoxLayout(footer);
        strip->setContentsMargins(20, 0, 20, 10);
        strip->setSpacing(8);
        auto* rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Plain);
        tovrinForeground(rule, TovrinColorRole::separator);
        strip->addWidget(rule);
        m_updates = new UpdateSettingsSection(state.services().updates());
        strip->addWidget(m_updates);
        column->addWidget(footer, 0);
    }

    // Selected before currentChanged is connected, so the starting tab is not written back to the
    // state. The handler does not run for it either, which is why the title is set by hand on the
    // next line.
    m_tabs->setCurrentIndex(static_cast<int>(indexOf(state.window().selectedSettingsPanel())));
    setWindowTitle(QString::fromStdString(title(shownPanel())));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // QTabWidget reports -1 when it has no current tab, and that would index outside kPanels.
        if (index < 0) return;
        const SettingsPanel panel = kPanels[static_cast<std::size_t>(index)];
        setWindowTitle(QString::fromStdString(title(panel)));
        // While showSelectedPanel moves the tab the state already holds this panel, so only the
        // title has to follow.
        if (!m_selecting) m_state.window().setSelectedSettingsPanel(panel);
    });
    connect(&state.window(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == WindowProperty::selectedSettingsPanel) showSelectedPanel();
    });

    // The library window's menu is not this window's: Close Window is its own.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    // Limits the keys to the window this view is in. That window may be the view itself or one
    // that contains it, so the handler closes window() and not this.
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, [this] { window()->close(); });
}

SettingsDashboardView::~SettingsDashboardView() = default;

SettingsPanel SettingsDashboardView::shownPanel() const {
    const int index = m_tabs->currentIndex();
    // Without a current tab the answer is transcription, so callers get a valid panel in that case
    // too.
    return index < 0 ? SettingsPanel::transcription : kPanels[static_cast<std::size_t>(index)];
}

// An index without a tab gives an empty string, as tabText does.
QString SettingsDashboardView::tabTitle(int index) const { return m_tabs->tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&")); }

// The entries are QPointers: a panel deleted elsewhere reads as null here and does not dangle.
QWidget* SettingsDashboardView::panel(SettingsPanel panel) const { return m_panels[indexOf(panel)]; }

// Asking for a model does not build its panel; each branch checks its accessor for null before
// going on to the model.
QObject* SettingsDashboardView::panelModel(SettingsPanel shown) const {
    switch (shown) {
    case SettingsPanel::transcription:
        return transcriptionPanel() ? transcriptionPanel()->model() : nullptr;
    case SettingsPanel::searchIndex:
        return searchIndexPanel() ? searchIndexPanel()->model() : nullptr;
    // The widget comes from the caller's builder or is the placeholder, so no model type is known
    // here.
    case SettingsPanel::output: return nullptr;
    case SettingsPanel::background:
        return backgroundIntelligencePanel() ? &backgroundIntelligencePanel()->model() : nullptr;
    case SettingsPanel::support: return supportPanel() ? &supportPanel()->model() : nullptr;
    }
    // Reached only by a value outside the listed cases. The switch has no default, so a compiler
    // can warn when a case is added and not handled.
    return nullptr;
}

// qobject_cast of a null pointer gives null, so these typed accessors need no check for a panel
// that has not been built.
BackgroundIntelligenceSettingsPanel* SettingsDashboardView::backgroundIntelligencePanel() const {
    return qobject_cast<BackgroundIntelligenceSettingsPanel*>(panel(SettingsPanel::background));
}
TranscriptionSettingsPanel* SettingsDashboardView::transcriptionPanel() const {
    return qobject_cast<TranscriptionSettingsPanel*>(panel(SettingsPanel::transcription));
}
SupportSettingsPanel* SettingsDashboardView::supportPanel() const {
    return qobject_cast<SupportSettingsPanel*>(panel(SettingsPanel::support));
}
SearchIndexSettingsPanel* SettingsDashboardView::searchIndexPanel() const {
    return qobject_cast<SearchIndexSettingsPanel*>(panel(SettingsPanel::searchIndex));
}

void SettingsDashboardView::showSelectedPanel() {
    // The state's choice selects the tab without writing it back.
    m_selecting = true;
    // currentChanged is emitted inside this call, so its handler still sees the flag set. After a
    // click on a tab, the state's change leads here with that tab already current; no signal
    // follows and the round ends.
    m_tabs->setCurrentIndex(static_cast<int>(indexOf(m_state.window().selectedSettingsPanel())));
    m_selecting = false;
}

// The null check makes a page's later shows do nothing, while a panel that has been deleted would
// be made anew. The event is passed on, so the page still handles its own Show.
bool SettingsDashboardView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        for (std::size_t i = 0; i < m_pages.size(); ++i)
            if (watched == m_pages[i] && !m_panels[i]) buildPanel(i);
    return QWidget::eventFilter(watched, event);
}

void SettingsDashboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // As a child its size belongs to the parent's layout, so only a top-level view corrects
    // itself. expandedTo takes the larger value for each side: 600 x 700 becomes 720 x 700. The
    // resize is queued to run after this event and not inside it.
    if (!isWindow() || (width() >= minimumWidth() && height() >= minimumHeight())) return;
    // Window managers keep to the minimum size hint; without one the X server takes any size.
    QMetaObject::invokeMethod(
        this, [this] { resize(size().expandedTo(minimumSize())); }, Qt::QueuedConnection);
}

// Runs while m_panels[index] is null; storing the widget there is what stops the next Show from
// building a second one.
void SettingsDashboardView::buildPanel(std::size_t index) {
    QWidget* made = nullptr;
    switch (kPanels[index]) {
    case SettingsPanel::transcription: made = new TranscriptionSettingsPanel(m_state); break;
    case SettingsPanel::searchIndex: made = new SearchIndexSettingsPanel(m_state); break;
    // An empty std::function tests false and gives the placeholder. A builder that is set has to
    // return a widget, since show() is called on the result.
    case SettingsPanel::output: made = m_outputPanel ? m_outputPanel(m_state) : outputPlaceholder(); break;
    case SettingsPanel::background:
        made = new BackgroundIntelligenceSettingsPanel(BackgroundIntelligenceSettingsModel::make(m_arguments));
        break;
    case SettingsPanel::support:
        made = new SupportSettingsPanel(m_state.services().defaults(), m_state.services().diagnosticJournal(),
                                        m_state.services().backgroundActivities());
        break;
    }
    m_panels[index] = made;
    // Adding it to the layout makes the page its parent, so the panel is deleted with the page.
    m_pages[index]->layout()->addWidget(made);
    // The page is already on screen: the panel shows now, and its appearance work with it.
    made->show();
}

}  // namespace tovrin
