/*
 * Holds the movement and scrolling arithmetic for card views, and the coordinator that answers for
 * their rows and follows drags over them. The arithmetic functions are free of shared state, apart
 * from the remainder the wheel stepper carries. In the coordinator, validateDrop sets a mark made
 * of an item key and a text, cell speaks that text as the row's description, and a refused,
 * finished, ended or departed drag clears it. Native selection changes pass through two guards
 * before they reach the base class.
 */
#include "Tovrin/browserhost/browser_collection_coordinator.h"

#include "Tovrin/browserhost/browser_card_content.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

int ScrollWheelStepper::step(double delta) {
    // A turn of direction drops the carried remainder: with 20 stored, a delta of -10 starts again
    // from -10 rather than 10.
    double value = accumulated != 0 && (accumulated > 0) != (delta > 0) ? delta : accumulated + delta;
    int steps = 0;
    // One large delta can yield several steps: 60 points at a threshold of 25 give -2 and leave 10
    // for the next call. The loops end only because the threshold is positive.
    if (value >= threshold) {
        while (value >= threshold) {
            value -= threshold;
            --steps;
        }
    } else if (value <= -threshold) {
        while (value <= -threshold) {
            value += threshold;
            ++steps;
        }
    }
    accumulated = value;
    return steps;
}

double wheelPoints(int angleDeltaY, int pixelDeltaY) {
    if (pixelDeltaY != 0) return pixelDeltaY;
    // Dividing by 120.0 keeps the fraction, so a high-resolution wheel reporting 60 gives 12.5
    // points, half a step for the stepper to carry.
    return angleDeltaY / 120.0 * kWheelPointsPerNotch;
}

std::optional<int> browserLeadingItem(BrowserHostScrollAxis axis, const std::vector<std::pair<int, QRectF>>& visible,
                                      int itemCount) {
    const bool vertical = axis == BrowserHostScrollAxis::vertical;
    const std::pair<int, QRectF>* best = nullptr;
    for (const auto& candidate : visible) {
        if (candidate.first < 0 || candidate.first >= itemCount) continue;
        if (!best) {
            best = &candidate;
            continue;
        }
        const QRectF& a = candidate.second;
        const QRectF& b = best->second;
        // The main coordinate runs along the scroll axis, the cross one across it. Tops of 0 and
        // 0.5 count as the same row, so the item with the smaller left wins there; a full tie
        // keeps the candidate met first.
        const double mainA = vertical ? a.top() : a.left(), mainB = vertical ? b.top() : b.left();
        const double crossA = vertical ? a.left() : a.top(), crossB = vertical ? b.left() : b.top();
        // Within a point counts as one row (one column on the strip).
        const bool leads = std::abs(mainA - mainB) <= 1 ? crossA < crossB : mainA < mainB;
        if (leads) best = &candidate;
    }
    if (!best) return std::nullopt;
    return best->first;
}

std::optional<int> browserCollectionMoveTarget(std::optional<int> current, int step, int itemCount) {
    if (step == 0 || itemCount <= 0) return std::nullopt;
    // An index left over from a longer list counts as no focus, which also keeps the comparison
    // below from suppressing the target.
    if (current && (*current < 0 || *current >= itemCount)) current.reset();
    const auto target = browserTableMoveTarget(current, step, itemCount);
    if (current && target == current) return std::nullopt;
    return target;
}

// Example: an item at 300 of length 100, with 0 to 350 visible in 1000 of content, ends at 400, so
// the origin becomes 300 + 100 + 24 - 350 = 74. The start is tested first, so an item cut off at
// both ends is aligned by its start. Taking the maximum with 0 last gives origin 0 when the
// content is shorter than the view.
std::optional<double> browserScrollIntoView(double itemStart, double itemLength, double visibleStart,
                                            double visibleLength, double contentLength) {
    double origin;
    if (itemStart < visibleStart)
        origin = itemStart - kScrollIntoViewMargin;
    else if (itemStart + itemLength > visibleStart + visibleLength)
        origin = itemStart + itemLength + kScrollIntoViewMargin - visibleLength;
    else
        return std::nullopt;
    return std::max(0.0, std::min(origin, contentLength - visibleLength));
}

// The lambda captures this while the base is still being built, so it may be called only after
// construction: cell reads members that do not exist before then.
BrowserCollectionCoordinator::BrowserCollectionCoordinator(AppStateAreas* appState,
                                                           std::shared_ptr<const VolumeFactsProvider> volumes,
                                                           QObject* parent)
    : BrowserHostCoordinatorBase(
          appState, [this](const FileItem& item, int column, int role) { return cell(item, column, role); }, 1,
          std::move(volumes), parent) {}

