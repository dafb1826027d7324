#pragma once
// The grid's and the gallery strip's coordinator: the shared coordinator plus
// what a card view asks of it. Native selection changes come in as the rows
// newly selected or the rows left; a dragged card writes its file; a drag
// over a folder card marks that card with where the drop lands ("Move to
// Photos"), answered as the row's accessible description; the trace lines
// of the collection are written here. Also the headless rules the card
// views follow: the wheel stepper of the strip, the leading visible item
// and where an arrow key or wheel step moves.
//
//   BrowserCollectionCoordinator coordinator(&state);
//   coordinator.nativeSelectionAdded({2, 3, 4, 5}, view->selectedRows());  // item 5 becomes primary
//   if (auto target = coordinator.validateDrop(rowUnderPointer, drag)) highlight(target->onRow);
//
// Main thread only.

#include "Tovrin/browserhost/browser_host_coordinator.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"

#include <QRectF>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

// Turns wheel movement into item steps: 25 points make one step, the rest
// carries over until the direction turns. Movement towards the top (a
// positive delta) steps back, towards the bottom forward.
struct ScrollWheelStepper {
    double accumulated = 0;
    double threshold = 25.0;
    int step(double delta);
};

// Points of wheel movement in one notch of a wheel that reports no pixels.
inline constexpr double kWheelPointsPerNotch = 25.0;
// A wheel event's vertical movement in points: the device's pixels when it
// gives them, else one step (25 points) per 120 eighths of a degree.
double wheelPoints(int angleDeltaY, int pixelDeltaY);

// The leading one of the visible items (index, frame), in the order met:
// vertically the top one, the left one when their tops are within 1 point;
// horizontally the left one, the top one when within 1 point. Items at or
// beyond `itemCount` are left out. None when none qualifies.
std::optional<int> browserLeadingItem(BrowserHostScrollAxis axis, const std::vector<std::pair<int, QRectF>>& visible,
                                      int itemCount);

// The item an arrow key or wheel step moves to: none without items, for a
// zero step, or when the clamped target is where the focus already is.
std::optional<int> browserCollectionMoveTarget(std::optional<int> current, int step, int itemCount);

// The scroll origin along the axis that brings the item into view with
// 24 points to spare, clamped to the content; none when it already shows.
std::optional<double> browserScrollIntoView(double itemStart, double itemLength, double visibleStart,
                                            double visibleLength, double contentLength);
inline constexpr double kScrollIntoViewMargin = 24;

// The role a card answers with its picture state (the pool's own number).
inline constexpr int BrowserCollectionPictureStateRole = Qt::UserRole + 0x4C00;

class BrowserCollectionCoordinator final : public BrowserHostCoordinatorBase {
    Q_OBJECT
public:
    explicit BrowserCollectionCoordinator(AppStateAreas* appState, std::shared_ptr<const VolumeFactsProvider> volumes = nullptr,
                                          QObject* parent = nullptr);

    // The native view selected `added` (its whole selection now `selection`):
    // the highest newly selected row is primary. Ignored during an update or
    // a selection write.
    void nativeSelectionAdded(std::vector<int> added, const std::vector<int>& selection);
    // Rows were deselected: the lowest row left is primary, none when empty.
    void nativeSelectionRemoved(const std::vector<int>& selection);

    // The file a dragged card carries, with its trace line; none without an item.
    std::optional<QUrl> dragURLWriter(int row) const;

    // The shared rules, plus the drop mark on the folder card and the
    // "collection-validate" and "collection-perform" lines.
    std::optional<BrowserHostDropTarget> validateDrop(std::optional<int> row, const BrowserDragInfo& drag) override;
    bool acceptDrop(std::optional<int> row, const BrowserDragInfo& drag) override;
    void dragExited() override;
    // A drag from the collection ended with the mask (copy 1, move 16).
    void draggingSessionEnded(int operationMask);

    // Marks the row (none: no card) with "Move to X" or "Copy to X"; moving
    // the mark repaints both rows. clearDropFeedbackView takes it off.
    void markDropFeedbackView(std::optional<int> row, LibraryDropOperation operation, const URL& destination);
    void clearDropFeedbackView();
    // The marked card's row, and its text.
    std::optional<int> browserDropFeedbackView() const;
    const QString& dropFeedbackText() const { return m_feedbackText; }

    // The picture state a card answers for PictureStateRole (the host's pool).
    std::function<QString(const QString& itemKey)> pictureState;

private:
    QVariant cell(const FileItem& item, int column, int role) const;
    void refreshRow(const QString& key);

    QString m_feedbackKey;  // the marked item's key; empty: none
    QString m_feedbackText;
};

}  // namespace tovrin
