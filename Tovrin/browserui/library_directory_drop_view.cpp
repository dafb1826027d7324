/*
 * Turns file drags over a wrapped widget into a copy or move request for the file actions. Each
 * enter, move and drop event works out the operation afresh, and showOperation() is the one place
 * that stores it and brings label, accessible description and highlight into line. The highlight
 * is painted in layers: the fill by the view itself below the content, the border by a child
 * raised above it, and the label on top. The child overlays are outside the layout, so
 * placeOverlays() must run after anything that changes size, text, font or stacking.
 */
#include "Tovrin/browserui/library_directory_drop_view.h"

#include "Tovrin/appstate/fileactions/file_actions_model.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/files/standardized_path.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>
#include <string>

namespace tovrin {
namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A stroke is centred on its path, so the shape is pulled in by half the border width to keep it
// inside the widget: 1.5 gives an inset of 0.75 on each side. Zero width needs the explicit NoPen,
// because a QPen of width 0 still draws a line one pixel wide.
void paintRoundedRect(QWidget& widget, const QColor& fill, const QColor& border, double borderWidth) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = borderWidth / 2;
    const QRectF shape = QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(shape, LibraryDirectoryDropView::kCornerRadius, LibraryDirectoryDropView::kCornerRadius);
}

// The operation label: text on a rounded under-page background.
class OperationLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            const QColor background = withAlpha(palette().color(QPalette::Window),
                                                LibraryDirectoryDropView::kLabelBackgroundAlpha);
            paintRoundedRect(*this, background, Qt::transparent, 0);
        }
        // Comes after the background, which would otherwise cover the text.
        QLabel::paintEvent(event);
    }
};

// Groups the wrapped content for assistive technology.
QAccessibleInterface* dropViewAccessible(const QString& key, QObject* object) {
    // Qt offers a factory objects of other classes too; returning null leaves those to the
    // remaining factories.
    if (key != QLatin1String(LibraryDirectoryDropView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<LibraryDirectoryDropView*>(object);
    return view ? new QAccessibleWidget(view, QAccessible::Grouping) : nullptr;
}

// Every view's constructor calls this, but the factory is process-wide, so the flag lets it be
// installed once.
void installAccessibleFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(dropViewAccessible); });
}

std::vector<std::filesystem::path> dragFileURLs(const QDropEvent& event) {
    if (!event.mimeData()) return {};
    return dropFileURLs(*event.mimeData());
}

// The folder's own name; "/" for the root.
QString lastPathComponent(const std::filesystem::path& folder) {
    const std::filesystem::path standard(standardizedPath(folder.native()));
    // The root has no file name, so filename() is empty for "/" and the whole path is used
    // instead.
    const std::string name = standard.filename().string();
    return QString::fromStdString(name.empty() ? standard.string() : name);
}

void recordDragEvent(const char* name, std::size_t urls, std::optional<std::uint64_t> mask = std::nullopt) {
    std::string line = std::string(name) + " urls=" + std::to_string(urls);
    if (mask) line += " mask=" + std::to_string(*mask);
    UITestDragEventRecorder::record(line + "\n");
}

}  // namespace

// The highlight's border sits above the content, as the fill sits below it.
class LibraryDirectoryDropView::Border final : public QWidget {
public:
    explicit Border(LibraryDirectoryDropView* view) : QWidget(view), m_view(view) {
        // The border covers the whole view, so without this it would take the clicks meant for the
        // content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Reads the operation from the view instead of keeping a copy, so showOperation() only has
        // to request a repaint.
        if (!m_view->currentOperation()) return;
        const QColor accent = m_view->palette().color(QPalette::Highlight);
        paintRoundedRect(*this, Qt::transparent, withAlpha(accent, kHighlightBorderAlpha), kBorderWidth);
    }

private:
    LibraryDirectoryDropView* m_view;
};

