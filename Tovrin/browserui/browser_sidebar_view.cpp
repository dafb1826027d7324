/*
 * Builds the sidebar's widgets once and from then on only refills them from the state. The
 * constructor lays out every section's header and body, records them in m_sections, binds each
 * part to the properties it shows and ends with a first fill. After that, data runs one way: a
 * click or menu entry calls a state area, the changed property wakes the binder, and the matching
 * rebuild or refresh function reads the state again. Row contents and section visibility are
 * handled apart, so expanding or collapsing a section does not remake its rows. Handlers keep
 * copies of the location they act on, because the lists they came from may have changed by the
 * time of the click.
 */
#include "Tovrin/browserui/browser_sidebar_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browserui/folder_path_pop_up_host.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/files/folder_path_chain.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_sidebar_section.h"
#include "Tovrin/shell/shell_ui/app_pane_scaffold.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/context_menu.h"
#include "Tovrin/uikit/library_section_header.h"
#include "Tovrin/uikit/reorderable_column.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

using Section = LibrarySidebarSection;
using Item = LibrarySidebarMenuItem;

// Qt reads the bytes as UTF-8.
QString text(const std::string& value) { return QString::fromStdString(value); }

// Folder and watch names are shown here, so the format is fixed to plain text; QLabel would
// otherwise guess, and a name such as "<b>x</b>" would lose its tags. Mouse events pass through to
// the widget beneath, which lets a click on a row's title reach the button.
QLabel* plainLabel(const QString& value, QWidget* parent = nullptr) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A flat button taking the sidebar's width: a symbol, then a title over an
// optional secondary line, all of it answering clicks.
QToolButton* rowButton(const QString& title, const std::string& symbol, TovrinColorRole tint,
                       const QString& secondary = {}) {
    // The button's own text stays empty, as the labels in its layout do the drawing. Hence the
    // explicit accessible name, without which a screen reader would find no title.
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAccessibleName(title);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(8);
    auto* icon = new TovrinSymbolLabel(symbol, tint, QSize(16, 16));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(plainLabel(title));
    if (!secondary.isEmpty()) {
        QLabel* note = plainLabel(secondary);
        tovrinFont(note, TovrinTypographyRole::caption);
        tovrinForeground(note, TovrinColorRole::secondaryText);
        column->addWidget(note);
    }
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    // QToolButton works out its size hint from its own text and icon and ignores a layout placed
    // on it. With a Fixed vertical policy the row would be cut to that height, so the layout's
    // height is taken as the minimum. It is measured last, when a secondary line and its font are
    // already counted.
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

// The body must not have a layout yet, since a widget accepts only one. The body owns the returned
// column.
QVBoxLayout* columnOf(QWidget* body) {
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    return column;
}

// takeAt hands over the layout item but not its widget, so both are deleted; a spacer's null
// widget is harmless to delete. Widgets inside a nested layout would not be reached, so rows must
// be added as single widgets. Deletion is immediate, not deferred to the event loop.
void clear(QVBoxLayout* column) {
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Each call to the state that may load starts work the sidebar does not keep.
template <typename F>
auto ignoring(F call) {
    // The closure keeps its own copy of the call and takes no arguments, so it fits both a clicked
    // signal, whose checked flag is dropped, and a std::function<void()>.
    return [call] { (void)call(); };
}

}  // namespace

// The eight plain QObjects are children of the sidebar and serve only as keys for the bindings
// below. Order matters here: m_sections and the column pointers must be filled before refreshNow,
// which uses them all.
BrowserSidebarView::BrowserSidebarView(AppStateAreas& state, std::optional<TovrinColorRole> backgroundRole, QWidget* parent)
    : QWidget(parent), m_state(state), m_backgroundRole(backgroundRole), m_sectionsView(new QObject(this)),
      m_monitoredView(new QObject(this)), m_favoritesView(new QObject(this)), m_currentView(new QObject(this)),
      m_locationsView(new QObject(this)), m_watchesView(new QObject(this)), m_currentWatchView(new QObject(this)),
      m_watchSelectionView(new QObject(this)) {
    auto* heading = new QWidget;
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    QLabel* title = plainLabel(tr(LibrarySidebar::kHeaderTitle));
    tovrinFont(title, TovrinTypographyRole::sectionHeading);
    headingRow->addWidget(title);
    headingRow->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    setAutomationIdentifier(scroll, InteractionID::Location::libraryList);
    m_column = new QVBoxLayout(list);
    m_column->setContentsMargins(4, 0, 4, 8);
    m_column->setSpacing(0);
    // Qt wants the layout installed before the widget is handed over. Sections added to m_column
    // later still count, because the scroll area is set to resize its widget.
    scroll->setWidget(list);

    // The handlers look up the state area when they are called and hold nothing but the sidebar.
    // Most go through watches(), while a refresh starts an evaluation on the controller itself.
    MomentWatchSidebarActions actions;
    actions.onNew = [this] {
        // A fresh random id for each press gives every presentation of the builder an identity of
        // its own.
        m_state.watches().setMomentWatchBuilderPresentation(
            MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt});
    };
    actions.onOpen = [this](const Uuid& id) { m_state.watches().showMomentWatch(id); };
    actions.onEdit = [this](const Uuid& id) { m_state.watches().editMomentWatch(id); };
    actions.onDuplicate = [this](const Uuid& id) { m_state.watches().duplicateMomentWatch(id); };
    actions.onRename = [this](const Uuid& id) { m_state.watches().beginMomentWatchRename(id); };
    actions.onRefresh = [this](const Uuid& id) { m_state.services().momentWatches().startEvaluation(id); };
    actions.onDelete = [this](const Uuid& id) { m_state.watches().requestMomentWatchDeletion(id); };
    // Unsupported records are named by a string id, where the other watches have a Uuid.
    actions.onInspectUnsupported = [this](const std::string& id) {
        m_state.watches().inspectUnsupportedMomentWatch(id);
    };
    actions.onDeleteUnsupported = [this](const std::string& id) {
        m_state.watches().requestUnsupportedMomentWatchDeletion(id);
    };
    actions.onReorder = [this](const std::vector<Uuid>& ids) { (void)LibrarySidebar::reorderMomentWatches(m_state, ids); };
    actions.onExportBackup = [this] { m_state.watches().exportMomentWatchBackup(); };
    actions.onRestoreBackup = [this] { m_state.watches().restoreMomentWatchBackup(); };
    m_momentWatches = new MomentWatchSidebarSection(state.window().bindableIsMomentWatchesLibrarySectionExpanded(),
                                                    std::move(actions));
    m_column->addWidget(m_momentWatches);
    // This section brings its own header and body. Recording them here lets refreshSections treat
    // it like the four made by addSection.
    m_sections[Section::momentWatches] = {m_momentWatches->header(), m_momentWatches->body()};

    // Appends a header and its body to the column, so the order of the calls below is the order on
    // screen. The title passed here is the one for no open watch; refreshSections replaces it with
    // the right one before the constructor ends.
    const auto addSection = [&](Section section, Property<bool>& flag) -> QWidget* {
        auto* header = new LibrarySectionHeader(text(LibrarySidebar::title(section, false)),
                                                text(LibrarySidebar::identifierName(section)), flag);
        m_column->addWidget(header);
        auto* body = section == Section::favorites ? new ReorderableColumn : new QWidget;
        m_column->addWidget(body);
        m_sections[section] = {header, body};
        return body;
    };
    m_monitored = columnOf(addSection(Section::monitored, state.window().bindableIsMonitoredLibrarySectionExpanded()));
    // The cast holds only because addSection makes a ReorderableColumn for exactly this section;
    // change the two together. Its rows go in through addRow, so it gets no layout from columnOf.
    m_favorites = static_cast<ReorderableColumn*>(
        addSection(Section::favorites, state.window().bindableIsFavoritesLibrarySectionExpanded()));
    m_current = columnOf(addSection(Section::current, state.window().bindableIsCurrentLibrarySectionExpanded()));
    m_locations = columnOf(addSection(Section::locations, state.window().bindableIsLocationsLibrarySectionExpanded()));
    // Takes up the spare height, so that short sections stay packed at the top.
    m_column->addStretch(1);

    LibrarySectionHeader* favoritesHeader = m_sections[Section::favorites].header;
    attachContextMenu(favoritesHeader, [this] { return favoritesHeaderMenu(this); });
    connect(m_favorites, &ReorderableColumn::moved, this, [this](int from, int destination) {
        // Row numbers can serve as indexes into the favourites because rebuildFavorites adds one
        // row for each favourite, the unavailable ones included. Leaving one out would make a drag
        // move the wrong favourite.
        m_state.locationsPlaces().moveFavorites({std::size_t(from)}, std::size_t(destination));
    });
    // Where each favourite lies, for pointers driven from outside.
    m_favorites->publishRowGeometry(QStringLiteral("library.favorites.geometry"));

    auto* scaffold = new AppPaneScaffold(heading, scroll);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    using Places = LocationsProperty;
    using Sections = WindowProperty;
    // The directory and volume lists are watched because they decide which sections are present,
    // the destination because titles depend on whether a Moment Watch is open, and the five flags
    // because they show or hide the bodies.
    m_binder.bind(m_sectionsView,
                  {{state.locations(),
                    {Places::monitoredDirectories, Places::mountedLocations, Places::libraryDestination}},
                   {state.window(),
                    {Sections::isFavoritesLibrarySectionExpanded, Sections::isMonitoredLibrarySectionExpanded,
                     Sections::isMomentWatchesLibrarySectionExpanded, Sections::isLocationsLibrarySectionExpanded,
                     Sections::isCurrentLibrarySectionExpanded}}},
                  [this] { refreshSections(); });
    m_binder.bind(m_monitoredView, state.locations(), {Places::monitoredDirectories}, [this] { rebuildMonitored(); });
    // When only the folder or the destination changes, the rows come out equal and
    // rebuildFavorites returns early.
    m_binder.bind(
        m_favoritesView, state.locations(),
        {Places::favorites, Places::unavailableFavoritePaths, Places::currentFolder, Places::libraryDestination},
        [this] { rebuildFavorites(); });
    // The two browser properties are watched for the item counts in the folder summary.
    m_binder.bind(m_currentView,
                  {{state.locations(), {Places::currentFolder, Places::libraryDestination}},
                   {state.browser(), {BrowserProperty::folderSnapshot, BrowserProperty::browserItemsRevision}}},
                  [this] { rebuildCurrent(); });
    m_binder.bind(m_locationsView, state.locations(), {Places::mountedLocations}, [this] { rebuildLocations(); });
    using W = MomentWatchControllerProperty;
    m_binder.bind(m_watchesView, state.services().momentWatches(), {W::orderedIDs, W::states, W::unsupportedRecords},
                  [this] { refreshMomentWatches(); });
    // The current Moment Watch's name and count come from the controller too,
    // and the open watch from the destination. Refreshed on the next turn like
    // the rest: a row's click may be what changed them.
    m_binder.bind(m_currentWatchView, state.services().momentWatches(), {W::states}, [this] {
        // While a folder is open, the Current section shows nothing from the watches, so their
        // changes need not remake it.
        if (m_state.locationsDestination().isMomentWatchDestination()) rebuildCurrent();
    });
    // The highlighted watch depends on the destination, which belongs to the locations and not to
    // the controller; hence a second binding to the same refresh.
    m_binder.bind(m_watchSelectionView, state.locations(), {Places::libraryDestination},
                  [this] { refreshMomentWatches(); });
    // Filled directly, so the rows exist as soon as the constructor returns.
    refreshNow();
}

