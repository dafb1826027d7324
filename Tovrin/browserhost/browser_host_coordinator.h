#pragma once
// The coordinator of every browser host (table, grid, gallery strip): the one
// road between the host's rows and the application state's item IDs. It owns
// the host's item model (the IDs in display order and the row of each), turns
// clicks and native selection changes into selection changes of the state and
// the state's selection back into rows, defers clicks and activations that
// arrive while the host applies an update from the state and replays them
// after in their order, records the
// viewport before every selection change and activation it causes, decides
// drops and builds and runs the item context menu.
//
//   BrowserHostCoordinatorBase coordinator(&state);
//   coordinator.setViewportSource(&viewportReporter, hostWidget);
//   listView->setModel(&coordinator.model());
//   { BrowserHostCoordinatorBase::ExternalUpdate update(coordinator);
//     coordinator.updateItems(items);                      // rows inserted, moved, updated in place
//     BrowserHostCoordinatorBase::NativeSelectionSync sync(coordinator);
//     selectRows(coordinator.selectedIndexes()); }          // the update ends: deferred clicks replay
//   if (auto rows = coordinator.pointerSelection(row, event->modifiers())) selectRows(*rows);
//
// The state and the viewport source are held weakly: once gone, every
// operation that needs them does nothing. Main thread only.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/browserhost/browser_drop_rules.h"
#include "Tovrin/browserhost/browser_host_state_calls.h"
#include "Tovrin/browserhost/browser_item_menu.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/keyed_item_model.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <set>
#include <vector>

namespace tovrin {

// What a host view tells its coordinator about its viewport.
class BrowserViewportReporting {
public:
    virtual ~BrowserViewportReporting() = default;
    // The row of the leading visible item (the selected one when visible), or none.
    virtual std::optional<int> leadingItemIndex(const std::optional<std::filesystem::path>& selectedItemID) const = 0;
    // The scroll offset along the host's axis.
    virtual double viewportOffset() const = 0;
    // Whether the viewport may be saved now (the hosts ask; not used here).
    virtual bool shouldPersistViewport() const = 0;
};

// Where a drop over a host goes.
struct BrowserHostDropTarget {
    std::filesystem::path destination;
    LibraryDropOperation operation = LibraryDropOperation::copy;
    std::optional<int> onRow;  // the folder item marked; none: after the last item (the background)
    friend bool operator==(const BrowserHostDropTarget&, const BrowserHostDropTarget&) = default;
};

// The lossless key of an item ID in the item model (its bytes one to one, so
// names that are not UTF-8 stay distinct) and back.
QString browserItemKey(const std::filesystem::path& id);
std::filesystem::path browserItemID(const QString& key);

// An item's tag badge for automation and screen readers, which cannot see
// the badge the delegates paint: its identifier ("browser.tagBadge") and its
// spoken text ("Tagged Travel; 2 tagged Moments"); none while it hides (no
// names and no Moments).
inline constexpr int BrowserTagBadgeIdentifierRole = Qt::UserRole + 0x4C10;
inline constexpr int BrowserTagBadgeAccessibleTextRole = Qt::UserRole + 0x4C11;
// The answer of either role for the item; an invalid value for other roles.
QVariant browserTagBadgeData(const FileItem& item, int role);

class BrowserHostCoordinatorBase : public QObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;
    using Model = KeyedListModel<FileItem>;
    using TextClipboard = std::function<void(const std::string& text)>;

    // The model's cells: the display name in column 0 unless a host gives
    // its own. No volumes: the mounted ones.
    explicit BrowserHostCoordinatorBase(AppStateAreas* appState, Model::Cell cell = {}, int columns = 1,
                                        std::shared_ptr<const VolumeFactsProvider> volumes = nullptr,
                                        QObject* parent = nullptr);
    ~BrowserHostCoordinatorBase() override;

    AppStateAreas* appState() const { return m_appState.data(); }
    // The host view; `lifetime` going away makes it gone.
    void setViewportSource(BrowserViewportReporting* source, QObject* lifetime);
    void setStateCalls(std::shared_ptr<BrowserHostStateCalls> calls);
    // Where Copy Path writes; none: nowhere.
    void setTextClipboard(TextClipboard clipboard) { m_clipboard = std::move(clipboard); }

