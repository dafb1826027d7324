/*
 * Puts up a small always-on-top window whose three widgets take part in real drag and drop, and
 * writes a log line as each step of a drag happens. Control starts in installIfRequested(), which
 * builds the controller; the controller writes the payload files, builds the window around their
 * paths, then centres and shows it. The source and the table start drags through QDrag, whose
 * exec() returns when the drag is over, so the destination's lines fall between a session's began
 * and ended lines. No file is opened, copied or moved at either end: a drop changes the log and
 * the destination's accessible value. Two main-thread statics hold the live controller and whether
 * one was ever installed.
 */
#include "Tovrin/shell/shell_ui/ui_test_drag_probe.h"

#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/browser/library_drop_operation.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace tovrin {

namespace {

// Each 380 px participant fits between the insets: 420 - 2 × 14 = 392, which leaves 12 px free on
// the right because the views are left-aligned.
constexpr int kWindowWidth = 420;
constexpr int kWindowHeight = 430;
constexpr int kParticipantWidth = 380;
constexpr int kSourceHeight = 72;
constexpr int kTableHeight = 72;
constexpr int kDestinationHeight = 90;
constexpr int kRowHeight = 32;
constexpr int kInset = 14;
constexpr int kSpacing = 10;
constexpr double kCornerRadius = 6;
constexpr int kDragImageSize = 24;
constexpr double kSourceAlpha = 0.35;
constexpr double kDestinationAlpha = 0.25;

// Not an owner: the controller's constructor sets it and its destructor clears it, while the
// caller of installIfRequested() holds the object.
UITestDragProbeController* s_installed = nullptr;  // main thread only
// Set once and not reset when the controller dies, so a destroyed probe is not followed by a
// second one.
bool s_didInstall = false;                         // main thread only

void record(const std::string& line) { UITestDragEventRecorder::record(line); }

// The source's system teal is the image role's, the target's purple the video role's.
QColor sourceColor(const QWidget* widget) { return appKitColor(TovrinColorRole::mediaImage, tovrinDesign(widget)); }
QColor destinationColor(const QWidget* widget) { return appKitColor(TovrinColorRole::mediaVideo, tovrinDesign(widget)); }

void paintRounded(QWidget* widget, const QColor& color, double alpha) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, withOpacity(color, alpha));
}

// Null data counts as zero files, so the drag handlers can pass event->mimeData() straight in and
// refuse on a count below 1.
int fileURLCount(const QMimeData* data) {
    return data ? static_cast<int>(dropFileURLs(*data).size()) : 0;
}

// The result has no parent. Both drags hand it to QDrag::setMimeData, which takes ownership; any
// other caller would have to delete it.
QMimeData* fileURLData(const std::vector<std::filesystem::path>& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data->setUrls(urls);
    return data;
}

// The source and the target as grouping elements with their label (and the
// target's value); the table's rows are its cells' labels.
class ProbeAccessible final : public QAccessibleWidget {
public:
    explicit ProbeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
    QString text(QAccessible::Text kind) const override {
        // Only the drop target has a value to give; for the source the cast fails and the base
        // class answers.
        if (kind == QAccessible::Value)
            if (auto* target = qobject_cast<ProbeDropTargetView*>(widget())) return target->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

// Qt passes the class name of the object it needs an interface for. Null for other names lets Qt
// go on to its other factories, so the rest of the application's widgets keep their usual
// interfaces.
QAccessibleInterface* probeAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String(ProbeSimpleDragSourceView::staticMetaObject.className()) &&
        key != QLatin1String(ProbeDropTargetView::staticMetaObject.className()))
        return nullptr;
    return object && object->isWidgetType() ? new ProbeAccessible(static_cast<QWidget*>(object)) : nullptr;
}

// Both view constructors call this before anything can ask for their interface; the flag keeps it
// to one registration however many views are created.
void installProbeAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(probeAccessible); });
}

// No close control; a close request (from the window system, say) is refused.
class ProbeWindow final : public QWidget {
public:
    // CustomizeWindowHint turns off the default title bar controls, and WindowTitleHint then
    // brings back the title alone.
    ProbeWindow()
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}

protected:
    // An ignored close event leaves the window up. It goes away when its owner deletes it, which
    // does not depend on this answer.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

// ---- Simple source ---------------------------------------------------------

ProbeSimpleDragSourceView::ProbeSimpleDragSourceView(std::filesystem::path fileURL, QWidget* parent)
    : QWidget(parent), m_fileURL(std::move(fileURL)) {
    installProbeAccessibility();
    setAutomationIdentifier(this, kDragProbeSourceID);
    setAccessibleName(QStringLiteral("Probe drag source"));
    setFixedSize(kParticipantWidth, kSourceHeight);
}

void ProbeSimpleDragSourceView::paintEvent(QPaintEvent*) { paintRounded(this, sourceColor(this), kSourceAlpha); }

// Notes where the left button went down; the drag itself waits for mouseMoveEvent(). Other buttons
// go to the base class and leave neither a line nor a press.
void ProbeSimpleDragSourceView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_press.press(event->scenePosition());
    record(DragProbeLine::sourceMouseDown());
    event->accept();
}

