#pragma once
// The browser toolbar: one row of Up, Refresh Folder, the mode control, the
// filter and sort menus, the folder intelligence menu, Move to Trash and
// the search area, laid out for the state's pane layout tier and the
// search's expansion (browser_toolbar.h's rules over the state's snapshot,
// refreshed once per event-loop turn).
//
//   auto* toolbar = new BrowserToolbarWidget(models);
//   toolbar->mountMenu(BrowserToolbarMenuSlot::wideSort, new WideSortMenu(models));  // replaces its placeholder
//   toolbar->expansion().expanded();
//
// The filter, sort and folder intelligence slots hold placeholder buttons
// carrying the menus' identifiers until their menus are mounted; the
// toolbar shows or hides each slot by tier, the mounted menu keeps its own
// content and enabled state. Main thread only.

#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/browsercontent/browser_toolbar.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/delay_timer.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QActionGroup;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace tovrin {

class ActivitySpinner;
class BrowserToolbarControllersWatch;
class NativeSearchField;
class ToolbarSearchExpansion;

class BrowserToolbarWidget final : public QWidget {
    Q_OBJECT
public:
    // `timer` runs the delayed collapse (tests give a fake clock).
    explicit BrowserToolbarWidget(const BrowserColumnModels& models, std::shared_ptr<DelayTimer> timer = makeEventLoopDelayTimer(),
                                  QWidget* parent = nullptr);
    ~BrowserToolbarWidget() override;

    // Puts `menu` in the slot in place of what it held (the placeholder is
    // deleted); the toolbar takes it over. Null puts the placeholder back.
    void mountMenu(BrowserToolbarMenuSlot slot, QWidget* menu);
    QWidget* menuSlot(BrowserToolbarMenuSlot slot) const;

    ToolbarSearchExpansion& expansion() const { return *m_expansion; }
    NativeSearchField* searchField() const { return m_field; }
    const BrowserToolbarRow& row() const { return m_row; }
    const BrowserToolbarSnapshot& snapshot() const { return m_snapshot; }

    // Runs the pending refresh now (tests, tools).
    void flush();
    Binder& binder() { return m_binder; }

private:
    void build();
    void buildLeadingGroup();
    void buildSearchArea();
    void refresh();
    void show(const BrowserToolbarSnapshot& s, const BrowserToolbarRow& row);
    void showSearchArea(const BrowserToolbarSnapshot& s, const BrowserToolbarRow& row);
    void chooseMode(BrowserMode mode);
    void checkSegment(BrowserMode mode);
    void placeModeMenu(bool inRow);
    void collapseFromButton();
    void tint();

    BrowserColumnModels m_models;
    Binder m_binder;
    std::unique_ptr<BrowserToolbarControllersWatch> m_watch;
    std::unique_ptr<ToolbarSearchExpansion> m_expansion;
    BrowserToolbarSnapshot m_snapshot;
    BrowserToolbarRow m_row;
    std::int64_t m_observedFocusRequest = 0;
    QString m_findShortcut;

    QHBoxLayout* m_rowLayout = nullptr;
    QWidget* m_leading = nullptr;
    QHBoxLayout* m_leadingLayout = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_picker = nullptr;
    // In mode order; checked from the state, not by a button group (see build()).
    std::vector<std::pair<BrowserMode, QToolButton*>> m_segments;
    // One compact Browser mode menu: in the leading group in the minimum
    // tier, in the row in its place while the search is expanded.
    QToolButton* m_modeMenu = nullptr;
    QActionGroup* m_modeActions = nullptr;
    std::map<BrowserToolbarMenuSlot, QWidget*> m_slots;
    ActivitySpinner* m_enrichment = nullptr;  // after the wide or the compact filter and sort pair
    QWidget* m_trashDivider = nullptr;
    QToolButton* m_trash = nullptr;

    QWidget* m_searchArea = nullptr;
    NativeSearchField* m_field = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_chipTitle = nullptr;
    QToolButton* m_chipRemove = nullptr;
    ActivitySpinner* m_transcriptActivity = nullptr;

    QToolButton* m_collapse = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_clear = nullptr;
    std::optional<BrowserSearchButtonTint> m_tinted;
};

}  // namespace tovrin
