/*
 * Builds the library window's toolbar and keeps its two toggles in step with the window state. A
 * click only asks the window model to toggle a pane; the titles change when the model's visibility
 * properties do, through the binder, so a change made elsewhere shows up here too. Immersive mode
 * works on the toolbar's actions, not on the bar itself.
 */
#include "Tovrin/mainwindow/app_window_toolbar.h"

#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/jobsui/background_activity_button.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAction>
#include <QToolButton>

namespace tovrin {

namespace {

// The icon is tinted with the text colour the design gives at this moment; nothing here tints it
// again later.
QToolButton* paneToggle(const char* symbol, const char* identifier, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, appKitColor(TovrinColorRole::primaryText, tovrinDesign(parent))));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    setAutomationIdentifier(button, identifier);
    return button;
}

}  // namespace

AppWindowToolbar::AppWindowToolbar(BackgroundActivityModels models, QWidget* parent)
    : QToolBar(tr("Library"), parent), m_window(models.window),
      m_libraryToggle(paneToggle("sidebar.left", InteractionID::Pane::libraryToggle, this)),
      m_inspectorToggle(paneToggle("sidebar.right", InteractionID::Pane::inspectorToggle, this)),
      m_jobs(new BackgroundActivityButton(models, this)) {
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The actions carry the items' identifiers, as the toolbar log names them.
    addWidget(m_libraryToggle)->setObjectName(InteractionID::Pane::libraryToggle);
    // The expanding spacer takes the free width and so pushes the Jobs button and the inspector
    // toggle to the trailing edge.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer)->setObjectName(QStringLiteral("flexibleSpace"));
    addWidget(m_jobs)->setObjectName(InteractionID::Jobs::button);
    addWidget(m_inspectorToggle)->setObjectName(InteractionID::Pane::inspectorToggle);
    connect(m_libraryToggle, &QToolButton::clicked, this, [this] { m_window.toggleSidebar(); });
    connect(m_inspectorToggle, &QToolButton::clicked, this, [this] { m_window.toggleInspector(); });
    // Gives the toggles their first titles, before any property has changed.
    refreshTitles();
    m_binder.bind(this, m_window, {WindowProperty::sidebarVisibility, WindowProperty::inspectorVisibility},
                  [this] { refreshTitles(); });
}

AppWindowToolbar::~AppWindowToolbar() = default;

void AppWindowToolbar::setImmersive(bool immersive) {
    if (m_immersive == immersive) return;
    m_immersive = immersive;
    // The bar's own visibility is the play-mode chrome's, which puts it back as it was.
    for (QAction* action : actions()) action->setVisible(!immersive);
}

// Counts actions, so the spacer is included: the bar as built gives 4 when shown, and 0 when it is
// hidden or immersive.
int AppWindowToolbar::visibleItemCount() const {
    if (isHidden()) return 0;
    int count = 0;
    for (QAction* action : actions()) count += action->isVisible() ? 1 : 0;
    return count;
}

// Each title names the opposite of the current state, so a shown sidebar gives "Hide Library".
void AppWindowToolbar::refreshTitles() {
    const QString library =
        m_window.sidebarVisibility() == SidebarVisibility::shown ? tr("Hide Library") : tr("Show Library");
    const QString inspector = m_window.inspectorVisibility() == InspectorVisibility::shown
                                  ? tr("Hide Inspector")
                                  : tr("Show Inspector");
    for (auto [button, title] : {std::pair{m_libraryToggle, library}, std::pair{m_inspectorToggle, inspector}}) {
        // The buttons draw only their icon, so the text is not seen on the bar; the tooltip and
        // accessible name carry it to the user.
        button->setText(title);
        button->setToolTip(title);
        button->setAccessibleName(title);
    }
}

}  // namespace tovrin