// The press decides whether this move starts a drag. When it does, the rest of the gesture runs
// inside this one call, up to the session's ended line.
void ProbeSimpleDragSourceView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_press.beginsDrag(event->scenePosition())) return;
    record(DragProbeLine::sourceDragBegan());
    // The drag must live on the heap: Qt deletes it after the drag has finished.
    auto* drag = new QDrag(this);
    drag->setMimeData(fileURLData({m_fileURL}));
    QPixmap image(kDragImageSize, kDragImageSize);
    image.fill(sourceColor(this));
    drag->setPixmap(image);
    record(DragProbeLine::sourceSessionBegan());
    // Blocks in the drag's own event loop until the drop or the cancel. The result is
    // Qt::IgnoreAction when nobody took the drag; after a move the file still stays in place,
    // since nothing here removes it.
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    record(DragProbeLine::sourceSessionEnded(dropActionsMask(result)));
}

void ProbeSimpleDragSourceView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_press.release();
    record(DragProbeLine::sourceMouseUp());
    event->accept();
}

// ---- Table -------------------------------------------------------------------

ProbeTableView::ProbeTableView(std::array<std::filesystem::path, 2> fileURLs, QWidget* parent)
    : QTableWidget(static_cast<int>(fileURLs.size()), 1, parent), m_fileURLs(std::move(fileURLs)) {
    setAutomationIdentifier(this, kDragProbeTableID);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // Fixed rows of 32 px take 2 × 32 = 64 of the table's 72 px, so both rows show at once and the
    // scroll bars can stay off.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kParticipantWidth, kTableHeight);
    for (int row = 0; row < rowCount(); ++row) {
        // The item carries no text; it gives the row its selection and drag flags, while the label
        // set below shows the title. Leaving out the editable flag keeps a double click from
        // opening an editor.
        auto* item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        setItem(row, 0, item);
        const QString title = QStringLiteral("Probe Row %1").arg(row);
        auto* cell = new QLabel(title);
        cell->setContentsMargins(8, 0, 0, 0);
        cell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Presses reach the table, which selects and drags.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        cell->setAccessibleName(title);
        setAutomationIdentifier(cell, QString::fromUtf8(kDragProbeRowIDPrefix) + QString::number(row));
        setCellWidget(row, 0, cell);
    }
}

// Records before the base class handles the press, so the count is the selection as it was before
// this click: a first click on row 1 logs row 1 with 0 selected. The row is -1 when the press lies
// below the last row.
void ProbeTableView::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(static_cast<int>(event->position().y()));
    const int selected = selectionModel() ? static_cast<int>(selectionModel()->selectedRows().size()) : 0;
    record(DragProbeLine::tableMouseDown(row, selected));
    QTableWidget::mousePressEvent(event);
}

// Sorts the rows and drops repeats, so files and writer lines come in row order whatever the order
// of selection: rows 1, 0, 1 give lines for 0 and 1. Rows outside the file array are skipped, and
// null is returned when no file is left. Each call writes its lines, even without a drag.
QMimeData* ProbeTableView::mimeData(const QList<QTableWidgetItem*>& items) const {
    std::vector<int> rows;
    for (const QTableWidgetItem* item : items)
        if (item) rows.push_back(item->row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::filesystem::path> files;
    for (const int row : rows) {
        if (row < 0 || row >= static_cast<int>(m_fileURLs.size())) continue;
        record(DragProbeLine::writer(row));
        files.push_back(m_fileURLs[static_cast<std::size_t>(row)]);
    }
    return files.empty() ? nullptr : fileURLData(files);
}

// Replaces the base version, which removes the dragged rows after a move; here the rows stay. The
// mime data is made first, so the writer lines precede the session's began line, and an empty
// selection starts no session.
void ProbeTableView::startDrag(Qt::DropActions) {
    QMimeData* data = mimeData(selectedItems());
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    record(DragProbeLine::tableSessionBegan());
    // Offers all three operations whatever the view asked for, with move as the default one.
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, Qt::MoveAction);
    record(DragProbeLine::tableSessionEnded(dropActionsMask(result)));
}

// ---- Drop target -------------------------------------------------------------

ProbeDropTargetView::ProbeDropTargetView(QWidget* parent) : QWidget(parent), m_value(kDragProbeTargetIdle) {
    installProbeAccessibility();
    setAutomationIdentifier(this, kDragProbeDestinationID);
    setAccessibleName(QStringLiteral("Probe drop destination"));
    setAcceptDrops(true);
    setFixedSize(kParticipantWidth, kDestinationHeight);
}

// Does nothing for an unchanged value, so listeners hear of real changes only. The new value is
// stored before the event goes out, because a client that reacts to it reads the value back
// through accessibleValue().
void ProbeDropTargetView::setAccessibleValue(const char* value) {
    const QString text = QString::fromUtf8(value);
    if (text == m_value) return;
    m_value = text;
    QAccessibleValueChangeEvent changed(this, m_value);
    QAccessible::updateAccessibility(&changed);
}

void ProbeDropTargetView::paintEvent(QPaintEvent*) { paintRounded(this, destinationColor(this), kDestinationAlpha); }

