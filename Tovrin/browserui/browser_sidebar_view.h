#pragma once
// The library sidebar: under the "Library" header one scrolling list
// ("library.list") of five sections, each with a collapsible header whose
// flag the state keeps and stores: Moment Watches, Monitored (only with
// monitored folders), Favorites, Current (the folder with its path pop-up
// and summary, or the open Moment Watch) and Locations (only with mounted
// volumes). Rows call the state's operations; favourites, the current
// folder and locations are drop targets for files (LibraryDirectoryDropView),
// and favourites can be dragged into a new order.
//
//   auto* sidebar = new BrowserSidebarView(state, TovrinColorRole::content);
//   sidebar->setBackgroundColorRole(std::nullopt);   // floating: the drawer paints
//
// It keeps nothing of its own but the widgets that show the state. Main
// thread only.

#include "Tovrin/appstate/library_sidebar_presentation.h"
#include "Tovrin/design/color_role.h"
#include "Tovrin/observation/binder.h"

#include <QWidget>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace tovrin {

class AppStateAreas;
class FolderPathPopUpHost;
class LibraryDirectoryDropView;
class LibrarySectionHeader;
class MomentWatchSidebarSection;
class ReorderableColumn;

class BrowserSidebarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthHint = 230;

    explicit BrowserSidebarView(AppStateAreas& state, std::optional<TovrinColorRole> backgroundRole = std::nullopt,
                                QWidget* parent = nullptr);
    ~BrowserSidebarView() override;

    void setBackgroundColorRole(std::optional<TovrinColorRole> role);
    std::optional<TovrinColorRole> backgroundColorRole() const { return m_backgroundRole; }
    // The available favourites' drop rows, in order.
    const std::vector<LibraryDirectoryDropView*>& rows() const { return m_rows; }

    LibrarySectionHeader* header(LibrarySidebarSection section) const;
    // The section's rows; hidden while the section is collapsed or absent.
    QWidget* body(LibrarySidebarSection section) const;
    MomentWatchSidebarSection* momentWatchSection() const { return m_momentWatches; }
    ReorderableColumn* favoriteColumn() const { return m_favorites; }
    FolderPathPopUpHost* folderPath() const { return m_folderPath; }

    // The menus the headers and rows open (built afresh; the caller owns them).
    QMenu* favoritesHeaderMenu(QWidget* parent);
    QMenu* favoriteMenu(const FavoriteLocation& favorite, QWidget* parent);
    QMenu* monitoredMenu(const MonitoredDirectoryLocation& location, QWidget* parent);

    // The state's changes so far applied now rather than on the next turn.
    void refreshNow();

    QSize sizeHint() const override { return {kWidthHint, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct SectionParts {
        LibrarySectionHeader* header = nullptr;
        QWidget* body = nullptr;
    };

    void refreshSections();
    void rebuildMonitored();
    void rebuildFavorites();
    void rebuildCurrent();
    void rebuildLocations();
    void refreshMomentWatches();
    QMenu* menuOf(const std::vector<LibrarySidebarMenuItem>& items, const std::filesystem::path& folder,
                  QWidget* parent, std::function<void()> open);

    AppStateAreas& m_state;
    std::optional<TovrinColorRole> m_backgroundRole;
    Binder m_binder;
    QVBoxLayout* m_column = nullptr;
    std::map<LibrarySidebarSection, SectionParts> m_sections;
    MomentWatchSidebarSection* m_momentWatches = nullptr;
    QVBoxLayout* m_monitored = nullptr;
    ReorderableColumn* m_favorites = nullptr;
    QVBoxLayout* m_current = nullptr;
    QVBoxLayout* m_locations = nullptr;
    FolderPathPopUpHost* m_folderPath = nullptr;
    QLabel* m_folderSummary = nullptr;
    std::vector<LibraryDirectoryDropView*> m_rows;
    // What the favourite rows were built from: rows are remade only when it
    // changes, so a click in flight is not lost to a button deleted under it.
    std::optional<std::vector<std::pair<FavoriteLocation, LibrarySidebarFavoriteRow>>> m_builtFavorites;
    // Bound views of their own, so that each part refreshes alone.
    QObject* m_sectionsView;
    QObject* m_monitoredView;
    QObject* m_favoritesView;
    QObject* m_currentView;
    QObject* m_locationsView;
    QObject* m_watchesView;
    QObject* m_currentWatchView;
    QObject* m_watchSelectionView;
};

}  // namespace tovrin