    // ---- The item model
    Model& model() { return *m_model; }
    const Model& model() const { return *m_model; }
    // The IDs in display order and the row of an ID: the model's own.
    const std::vector<QString>& orderedItemIDs() const { return m_model->ids(); }
    std::optional<int> indexByID(const URL& id) const;

    // The items applied to the model (an ID repeated keeps its first place);
    // answers the IDs of the items that changed in place, in row order.
    // Inserted and removed ones are not among them.
    std::vector<URL> updateItems(std::vector<FileItem> items);
    std::optional<FileItem> item(int index) const;
    // The state's selection as rows, ascending; unlisted IDs skipped.
    std::vector<int> selectedIndexes() const;

    // ---- Depth counters
    int externalUpdateDepth() const { return m_externalUpdateDepth; }
    int nativeSelectionSyncDepth() const { return m_nativeSelectionSyncDepth; }
    void beginExternalUpdate() { ++m_externalUpdateDepth; }
    // One level fewer (never below 0); at 0 the deferred clicks and
    // activations replay in order and onDeferredPointerSelection receives
    // the rows when there were any.
    virtual void endExternalUpdate();
    void beginNativeSelectionSync() { ++m_nativeSelectionSyncDepth; }
    void endNativeSelectionSync() { m_nativeSelectionSyncDepth = std::max(0, m_nativeSelectionSyncDepth - 1); }
    struct ExternalUpdate {
        explicit ExternalUpdate(BrowserHostCoordinatorBase& c) : coordinator(c) { c.beginExternalUpdate(); }
        ~ExternalUpdate() { coordinator.endExternalUpdate(); }
        BrowserHostCoordinatorBase& coordinator;
    };
    struct NativeSelectionSync {
        explicit NativeSelectionSync(BrowserHostCoordinatorBase& c) : coordinator(c) { c.beginNativeSelectionSync(); }
        ~NativeSelectionSync() { coordinator.endNativeSelectionSync(); }
        BrowserHostCoordinatorBase& coordinator;
    };
    // Receives the rows to show after deferred clicks replayed. The count is
    // of the clicks and activations waiting.
    std::function<void(const std::vector<int>& rows)> onDeferredPointerSelection;
    std::size_t deferredPointerSelectionCount() const { return m_deferred.size(); }

    // ---- Selection and activation
    // A click on the row: none when no item is there or while an external
    // update runs (the click then waits for its end); else the rows to show.
    virtual std::optional<std::vector<int>> pointerSelection(int index, Qt::KeyboardModifiers modifiers);
    virtual std::vector<int> applyPointerSelection(const URL& id, Qt::KeyboardModifiers modifiers);
    // The native view's selection (rows of the one section); ignored during
    // an external update or a selection write.
    virtual void nativeSelectionChanged(std::optional<int> primaryIndex, const std::vector<int>& rows);
    // The user's own change of the native selection from a key (Ctrl+A,
    // type-select) while an external update runs: it reaches the state when
    // the update ends, in turn with the clicks, rather than being lost.
    void deferKeyedSelection(std::optional<int> primaryIndex, const std::vector<int>& rows);
    virtual void saveViewport();
    // Activates the state's selection; during an external update once it
    // ends, after the clicks that came before it (one activation for a run
    // of them).
    void handleDoubleClick();

    // ---- Drops
    // The folder item at the row, or the browsed folder on the background;
    // none where the state accepts no drop or over a file.
    virtual std::optional<URL> dropDestination(std::optional<int> index) const;
    std::optional<LibraryDropOperation> dropOperation(const BrowserDragInfo& drag, const URL& destination) const;
    virtual void updateDropFeedback(std::optional<LibraryDropOperation> operation, const std::optional<URL>& destination);
    // Hands the files to the state's transfer; false without files or state.
    virtual bool performDrop(const BrowserDragInfo& drag, const URL& destination, LibraryDropOperation operation);
    // A drag from this host ended with the mask (Qt's: copy 1, move 2): a move
    // reloads the listing.
    virtual void dragSessionEnded(int operationMask);

