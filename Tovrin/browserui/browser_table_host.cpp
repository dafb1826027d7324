/*
 * Connects the table view to the coordinator and writes the application state into it. A state
 * change runs followState(), then the runner, whose result comes back through applied(); that
 * updates the report and probes, writes the selection at once and queues finishApply() for the
 * next event-loop turn, which writes it again, schedules any scroll restoration and ends the
 * update. User input goes the other way, through callbacks set on the view. Two depth counters and
 * the isRestoring flag keep selection and scroll changes made here from being taken for the
 * user's.
 */
#include "Tovrin/browserui/browser_table_host.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_restore_scroll.h"
#include "Tovrin/browserui/browser_item_menu_builder.h"
#include "Tovrin/browserui/browser_table_cell.h"
#include "Tovrin/browserui/browser_table_view.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin {

// m_coordinator and m_lifecycle are declared before m_runner because the runner is built from
// references to them; that order in the class has to stay.
BrowserTableHost::BrowserTableHost(AppStateAreas& state, QWidget* parent, bool followState)
    : QWidget(parent), m_state(state), m_coordinator(std::make_unique<BrowserTableCoordinator>(&state)),
      m_lifecycle(std::make_shared<BrowserHostLifecycle>()),
      m_runner(std::make_unique<BrowserHostApplyRunner>(*m_coordinator, *m_lifecycle,
                                                        [this](const BrowserHostApplyRunner::Applied& a) { applied(a); })),
      m_designSnapshot(AppKitDesignSnapshot::capture(TovrinDesignContext{})) {
    m_view = new BrowserTableView(this);
    m_view->setObjectName(QString::fromUtf8(kMainColumn));
    setAutomationIdentifier(m_view, InteractionID::Browser::tableSurface);
    m_view->setModel(&m_coordinator->model());
    // The delegate reads rows straight from the coordinator's model. A row out of range gives
    // null, for which it paints just the background. It also keeps the address of
    // m_designSnapshot, so that member has to be changed in place.
    BrowserTableCoordinator* coordinator = m_coordinator.get();
    m_delegate = new BrowserTableCellDelegate(
        [coordinator](int row) -> const FileItem* {
            const auto& model = coordinator->model();
            return row >= 0 && row < model.rowCount() ? &model.itemAt(row) : nullptr;
        },
        &m_designSnapshot, m_view);
    m_view->setItemDelegate(m_delegate);
    m_probe = new Probe(QString::fromUtf8(kListingProbe), this);
    m_tagBadgeProbe = new Probe(QString::fromUtf8(kTagBadgeProbe), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    setFocusProxy(m_view);

    m_coordinator->setViewportSource(this, this);
    useDesktopClipboard(*m_coordinator);
    QPointer<BrowserTableHost> self(this);
    m_coordinator->onDeferredPointerSelection = [self](const std::vector<int>& rows) {
        if (self) self->applyDeferredPointerSelection(rows);
    };
    connect(&m_coordinator->model(), &QAbstractItemModel::modelReset, this, [this] { ++m_report.resets; });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrollBoundsChanged(); });
    installCallbacks();
    if (followState) m_binder.track(this, [this] { this->followState(); });
}

// Left to itself, ~QWidget would delete the child view after the unique_ptr members are gone, with
// the view still holding the coordinator's model and callbacks that point to it.
BrowserTableHost::~BrowserTableHost() {
    // The view's callbacks and the model go before the coordinator does.
    delete m_view;
    m_view = nullptr;
}

QListView* BrowserTableHost::listView() const { return m_view; }

void BrowserTableHost::flushBindings() { m_binder.flush(); }