QVariant BrowserCollectionCoordinator::cell(const FileItem& item, int column, int role) const {
    if (column != 0) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return QString::fromStdString(item.displayName);
    case Qt::AccessibleDescriptionRole: {
        // The drop mark speaks first; otherwise the card's help.
        if (!m_feedbackKey.isEmpty() && browserItemKey(item.id) == m_feedbackKey) return m_feedbackText;
        return BrowserCardContent::make(item).help;
    }
    case KeyedItemModel::AccessibilityIdentifierRole: return QString::fromStdString(InteractionID::Browser::item(item.displayName));
    default:
        if (role == BrowserCollectionPictureStateRole && pictureState) return pictureState(browserItemKey(item.id));
        return browserTagBadgeData(item, role);
    }
}

void BrowserCollectionCoordinator::nativeSelectionAdded(std::vector<int> added, const std::vector<int>& selection) {
    // A selection written by the host makes the native view report a change as well; without this
    // guard that echo would be taken for the user's choice.
    if (externalUpdateDepth() > 0 || nativeSelectionSyncDepth() >= 1) return;
    std::sort(added.begin(), added.end());
    nativeSelectionChanged(added.empty() ? std::nullopt : std::optional<int>(added.back()), selection);
}

void BrowserCollectionCoordinator::nativeSelectionRemoved(const std::vector<int>& selection) {
    if (externalUpdateDepth() > 0 || nativeSelectionSyncDepth() >= 1) return;
    const auto lowest = std::min_element(selection.begin(), selection.end());
    nativeSelectionChanged(lowest == selection.end() ? std::nullopt : std::optional<int>(*lowest), selection);
}

std::optional<QUrl> BrowserCollectionCoordinator::dragURLWriter(int row) const {
    const auto listed = item(row);
    if (!listed) return std::nullopt;
    appendInteractionTrace([&] { return collectionWriterTraceLine(listed->displayName); });
    return QUrl::fromLocalFile(QString::fromStdString(listed->url.string()));
}

std::optional<BrowserHostDropTarget> BrowserCollectionCoordinator::validateDrop(std::optional<int> row,
                                                                                const BrowserDragInfo& drag) {
    const auto target = BrowserHostCoordinatorBase::validateDrop(row, drag);
    if (!target) {
        clearDropFeedbackView();
        return std::nullopt;
    }
    // Uses the row and operation the base settled on, not the row under the pointer, so the mark
    // shows where the drop would really go.
    markDropFeedbackView(target->onRow, target->operation, target->destination);
    appendInteractionTrace([&] { return collectionDropTraceLine(false, target->destination, target->operation); });
    return target;
}

bool BrowserCollectionCoordinator::acceptDrop(std::optional<int> row, const BrowserDragInfo& drag) {
    // The mark goes first, so a drop refused below leaves none behind. The target is then worked
    // out afresh from this row and drag instead of being remembered from the last validateDrop.
    clearDropFeedbackView();
    const auto target = dropTarget(row, drag);
    if (!target) return false;
    appendInteractionTrace([&] { return collectionDropTraceLine(true, target->destination, target->operation); });
    return performDrop(drag, target->destination, target->operation);
}

void BrowserCollectionCoordinator::dragExited() {
    clearDropFeedbackView();
    BrowserHostCoordinatorBase::dragExited();
}

void BrowserCollectionCoordinator::draggingSessionEnded(int operationMask) {
    clearDropFeedbackView();
    dragSessionEnded(operationMask);
}

void BrowserCollectionCoordinator::markDropFeedbackView(std::optional<int> row, LibraryDropOperation operation,
                                                        const URL& destination) {
    // Remembering the key rather than the row lets the mark follow its item when rows move. A
    // missing or out-of-range row gives an empty key, which takes the mark off.
    const QString key = row && *row >= 0 && *row < model().rowCount() ? model().idAt(*row) : QString();
    const QString text = (operation == LibraryDropOperation::move ? QStringLiteral("Move") : QStringLiteral("Copy")) +
                         QStringLiteral(" to ") + QString::fromStdString(destination.filename().string());
    // Drag moves repeat over one card, so an unchanged mark sends no signal; a switch from Move to
    // Copy on the same card still gets through.
    if (key == m_feedbackKey && (key.isEmpty() || text == m_feedbackText)) return;
    const QString previous = m_feedbackKey;
    // Both members change before the refreshes, because a view may read cell again as soon as
    // dataChanged is emitted.
    m_feedbackKey = key;
    m_feedbackText = key.isEmpty() ? QString() : text;
    refreshRow(previous);
    refreshRow(key);
}

void BrowserCollectionCoordinator::clearDropFeedbackView() {
    if (m_feedbackKey.isEmpty()) return;
    const QString previous = m_feedbackKey;
    m_feedbackKey.clear();
    m_feedbackText.clear();
    refreshRow(previous);
}

std::optional<int> BrowserCollectionCoordinator::browserDropFeedbackView() const {
    if (m_feedbackKey.isEmpty()) return std::nullopt;
    const int row = model().rowOf(m_feedbackKey);
    // A marked item that has left the model answers none, although its key is still held.
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

void BrowserCollectionCoordinator::refreshRow(const QString& key) {
    if (key.isEmpty()) return;
    const QModelIndex index = model().indexOf(key);
    if (index.isValid()) emit model().dataChanged(index, index);
}

}  // namespace tovrin