// A drag without URLs is refused unlogged, while one whose URLs yield no files is logged with a
// count of 0 and then refused. Setting the action before accepting answers move even when the
// source proposed another operation.
void ProbeDropTargetView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags offering file URLs are the target's to see.
    if (!event->mimeData() || !event->mimeData()->hasUrls()) return event->ignore();
    const int files = fileURLCount(event->mimeData());
    record(DragProbeLine::entered(files, dropActionsMask(event->possibleActions())));
    if (files < 1) return event->ignore();
    setAccessibleValue(kDragProbeTargetReady);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Repeats the answer given on entry, as Qt asks again while the pointer moves; these events leave
// no line in the log.
void ProbeDropTargetView::dragMoveEvent(QDragMoveEvent* event) {
    if (fileURLCount(event->mimeData()) < 1) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ProbeDropTargetView::dragLeaveEvent(QDragLeaveEvent* event) {
    record(DragProbeLine::exited());
    setAccessibleValue(kDragProbeTargetIdle);
    event->accept();
}

// An accepted drop writes two lines with the same count, prepared and then performed; a refused
// one stops after prepared.
void ProbeDropTargetView::dropEvent(QDropEvent* event) {
    const int files = fileURLCount(event->mimeData());
    record(DragProbeLine::prepared(files));
    if (files < 1) return event->ignore();
    record(DragProbeLine::performed(files));
    // Qt sends no leave event after a drop, so the value has to return to idle here as well as in
    // dragLeaveEvent().
    setAccessibleValue(kDragProbeTargetIdle);
    // This action is what the source's exec() returns, and so what its ended line reports.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// ---- Caption -----------------------------------------------------------------

ProbeSectionLabel::ProbeSectionLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    tovrinFont(this, TovrinTypographyRole::caption, QFont::DemiBold);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

// ---- Window and controller ---------------------------------------------------

std::unique_ptr<QWidget> makeDragProbeWindow(const DragProbePayloadFiles& files) {
    auto window = std::make_unique<ProbeWindow>();
    window->setWindowTitle(QString::fromUtf8(kDragProbeWindowTitle));
    window->setFixedSize(kWindowWidth, kWindowHeight);
    tovrinBackground(window.get(), TovrinColorRole::window);
    auto* stack = new QVBoxLayout(window.get());
    stack->setContentsMargins(kInset, kInset, kInset, kInset);
    stack->setSpacing(kSpacing);
    // The views are created without a parent; adding them to the layout makes them children of the
    // window, which then deletes them. The order of the calls is the order from top to bottom.
    const auto add = [stack](QWidget* view) { stack->addWidget(view, 0, Qt::AlignLeft); };
    add(new ProbeSectionLabel(QStringLiteral("Simple source")));
    add(new ProbeSimpleDragSourceView(files.simple));
    add(new ProbeSectionLabel(QStringLiteral("Two-row table")));
    add(new ProbeTableView(files.rows));
    add(new ProbeSectionLabel(QStringLiteral("Destination")));
    add(new ProbeDropTargetView);
    // Takes up the spare height, so the participants stay packed at the top of the fixed-size
    // window.
    stack->addStretch(1);
    (new Probe(QString::fromUtf8(kDragProbeWindowProbe), window.get()))->setText(QStringLiteral("shown"));
    return window;
}

// m_files is declared before m_window and so is initialised first. The window copies its paths
// from it, so the two members must keep that order.
UITestDragProbeController::UITestDragProbeController(const UITestLaunchConfiguration& configuration, QObject* parent)
    : QObject(parent), m_files(writeDragProbePayloads(configuration.rootURL)), m_window(makeDragProbeWindow(m_files)) {
    // With no screen the window keeps its default position. On a 1920 × 1080 area at the origin
    // the centre is (959, 539), so the window goes to 959 - 210 = 749 and 539 - 215 = 324.
    if (const QList<QScreen*> screens = QGuiApplication::screens(); !screens.isEmpty()) {
        const QPoint centre = screens.front()->availableGeometry().center();
        m_window->move(centre.x() - kWindowWidth / 2, centre.y() - kWindowHeight / 2);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    s_installed = this;
}

UITestDragProbeController::~UITestDragProbeController() {
    // Clears the pointer only if it still names this controller, so destroying an older one does
    // not hide a newer one.
    if (s_installed == this) s_installed = nullptr;
}

// A call that asks for no probe does not use up the single chance: a plain call gives null, the
// next one that asks gets the probe, and every later one gets null. The flag is set before
// construction, so a constructor that throws also ends the attempts.
std::unique_ptr<UITestDragProbeController> UITestDragProbeController::installIfRequested(
    const std::vector<std::string>& arguments, const LaunchEnvironment& environment) {
    if (s_didInstall) return nullptr;
    const auto configuration = dragProbeConfiguration(arguments, environment);
    if (!configuration) return nullptr;
    s_didInstall = true;
    return std::make_unique<UITestDragProbeController>(*configuration);
}

UITestDragProbeController* UITestDragProbeController::installed() { return s_installed; }

}  // namespace tovrin