BrowserSidebarView::~BrowserSidebarView() = default;

// Favourites still skip their rebuild when nothing about them changed. The monitored, current and
// location rows are deleted and remade at once, so do not call this from one of those rows' own
// signals.
void BrowserSidebarView::refreshNow() {
    rebuildMonitored();
    rebuildFavorites();
    rebuildCurrent();
    rebuildLocations();
    refreshMomentWatches();
    refreshSections();
}

// at() throws for a section that was never registered, so a new section needs its entry made in
// the constructor.
LibrarySectionHeader* BrowserSidebarView::header(Section section) const { return m_sections.at(section).header; }
QWidget* BrowserSidebarView::body(Section section) const { return m_sections.at(section).body; }

void BrowserSidebarView::setBackgroundColorRole(std::optional<TovrinColorRole> role) {
    // Two empty roles compare equal too, so setting nullopt twice causes no repaint.
    if (m_backgroundRole == role) return;
    m_backgroundRole = role;
    update();
}

// Without a role nothing is painted, which leaves the background to whatever lies behind. The
// colour is looked up at each paint from the design in force for this widget.
void BrowserSidebarView::paintEvent(QPaintEvent*) {
    if (!m_backgroundRole) return;
    QPainter painter(this);
    painter.fillRect(rect(), appKitColor(*m_backgroundRole, tovrinDesign(this)));
}