LibraryDirectoryDropView::LibraryDirectoryDropView(QWidget* parent)
    : QWidget(parent), m_volumes(std::make_shared<MountedVolumeFacts>()) {
    installAccessibleFactory();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_border = new Border(this);
    m_operationLabel = new OperationLabel(this);
    m_operationLabel->setObjectName(QStringLiteral("operationLabel"));
    m_operationLabel->hide();
    setAcceptDrops(true);
    // applyStyle() and showOperation() use the label and the border without checking them, so both
    // must have been created by now.
    applyStyle();
    showOperation(std::nullopt);
}

LibraryDirectoryDropView::~LibraryDirectoryDropView() = default;

// The early return matters for more than speed: passing the current content again would otherwise
// delete it and then add the dead pointer to the layout. Null removes the content. A newly added
// child lies on top of its siblings, so the overlays are raised again, and updateGeometry()
// reports the changed size hints. m_content is a plain pointer, so content should be deleted
// through here.
void LibraryDirectoryDropView::setContent(QWidget* content) {
    if (content == m_content) return;
    delete m_content;
    m_content = content;
    if (m_content) layout()->addWidget(m_content);
    placeOverlays();
    updateGeometry();
}

void LibraryDirectoryDropView::setDestination(const std::filesystem::path& folder) {
    m_destination = folder;
    showOperation(m_currentOperation);  // the accessible value names the folder
}

void LibraryDirectoryDropView::setFileActions(FileActionsModel* fileActions) { m_fileActions = fileActions; }

FileActionsModel* LibraryDirectoryDropView::fileActions() const { return m_fileActions.data(); }

void LibraryDirectoryDropView::setAccessibility(const QString& identifier, const QString& label) {
    setObjectName(identifier);
    setAccessibleName(label);
}

void LibraryDirectoryDropView::setVolumeFacts(std::shared_ptr<const VolumeFactsProvider> volumes) {
    // Null keeps the present provider, as chooseOperation() dereferences m_volumes unchecked.
    if (volumes) m_volumes = std::move(volumes);
}

QString LibraryDirectoryDropView::operationLabelText() const { return m_operationLabel->text(); }

// Tests the label's own hidden flag, so the answer is right even when the view itself isn't on
// screen.
bool LibraryDirectoryDropView::isOperationLabelShown() const { return !m_operationLabel->isHidden(); }

QString LibraryDirectoryDropView::accessibilityValue() const { return accessibleDescription(); }

// Content of 120x16 gives 120x22, and no content gives 0x22.
QSize LibraryDirectoryDropView::sizeHint() const {
    const QSize content = m_content ? m_content->sizeHint() : QSize(0, 0);
    return {content.width(), std::max(kMinimumHeight, content.height())};
}

QSize LibraryDirectoryDropView::minimumSizeHint() const {
    const QSize content = m_content ? m_content->minimumSizeHint() : QSize(0, 0);
    // A plain widget without a layout reports -1x-1 as its minimum, which becomes 0x22 here.
    return {std::max(0, content.width()), std::max(kMinimumHeight, content.height())};
}

std::optional<LibraryDropOperation> LibraryDirectoryDropView::chooseOperation(
    const QDropEvent& event, const std::vector<std::filesystem::path>& urls) const {
    return chooseLibraryDropOperation(urls, m_destination, event.possibleActions(), event.modifiers(), *m_volumes);
}

// Qt sends moves to a widget only after it has accepted the enter, so a drag refused here isn't
// reconsidered until it enters again.
void LibraryDirectoryDropView::dragEnterEvent(QDragEnterEvent* event) {
    const auto urls = dragFileURLs(*event);
    recordDragEvent("entered", urls.size(), dropActionsMask(event->possibleActions()));
    const auto operation = chooseOperation(*event, urls);
    if (!operation) {
        event->ignore();
        return;
    }
    showOperation(operation);
    // accept() keeps the action set here, while acceptProposedAction() would put the proposed one
    // back.
    event->setDropAction(dropAction(*operation));
    event->accept();
}

// Chooses again on each move because the modifier keys can change during the drag. Without an
// operation the highlight goes out, but later moves can bring it back.
void LibraryDirectoryDropView::dragMoveEvent(QDragMoveEvent* event) {
    const auto urls = dragFileURLs(*event);
    const auto operation = chooseOperation(*event, urls);
    showOperation(operation);
    if (!operation) {
        event->ignore();
        return;
    }
    event->setDropAction(dropAction(*operation));
    event->accept();
}