    // ---- What every host's keys, clicks and drops ask
    // The viewport saved, then the state's selection activated (during an
    // external update once it ends, as a double-click).
    void onActivationKey();
    // Unless an external update runs: Move to Trash of the browser's selection.
    void onDeleteKey();
    // Unless an external update runs: the viewport saved, the selection cleared.
    void onClearSelection();
    // A keyboard move to the row: with `extend` the selection grows to it,
    // else the row is focused. The rows to show; none moved (no state, an
    // update running, no item at the row): empty.
    std::vector<int> onMoveSelection(int row, bool extend);
    // The row of the state's focused item; none when it is not listed.
    std::optional<int> activeSelectionIndex() const;
    // A drag over the row (none: the background): the destination and
    // operation with the drop feedback shown, or none with the feedback
    // cleared.
    virtual std::optional<BrowserHostDropTarget> validateDrop(std::optional<int> row, const BrowserDragInfo& drag);
    // The destination and operation of a drop at the row (none or out of
    // range: the background), without feedback; none when refused.
    std::optional<BrowserHostDropTarget> dropTarget(std::optional<int> row, const BrowserDragInfo& drag) const;
    // The drop at the row handed to the state; false when it has no
    // destination or operation.
    virtual bool acceptDrop(std::optional<int> row, const BrowserDragInfo& drag);
    // The drag left the host: the feedback cleared.
    virtual void dragExited();

    // ---- Item context menu
    virtual std::optional<BrowserItemMenu> contextMenu(std::optional<int> index) const;
    // The listed item a menu entry carries; none when it has gone.
    std::optional<FileItem> menuItemFileItem(const QVariant& itemKey) const;
    // The selected files when the clicked item is one of them, else the
    // clicked item; folders left out.
    std::vector<FileItem> tagTargetItems(const FileItem& clicked) const;
    void performMenuAction(BrowserItemMenuAction action, const QVariant& itemKey);

    void contextMenuOpen(const QVariant& itemKey);
    void contextMenuShowInFileManager(const QVariant& itemKey);
    void contextMenuTags(const QVariant& itemKey);
    void contextMenuRemoveFileTags(const QVariant& itemKey);
    void contextMenuRemoveFileTagsAndMoments(const QVariant& itemKey);
    void contextMenuRename(const QVariant& itemKey);
    void contextMenuMove(const QVariant& itemKey);
    void contextMenuTranscribeOnce(const QVariant& itemKey);
    void contextMenuToggleAutomaticTranscription(const QVariant& itemKey);
    void contextMenuFindSimilarImages(const QVariant& itemKey);
    void contextMenuMoveToTrash(const QVariant& itemKey);
    void contextMenuToggleFavorite(const QVariant& itemKey);
    void contextMenuToggleTranscription(const QVariant& itemKey);
    void contextMenuToggleVisualSearch(const QVariant& itemKey);
    void contextMenuCopyPath(const QVariant& itemKey);

    // Ctrl toggles, Shift extends.
    static SelectionModifiers selectionModifiers(Qt::KeyboardModifiers modifiers);

protected:
    BrowserHostStateCalls& stateCalls() const { return *m_calls; }
    std::vector<URL> orderedURLs() const;

private:
    void recordViewport(AppStateAreas& state);

    AppStateAreasPointer m_appState;
    QPointer<QObject> m_viewportLifetime;
    BrowserViewportReporting* m_viewportSource = nullptr;
    std::shared_ptr<BrowserHostStateCalls> m_calls;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
    TextClipboard m_clipboard;
    std::unique_ptr<Model> m_model;
    int m_externalUpdateDepth = 0;
    int m_nativeSelectionSyncDepth = 0;
    // Input that came during an external update, replayed in order at its end.
    struct DeferredInput {
        enum class Kind { click, activation, selection };
        Kind kind = Kind::click;
        URL id;  // the clicked item, or the selection's primary (empty: none)
        Qt::KeyboardModifiers modifiers;
        std::set<URL> selection;
    };
    std::vector<DeferredInput> m_deferred;
};

}  // namespace tovrin