void BrowserSidebarView::refreshSections() {
    const std::vector<Section> present = LibrarySidebar::presentSections(m_state);
    // Goes over all sections and not just the present ones, since those that dropped out have to
    // be hidden.
    for (Section section : LibrarySidebar::allSections()) {
        const bool shown = std::find(present.begin(), present.end(), section) != present.end();
        const SectionParts& parts = m_sections.at(section);
        parts.header->setTitle(
            text(LibrarySidebar::title(section, m_state.locationsDestination().isMomentWatchDestination())));
        parts.header->setVisible(shown);
        // The stored flag is only read. A section whose flag is true but which is absent has its
        // body hidden, and shows expanded again once it returns.
        parts.body->setVisible(shown && LibrarySidebar::isExpanded(m_state, section));
    }
}

// Turns the presentation's items into a menu owned by parent. The folder serves the file manager
// and remove entries, and open serves only an open entry; a list holding such an entry needs a
// non-empty open, because calling an empty std::function throws.
QMenu* BrowserSidebarView::menuOf(const std::vector<Item>& items, const std::filesystem::path& folder,
                                  QWidget* parent, std::function<void()> open) {
    auto* menu = new QMenu(parent);
    for (const Item& item : items) {
        if (item.action == Item::Action::separator) {
            menu->addSeparator();
            continue;
        }
        QString title = text(item.title);
        // Qt takes a single ampersand as the mark of a shortcut letter. "R&D" becomes "R&&D" and
        // is drawn as "R&D" again.
        title.replace('&', QStringLiteral("&&"));
        QAction* action = menu->addAction(title);
        action->setEnabled(item.enabled);
        switch (item.action) {
        case Item::Action::open: connect(action, &QAction::triggered, this, [open] { open(); }); break;
        case Item::Action::openInFileManager:
            connect(action, &QAction::triggered, this, [this, folder] {
                m_state.desktop().openFolderInFileManager(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
            });
            break;
        case Item::Action::manageIntelligence:
            connect(action, &QAction::triggered, this, [this] {
                // The panel is chosen before the request count rises, so whoever reacts to the
                // count finds it already set. A count, unlike a flag, also changes when the
                // settings are asked for twice.
                m_state.window().setSelectedSettingsPanel(SettingsPanel::transcription);
                m_state.window().incrementSettingsPresentationRequest();
            });
            break;
        case Item::Action::addFavorite:
            // Adds the folder that is current when the entry is clicked; the folder argument plays
            // no part here.
            connect(action, &QAction::triggered, this,
                    [this] { m_state.locationsPlaces().addFavorite(m_state.locationsDestination().currentFolder()); });
            break;
        case Item::Action::removeFavorite:
            connect(action, &QAction::triggered, this,
                    [this, folder] { m_state.locationsPlaces().removeFavorite(folder); });
            break;
        // An isFavorite entry states a fact and has nothing connected, so choosing it does
        // nothing. Separators were dealt with above and are named only to complete the switch.
        case Item::Action::isFavorite:
        case Item::Action::separator: break;
        }
    }
    return menu;
}

QMenu* BrowserSidebarView::favoritesHeaderMenu(QWidget* parent) {
    return menuOf(LibrarySidebar::favoritesHeaderMenu(m_state), {}, parent, {});
}

QMenu* BrowserSidebarView::favoriteMenu(const FavoriteLocation& favorite, QWidget* parent) {
    return menuOf(LibrarySidebar::favoriteMenu(m_state, favorite), favorite.url, parent, {});
}

// The only menu here that is given an open call, and it does the same as a click on the row.
QMenu* BrowserSidebarView::monitoredMenu(const MonitoredDirectoryLocation& location, QWidget* parent) {
    return menuOf(LibrarySidebar::monitoredMenu(location), location.url, parent, ignoring([this, location] {
                      return m_state.locationsNavigation().openMonitoredDirectory(location);
                  }));
}

void BrowserSidebarView::rebuildMonitored() {
    clear(m_monitored);
    for (const MonitoredDirectoryLocation& location : m_state.locationsPlaces().monitoredDirectories()) {
        const LibrarySidebarMonitoredRow shown = LibrarySidebar::monitoredRow(location);
        // An unavailable folder keeps its button and its click; only the tint changes and a second
        // line says so.
        QToolButton* row = rowButton(text(shown.name), shown.symbol,
                                     shown.available ? TovrinColorRole::accent : TovrinColorRole::secondaryText,
                                     shown.available ? QString() : tr(LibrarySidebar::kNotAvailableText));
        row->setToolTip(text(shown.help));
        // Replaces the bare title that rowButton set as the accessible name.
        row->setAccessibleName(text(shown.accessibilityLabel));
        setAutomationIdentifier(row, text(shown.identifier));
        connect(row, &QToolButton::clicked, this,
                ignoring([this, location] { return m_state.locationsNavigation().openMonitoredDirectory(location); }));
        attachContextMenu(row, [this, location] { return monitoredMenu(location, this); });
        m_monitored->addWidget(row);
    }
}

// Works out what the rows would show and compares it with what they were built from. On the first
// call m_builtFavorites is empty, which differs even from an empty list, so the build goes ahead.
void BrowserSidebarView::rebuildFavorites() {
    std::vector<std::pair<FavoriteLocation, LibrarySidebarFavoriteRow>> rows;
    for (const FavoriteLocation& favorite : m_state.locationsPlaces().favorites())
        rows.emplace_back(favorite,
                          LibrarySidebar::favoriteRow(favorite, m_state.locationsPlaces().unavailableFavoritePaths()));
    if (m_builtFavorites == rows) return;
    m_builtFavorites = rows;
    m_favorites->clearRows();
    // m_rows holds bare pointers to views in the column and must be emptied along with it.
    m_rows.clear();
    for (const auto& built : rows) {
        const FavoriteLocation& favorite = built.first;
        const LibrarySidebarFavoriteRow& shown = built.second;
        const std::string symbol = favorite.iconName.empty() ? "folder" : favorite.iconName;
        QWidget* row = nullptr;
        if (shown.available) {
            auto* drop = new LibraryDirectoryDropView;
            QToolButton* button = rowButton(text(favorite.name), symbol, TovrinColorRole::accent);
            // The drop view is the connection's context, so the connection ends with the row. The
            // captured sidebar outlives its rows.
            connect(button, &QToolButton::clicked, drop,
                    ignoring([this, favorite] { return m_state.locationsNavigation().openFavorite(favorite); }));
            drop->setContent(button);
            drop->setDestination(favorite.url);
            drop->setFileActions(&m_state.fileActions());
            drop->setAccessibility(text(shown.identifier), text(shown.accessibilityLabel));
            // Only available favourites enter m_rows, so its indexes are not those of the
            // favourites. With A, an unavailable B, and C, it holds A and C, and index 1 is C.
            m_rows.push_back(drop);
            row = drop;
        } else {
            // An unavailable favourite is no button and takes no drops, but it still gets its
            // tooltip, its context menu and its place in the order.
            auto* unavailable = new QWidget;
            auto* line = new QHBoxLayout(unavailable);
            line->setContentsMargins(8, 3, 8, 3);
            line->setSpacing(8);
            line->addWidget(new TovrinSymbolLabel(symbol, TovrinColorRole::tertiaryText, QSize(16, 16)), 0,
                            Qt::AlignVCenter);
            auto* column = new QVBoxLayout;
            column->setSpacing(1);
            QLabel* name = plainLabel(text(favorite.name));
            tovrinForeground(name, TovrinColorRole::secondaryText);
            QLabel* note = plainLabel(tr(LibrarySidebar::kNotAvailableText));
            tovrinFont(note, TovrinTypographyRole::caption);
            tovrinForeground(note, TovrinColorRole::secondaryText);
            column->addWidget(name);
            column->addWidget(note);
            line->addLayout(column, 1);
            unavailable->setToolTip(text(shown.help));
            unavailable->setAccessibleName(text(shown.accessibilityLabel));
            setAutomationIdentifier(unavailable, text(shown.identifier));
            row = unavailable;
        }
        // Although favorite is a reference into the local rows, the capture copies the object
        // itself, so the menu can be built after this function has returned.
        attachContextMenu(row, [this, favorite] { return favoriteMenu(favorite, this); });
        m_favorites->addRow(row);
    }
}

void BrowserSidebarView::rebuildCurrent() {
    clear(m_current);
    // clear has just deleted both widgets. With a Moment Watch open they stay null, so
    // folderPath() may return null, and a pointer taken from it does not survive the next rebuild.
    m_folderPath = nullptr;
    m_folderSummary = nullptr;
    const std::filesystem::path folder = m_state.locationsDestination().currentFolder();
    const QString folderName = text(FolderPathChain::displayName(folder));
    // The live state is read only while the labels are made, and no handler keeps the pointer.
    if (const MomentWatchLiveState* live = m_state.watches().currentMomentWatchState()) {
        auto* watch = new QWidget;
        auto* line = new QHBoxLayout(watch);
        line->setContentsMargins(8, 3, 8, 3);
        line->setSpacing(8);
        line->addWidget(new TovrinSymbolLabel("sparkles.rectangle.stack", TovrinColorRole::accent, QSize(16, 16)), 0,
                        Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        QLabel* name = plainLabel(text(live->definition.name()));
        tovrinFont(name, TovrinTypographyRole::body, QFont::Medium);
        QLabel* count = plainLabel(text(LibrarySidebar::momentCountText(live->summary)));
        tovrinFont(count, TovrinTypographyRole::metadata);
        tovrinForeground(count, TovrinColorRole::secondaryText);
        column->addWidget(name);
        column->addWidget(count);
        line->addLayout(column, 1);
        m_current->addWidget(watch);

        auto* back = new QToolButton;
        // replace changes the string in place, so a copy is altered and the tool button gets its
        // ampersands doubled as in the menus.
        back->setText(QString(folderName).replace('&', QStringLiteral("&&")));
        back->setIcon(symbolIcon("arrow.uturn.left", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
        back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back->setAutoRaise(true);
        back->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tovrinFont(back, TovrinTypographyRole::metadata);
        back->setToolTip(text(LibrarySidebar::returnToFolderHelp(folder)));
        setAutomationIdentifier(back, "library.current.return");
        connect(back, &QToolButton::clicked, this, [this] { m_state.watches().showCurrentFolderDestination(); });
        m_current->addWidget(back);
        return;
    }
    auto* drop = new LibraryDirectoryDropView;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    // Opening a folder changes the state that this very pop-up is built from. The binding remakes
    // it on the next turn, so it is not deleted inside its own callback.
    m_folderPath = new FolderPathPopUpHost(tr(LibrarySidebar::kCurrentFolderLabel), [this](const std::filesystem::path& chosen) {
        (void)m_state.browser().openFolder(chosen);
    });
    m_folderPath->setToolTip(tr(LibrarySidebar::kFolderPathHelp));
    setAutomationIdentifier(m_folderPath, InteractionID::Location::folderPathPopUp);
    m_folderPath->setFolder(folder);
    m_folderSummary = plainLabel({});
    // Undoes the click-through set by plainLabel, as no row button lies beneath this label.
    m_folderSummary->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    tovrinFont(m_folderSummary, TovrinTypographyRole::metadata);
    tovrinForeground(m_folderSummary, TovrinColorRole::secondaryText);
    setAutomationIdentifier(m_folderSummary, InteractionID::Location::folderSummary);
    // The whole folder's count goes first and the filtered count second: with 40 items of which 12
    // pass the filter, the text is made from 40 and 12.
    m_folderSummary->setText(text(LibrarySidebar::folderSummaryText(
        m_state.browserListing().folderSnapshot().items.size(), m_state.browserListing().filteredItems().size())));
    column->addWidget(m_folderPath);
    column->addWidget(m_folderSummary);
    drop->setContent(content);
    drop->setDestination(folder);
    drop->setFileActions(&m_state.fileActions());
    // The identifier is made from the last part of the path, while the accessible name is the
    // display name; the two can differ.
    drop->setAccessibility(text(InteractionID::Location::directoryDropTarget(folder.filename().string())), folderName);
    m_current->addWidget(drop);
}

void BrowserSidebarView::rebuildLocations() {
    clear(m_locations);
    for (const MountedLocation& location : m_state.locationsPlaces().mountedLocations()) {
        auto* drop = new LibraryDirectoryDropView;
        QToolButton* button = rowButton(text(location.name), location.isRemovable ? "externaldrive" : "internaldrive",
                                        TovrinColorRole::accent);
        // The click needs only the path, so that alone is copied into the handler. Volumes are
        // opened through the listing's loadFolder, not through the navigation calls that the
        // monitored and favourite rows use.
        const std::filesystem::path url = location.url;
        connect(button, &QToolButton::clicked, drop,
                ignoring([this, url] { return m_state.browserListing().loadFolder(url, {}, {}); }));
        drop->setContent(button);
        drop->setDestination(url);
        drop->setFileActions(&m_state.fileActions());
        drop->setAccessibility(text(InteractionID::Location::directoryDropTarget(location.name)), text(location.name));
        m_locations->addWidget(drop);
    }
}

// Hands the section a new set of values and leaves the updating of its rows to it, unlike the
// sections above, which are rebuilt here. Both the controller's binding and the destination's end
// up in this function.
void BrowserSidebarView::refreshMomentWatches() {
    const MomentWatchController& watches = m_state.services().momentWatches();
    // Null when no Moment Watch is open, which becomes an empty optional below. Otherwise the id
    // is copied, so no pointer into the state is passed on.
    const Uuid* shown = m_state.locationsDestination().libraryDestination().momentWatchID();
    m_momentWatches->update({watches.orderedIDs(), watches.states(), watches.unsupportedRecords(),
                             shown ? std::optional<Uuid>(*shown) : std::nullopt});
}

}  // namespace tovrin