void LibraryDirectoryDropView::dragLeaveEvent(QDragLeaveEvent* event) {
    showOperation(std::nullopt);
    event->accept();
}

// Qt has a single drop call; the drag log still gets a prepare and a perform line.
void LibraryDirectoryDropView::dropEvent(QDropEvent* event) {
    const auto urls = dragFileURLs(*event);
    recordDragEvent("prepare", urls.size());
    // Qt sends no leave event after a drop, so the highlight is cleared here, before the checks,
    // to cover refused drops too.
    showOperation(std::nullopt);
    if (urls.empty()) {
        event->ignore();
        return;
    }
    recordDragEvent("perform", urls.size());
    // Chosen from the drop event itself, as the stored operation has just been cleared. The
    // perform line is already written, so a drop refused here is logged as well.
    const auto operation = chooseOperation(*event, urls);
    if (!operation || !m_fileActions) {
        event->ignore();
        return;
    }
    event->setDropAction(dropAction(*operation));
    event->accept();
    // The transfer starts after the drop has been answered; the view does
    // not look at its outcome.
    QTimer::singleShot(0, m_fileActions.data(),
                       [fileActions = m_fileActions, urls, destination = m_destination, operation = *operation] {
                           // The lambda holds copies of the paths and the destination, so a
                           // setDestination() call before the timer fires doesn't redirect this
                           // transfer. If the model is destroyed first, the transfer isn't
                           // started.
                           if (fileActions) fileActions->transferDroppedItems(urls, destination, operation);
                       });
}

void LibraryDirectoryDropView::paintEvent(QPaintEvent*) {
    if (!m_currentOperation) return;
    const QColor accent = palette().color(QPalette::Highlight);
    paintRoundedRect(*this, withAlpha(accent, kHighlightFillAlpha), Qt::transparent, 0);
}

void LibraryDirectoryDropView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// A new font changes the label's size, so it is placed again after restyling. applyStyle() changes
// the label's palette and font, not the view's, so it doesn't trigger this handler again.
void LibraryDirectoryDropView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyStyle();
        placeOverlays();
    }
}

void LibraryDirectoryDropView::applyStyle() {
    QPalette labelPalette = m_operationLabel->palette();
    labelPalette.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    m_operationLabel->setPalette(labelPalette);
    m_operationLabel->setFont(textStyleFont(TovrinTextStyle::caption1));
}

// The operation is stored first because both paint handlers read it, and the text is set before
// placeOverlays(), which sizes the label to it. A move with destination "/" is described as "Move
// to /".
void LibraryDirectoryDropView::showOperation(std::optional<LibraryDropOperation> operation) {
    m_currentOperation = operation;
    const QString verb = !operation ? QString()
                         : *operation == LibraryDropOperation::copy ? QStringLiteral("Copy")
                                                                     : QStringLiteral("Move");
    m_operationLabel->setText(operation ? QStringLiteral("  ") + verb + QStringLiteral(" here  ") : QString());
    m_operationLabel->setHidden(!operation);
    setAccessibleDescription(operation ? verb + QStringLiteral(" to ") + lastPathComponent(m_destination)
                                       : QStringLiteral("Folder drop target"));
    placeOverlays();
    update();
    m_border->update();
}

void LibraryDirectoryDropView::placeOverlays() {
    m_border->setGeometry(rect());
    m_border->raise();
    m_operationLabel->adjustSize();
    const QSize label = m_operationLabel->size();
    // Right-aligned and vertically centred: in a 300x22 view an 80x16 label lands at x = 300 - 8 -
    // 80 = 212, y = 3. In a view 60 wide x is -28, so the start of the text is cut off.
    m_operationLabel->move(width() - kLabelTrailingInset - label.width(), (height() - label.height()) / 2);
    // Raised after the border, so the label ends up topmost.
    m_operationLabel->raise();
}

}  // namespace tovrin