// The callbacks hold the bare coordinator pointer, which stays valid for them because the
// destructor deletes the view first. The context menu also needs the host's own view, hence the
// QPointer.
void BrowserTableHost::installCallbacks() {
    QPointer<BrowserTableHost> self(this);
    BrowserTableCoordinator* c = m_coordinator.get();
    m_view->onActivationKey = [c] { c->onActivationKey(); };
    m_view->onDeleteKey = [c] { c->onDeleteKey(); };
    m_view->onDoubleClick = [c] { c->handleDoubleClick(); };
    m_view->onClearSelection = [c] { c->onClearSelection(); };
    m_view->onPointerSelection = [c](int row, Qt::KeyboardModifiers modifiers) { return c->pointerSelection(row, modifiers); };
    m_view->onMoveSelection = [c](int row, bool extend) { return c->onMoveSelection(row, extend); };
    m_view->activeSelectionIndex = [c] { return c->activeSelectionIndex(); };
    m_view->onBeginNativeSelectionSync = [c] { c->beginNativeSelectionSync(); };
    m_view->onEndNativeSelectionSync = [c] { c->endNativeSelectionSync(); };
    m_view->onDragExited = [c] { c->dragExited(); };
    m_view->onDragSourceEnded = [c](int mask) { c->dragSessionEnded(mask); };
    m_view->onContextMenu = [self, c](int row, bool isBackground) -> std::unique_ptr<QMenu> {
        if (!self) return nullptr;
        const auto menu = c->contextMenu(isBackground ? std::nullopt : std::optional<int>(row));
        if (!menu) return nullptr;
        return buildBrowserItemMenu(*menu, *c, self->m_view);
    };
    m_view->onValidateDrop = [c](std::optional<int> row, const BrowserDragInfo& drag)
        -> std::optional<BrowserTableView::DropAnswer> {
        const auto target = c->validateDrop(row, drag);
        if (!target) return std::nullopt;
        // An operation other than move is answered as a copy; the second field tells whether the
        // target names a row.
        return BrowserTableView::DropAnswer{
            target->operation == LibraryDropOperation::move ? Qt::MoveAction : Qt::CopyAction, target->onRow.has_value()};
    };
    m_view->onAcceptDrop = [c](std::optional<int> row, const BrowserDragInfo& drag) { return c->acceptDrop(row, drag); };
    m_view->onDragURLWriter = [c](int row) -> std::optional<QUrl> {
        const auto item = c->item(row);
        if (!item) {
            appendInteractionTrace([&] { return "writer-nil row=" + std::to_string(row); });
            return std::nullopt;
        }
        appendInteractionTrace([&] { return "writer row=" + std::to_string(row); });
        return QUrl::fromLocalFile(QString::fromStdString(item->url.string()));
    };
    // setModel() gives the view a new selection model, so this connection must be made after it;
    // setting another model later would leave the handler on the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The user's own changes (type-select, Ctrl+A); the coordinator
        // ignores the host's writes through its counters. A key's change
        // during an update waits for its end instead of being lost.
        if (m_coordinator->nativeSelectionSyncDepth() > 0) return;
        if (m_coordinator->externalUpdateDepth() > 0 && !m_view->isHandlingKey()) return;
        // The current index can rest on a row that has been deselected, so it is passed on as the
        // active row just when it is still selected.
        const QModelIndex current = m_view->currentIndex();
        m_coordinator->deferKeyedSelection(current.isValid() && m_view->selectionModel()->isSelected(current)
                                               ? std::optional<int>(current.row())
                                               : std::nullopt,
                                           m_view->selectedRows());
    });
}

// Assigned in place because the delegate holds the member's address. Row height is constant, so a
// repaint is enough and no new layout is needed.
void BrowserTableHost::applyDesign(const AppKitDesignSnapshot& snapshot) {
    m_designSnapshot = snapshot;
    m_view->viewport()->update();
}

void BrowserTableHost::followState() {
    // Every key typed in a search would otherwise apply the folder's whole
    // list, twice (before and after its name search), to each hidden host.
    m_waitedOutOfSight = !isVisible() && BrowserHostApplyRunner::waitsOutOfSight(m_state);
    // The flag stays set for showEvent(), which starts tracking again. A hidden host for which
    // waitsOutOfSight() is false still applies at once.
    if (!m_waitedOutOfSight) applyFromState();
}

void BrowserTableHost::applyFromState() { m_runner->applyFromState(m_state, BrowserMode::table, this); }

void BrowserTableHost::apply(ItemsSource items, const BrowserHostApplyInputs& inputs, ViewportProvider provider) {
    m_runner->apply(std::move(items), inputs, std::move(provider), this);
}

