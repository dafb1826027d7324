#include "Tovrin/browserui/browser_sidebar_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// A flat row button that takes the sidebar's width.
QToolButton* rowButton(const QString& title, const char* symbol, bool available, const QColor& tint) {
    auto* button = new QToolButton;
    button->setText(title);
    button->setIcon(symbolIcon(symbol, tint));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setEnabled(available);
    button->setToolTip(title);
    return button;
}

}  // namespace

BrowserSidebarView::BrowserSidebarView(AppState& state, std::optional<TovrinColorRole> backgroundRole, QWidget* parent)
    : QWidget(parent), m_state(state), m_backgroundRole(backgroundRole) {
    setAutomationIdentifier(this, InteractionID::Location::libraryList);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_list);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(2);
    scroll->setWidget(m_list);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    rebuild();
    m_binder.bind(this, state,
                  {AppStateProperty::favorites, AppStateProperty::unavailableFavoritePaths,
                   AppStateProperty::monitoredDirectories},
                  [this] { rebuild(); });
}

BrowserSidebarView::~BrowserSidebarView() = default;

void BrowserSidebarView::setBackgroundColorRole(std::optional<TovrinColorRole> role) {
    if (m_backgroundRole == role) return;
    m_backgroundRole = role;
    update();
}

void BrowserSidebarView::paintEvent(QPaintEvent*) {
    if (!m_backgroundRole) return;
    QPainter painter(this);
    painter.fillRect(rect(), appKitColor(*m_backgroundRole, tovrinDesign(this)));
}

QWidget* BrowserSidebarView::sectionHeader(const char* title) {
    auto* label = new QLabel(tr(title));
    tovrinFont(label, TovrinTypographyRole::sectionHeading);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    label->setContentsMargins(6, 10, 0, 2);
    setAutomationIdentifier(label, QString::fromStdString(InteractionID::Location::librarySection(title)));
    return label;
}

void BrowserSidebarView::rebuild() {
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    auto addRow = [this](const std::filesystem::path& folder, const QString& title, const char* symbol,
                         bool available, const std::string& identifier, std::function<void()> open) {
        auto* drop = new LibraryDirectoryDropView;
        auto* button = rowButton(title, symbol, available, appKitColor(TovrinColorRole::accent, tovrinDesign(this)));
        QObject::connect(button, &QToolButton::clicked, drop, std::move(open));
        drop->setContent(button);
        drop->setDestination(folder);
        drop->setAppState(&m_state);
        drop->setAccessibility(QString::fromStdString(identifier), title);
        m_column->addWidget(drop);
        m_rows.push_back(drop);
    };

    m_column->addWidget(sectionHeader("Favorites"));
    for (const FavoriteLocation& favorite : m_state.favorites()) {
        const bool available = !m_state.unavailableFavoritePaths().contains(favorite.url.string());
        const std::string key = favorite.name;
        addRow(favorite.url, text(favorite.name), favorite.iconName.empty() ? "folder" : favorite.iconName.c_str(),
               available,
               available ? InteractionID::Location::directoryDropTarget(key) : InteractionID::Location::unavailableFavorite(key),
               [this, favorite] { m_state.openFavorite(favorite); });
    }
    if (!m_state.monitoredDirectories().empty()) {
        m_column->addWidget(sectionHeader("Monitored"));
        for (const MonitoredDirectoryLocation& location : m_state.monitoredDirectories()) {
            const QString title = text(FolderPathChain::componentName(location.url));
            addRow(location.url, title, "folder", location.availability == LibraryDirectoryAvailability::available,
                   InteractionID::Location::monitoredDirectory(location.url.filename().string()),
                   [this, location] { m_state.openMonitoredDirectory(location); });
        }
    }
    m_column->addStretch(1);
}

}  // namespace tovrin