void BrowserTableHost::applied(const BrowserHostApplyRunner::Applied& applied) {
    // applies, resets and restorations add up over the host's life; changedRows and operations
    // describe this apply alone and stay empty when no items were applied.
    ++m_report.applies;
    m_report.changedRows.clear();
    m_report.operations = {};
    if (applied.itemsApplied) {
        m_report.operations = m_coordinator->model().lastOperations();
        for (const auto& id : applied.changedIDs)
            if (const auto row = m_coordinator->indexByID(id)) m_report.changedRows.push_back(*row);
        QStringList names;
        names.reserve(m_coordinator->model().rowCount());
        for (const FileItem& item : m_coordinator->model().items()) names.push_back(QString::fromStdString(item.displayName));
        m_probe->setText(names.join(QLatin1Char('/')));
        // What a screen reader hears of each badge, through the model as it asks.
        QStringList badges;
        const QAbstractItemModel& model = m_coordinator->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString spoken = model.index(row, 0).data(BrowserTagBadgeAccessibleTextRole).toString();
            if (!spoken.isEmpty()) badges.push_back(names[row] + QLatin1Char('=') + spoken);
        }
        m_tagBadgeProbe->setText(badges.join(QStringLiteral(" / ")));
    }
    // The values are captured by copy since the reference may end with this call. The update stays
    // open until finishApply() ends it in a later turn, so scrolling caused in between is not
    // saved.
    QTimer::singleShot(0, this, [this, rows = applied.rows, restores = applied.restores, target = applied.viewport,
                                 inputs = applied.inputs] { finishApply(rows, restores, target, inputs); });
    syncNativeSelection(applied.rows);
}

void BrowserTableHost::finishApply(std::vector<int> rows, bool restores, std::optional<BrowserViewportState> target,
                                   BrowserHostApplyInputs inputs) {
    // Written before endExternalUpdate(), so that a scroll this causes still finds the depth above
    // zero and is not saved as the position to return to.
    syncNativeSelection(rows);
    if (restores) scheduleRestoration(target, inputs.selectedItemID);
    m_coordinator->endExternalUpdate();
    // Once more after the turn's other work, unless a newer apply ran.
    QTimer::singleShot(0, this, [this, rows = std::move(rows), inputs = std::move(inputs)] {
        // Inputs that differ from the last applied ones belong to an overtaken apply, whose rows
        // may no longer match the model.
        if (lastApplied() && *lastApplied() == inputs) syncNativeSelection(rows);
    });
}

void BrowserTableHost::syncNativeSelection(const std::vector<int>& rows) {
    std::optional<int> current = m_coordinator->activeSelectionIndex();
    // binary_search needs rows in ascending order. With rows 2, 5, 9 an active row 5 is kept,
    // while 7 is dropped and the first row, 2, becomes current; empty rows leave no current row.
    if (current && !std::binary_search(rows.begin(), rows.end(), *current)) current.reset();
    if (!current && !rows.empty()) current = rows.front();
    // Holds the sync counter up until the end of the scope, so the selectionChanged handler
    // returns early rather than sending this write back to the coordinator.
    BrowserHostCoordinatorBase::NativeSelectionSync sync(*m_coordinator);
    m_view->selectExactly(rows, current);
    m_view->viewport()->update();
}

void BrowserTableHost::applyDeferredPointerSelection(const std::vector<int>& rows) {
    BrowserHostCoordinatorBase::NativeSelectionSync sync(*m_coordinator);
    m_view->selectExactly(rows, m_coordinator->activeSelectionIndex());
}

void BrowserTableHost::scheduleRestoration(std::optional<BrowserViewportState> target,
                                           std::optional<std::filesystem::path> selectedItemID) {
    QPointer<BrowserTableHost> self(this);
    m_lifecycle->startRestore([self, target = std::move(target), selectedItemID = std::move(selectedItemID)] {
        if (!self) return false;
        // Set around the whole attempt because valueChanged arrives during setValue();
        // shouldPersistViewport() must then say no, or a half-restored position would be saved.
        self->m_lifecycle->isRestoring = true;
        self->attemptRestoration(target, selectedItemID);
        self->m_lifecycle->isRestoring = false;
        return false;  // the table's rows are laid out: one attempt is enough
    });
}

void BrowserTableHost::attemptRestoration(const std::optional<BrowserViewportState>& target,
                                          const std::optional<std::filesystem::path>& selectedItemID) {
    BrowserHostCoordinatorBase::ExternalUpdate update(*m_coordinator);
    ++m_report.restorations;
    // Lays the rows out now; the scroll bar's maximum and the row rectangles read below could
    // otherwise belong to the earlier listing.
    m_view->doItemsLayout();
    std::optional<std::filesystem::path> anchor = target && target->leadingItemID ? target->leadingItemID : selectedItemID;
    const std::optional<int> anchorRow = anchor ? m_coordinator->indexByID(*anchor) : std::nullopt;
    const std::optional<double> offset = target ? target->contentOffset : std::nullopt;
    QScrollBar* bar = m_view->verticalScrollBar();
    const QSizeF viewport(m_view->viewport()->size());
    // The scroll range leaves out one viewport: with a maximum of 3000 and a viewport 600 high the
    // content is 3600.
    const QSizeF content(viewport.width(), bar->maximum() + viewport.height());
    const int scrolled = bar->value();
    const auto origin = BrowserRestoreScroll::table(
        offset.value_or(0), !offset, anchorRow, m_coordinator->model().rowCount(),
        [this, scrolled](int row) {
            // visualRect() is relative to the viewport; adding the scroll value gives content
            // coordinates. At a scroll of 100, a row seen at 260 lies at 360.
            return QRectF(m_view->visualRect(m_coordinator->model().index(row, 0))).translated(0, scrolled);
        },
        viewport, content);
    // An empty origin leaves the scroll position alone; setValue() clamps one outside the bar's
    // range.
    if (origin) bar->setValue(static_cast<int>(std::lround(origin->y())));
    // Comes last, since it works from the rows visible after the scroll and may move the view
    // further to bring in the selected one.
    revealSelectedItem(selectedItemID);
}

void BrowserTableHost::revealSelectedItem(const std::optional<std::filesystem::path>& selectedItemID) {
    if (!selectedItemID) return;
    const auto row = m_coordinator->indexByID(*selectedItemID);
    if (!row) return;
    const auto [first, count] = m_view->visibleRows();
    // The range is half open: first 10 and count 5 cover rows 10 to 14, and row 15 is scrolled to.
    if (*row >= first && *row < first + count) return;
    m_view->scrollTo(m_coordinator->model().index(*row, 0), QAbstractItemView::EnsureVisible);
}

void BrowserTableHost::focusTable() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_view) return;
    // A field being edited keeps the keyboard.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) return;
    m_view->setFocus(Qt::OtherFocusReason);
}

void BrowserTableHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // isVisible() is already true here, so followState() now applies the state it put off while
    // hidden.
    if (m_waitedOutOfSight) m_binder.track(this, [this] { followState(); });
    applyDesign(AppKitDesignSnapshot::capture(tovrinDesign(this)));
    QTimer::singleShot(0, this, [this] { focusTable(); });
}

std::optional<int> BrowserTableHost::leadingItemIndex(const std::optional<std::filesystem::path>& selectedItemID) const {
    const QRect visible = m_view->viewport()->rect();
    // A selected row at least partly in view wins over the first visible one; with no visible rows
    // there is no answer.
    if (selectedItemID)
        if (const auto row = m_coordinator->indexByID(*selectedItemID))
            if (m_view->visualRect(m_coordinator->model().index(*row, 0)).intersects(visible)) return row;
    const auto [first, count] = m_view->visibleRows();
    if (count <= 0) return std::nullopt;
    return first;
}

double BrowserTableHost::viewportOffset() const { return m_view->verticalScrollBar()->value(); }

bool BrowserTableHost::shouldPersistViewport() const {
    // Scrolls made during an update or a restoration are the host's own, and saving them would
    // replace the position the user left.
    return m_coordinator->externalUpdateDepth() == 0 && !m_lifecycle->isRestoring;
}

void BrowserTableHost::scrollBoundsChanged() {
    if (shouldPersistViewport()) m_coordinator->saveViewport();
}

}  // namespace tovrin
