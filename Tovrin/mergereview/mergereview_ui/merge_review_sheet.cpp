/*
 * Builds the merge review dialog and keeps its widgets in step with one review model. The widgets
 * send commands to the model; its property changes come back through the binder to refresh(),
 * which writes the texts, enabled states, size and probes again from the model. build() runs once,
 * while attach() runs for the first model and again whenever setModel() puts another in its place.
 * Range, duration and preview panels are panes of an overlay above the content, made and removed
 * by showDetail() as the model's detail changes. Showing and hiding the dialog drives the model's
 * appear() and disappear().
 */
#include "Tovrin/mergereview/mergereview_ui/merge_review_sheet.h"

#include "Tovrin/appstate/merge/merge_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/layout_pieces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tovrin {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Makes a parentless label, which belongs to no one until a layout or a parent takes it. Plain
// text is set because QLabel otherwise detects rich text, and a title such as "<b>x</b>" would
// lose its brackets. A null identifier leaves the label without an automation identifier.
QLabel* label(const char* identifier, TovrinTypographyRole role) {
    auto* made = new QLabel;
    made->setTextFormat(Qt::PlainText);
    tovrinFont(made, role);
    if (identifier) setAutomationIdentifier(made, identifier);
    return made;
}

// Content hidden from accessibility keeps its place on screen (disabled
// under a detail panel) but shows assistive technologies no children.
constexpr char kAccessibilityHidden[] = "tovrinAccessibilityHidden";

// Reads the property anew on every question, so hiding takes effect on an interface that Qt has
// already made and kept. The child count, child and index answers must agree: hidden gives 0, null
// and -1, so a client cannot reach a child by one way that another denies.
class HideableAccessible final : public QAccessibleWidget {
public:
    explicit HideableAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
    int childCount() const override { return hidden() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override { return hidden() ? nullptr : QAccessibleWidget::child(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return hidden() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessible::State state() const override {
        QAccessible::State made = QAccessibleWidget::state();
        if (hidden()) made.invisible = true;
        return made;
    }

private:
    bool hidden() const { return widget()->property(kAccessibilityHidden).toBool(); }
};

// Qt offers a factory the class names of an object from the most derived upwards. Only a plain
// QWidget key with the property set is taken; null leaves other objects to Qt's further factories.
// The test is isValid(), not the value, so a widget marked false is taken too and can be hidden
// later.
QAccessibleInterface* hideableAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String("QWidget") || !object || !object->isWidgetType() ||
        !object->property(kAccessibilityHidden).isValid())
        return nullptr;
    return new HideableAccessible(static_cast<QWidget*>(object));
}

// Must run before anything asks for the widget's interface (they are kept).
void makeAccessibilityHideable(QWidget* widget) {
    // A function-local static runs its initializer once per process, so opening several sheets
    // installs one factory, not one for each.
    static const bool installed = [] {
        QAccessible::installFactory(hideableAccessible);
        return true;
    }();
    (void)installed;
    // False is still a valid property value: it marks the widget for the factory while its
    // children stay exposed.
    widget->setProperty(kAccessibilityHidden, false);
}

// Runs on every refresh of the sheet, so an unchanged value returns early and assistive
// technologies hear of real changes only. The property is written before the event is sent,
// because a client may ask for the children while handling it.
void setAccessibilityHidden(QWidget* widget, bool hidden) {
    if (widget->property(kAccessibilityHidden).toBool() == hidden) return;
    widget->setProperty(kAccessibilityHidden, hidden);
    QAccessibleEvent changed(widget, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

// The header's frame: as tall as the header at its width while the sheet
// has room, shorter (the header scrolling, its bar beside it) only when the
// sheet is too short. Its height follows the header as lines come and go.
class HeaderScrollArea final : public QScrollArea {
public:
    // A title row and a little more stays in sight however short the sheet.
    static constexpr int kMinimumHeight = 48;

    // Between the texts and the bar while the header scrolls.
    static constexpr int kBarGap = 6;

    // The Maximum policy makes sizeHint() the upper limit: spare height goes to the entries, and a
    // short sheet can press the frame down to minimumSizeHint(). The filter on the scroll bar
    // feeds the margin change in eventFilter().
    HeaderScrollArea() {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // Its controls take the keyboard, the frame itself never.
        setFocusPolicy(Qt::NoFocus);
        verticalScrollBar()->installEventFilter(this);
    }

    // Before the first layout there may be no width yet, and the header's own hint stands in. With
    // a header 180 high at the current width and no frame margins, the hint is 180 high and the
    // minimum is 48; a header only 30 high gives 30 for both, so the minimum never exceeds the
    // hint.
    QSize sizeHint() const override {
        const QWidget* header = widget();
        if (!header) return QScrollArea::sizeHint();
        const QSize hint = header->sizeHint();
        // The width without a bar: the height does not change as the bar comes and goes.
        const int width = contentsRect().width() > 0 ? contentsRect().width() : hint.width();
        const int height = header->hasHeightForWidth() ? header->heightForWidth(width) : hint.height();
        const QMargins frame = contentsMargins();
        return {hint.width() + frame.left() + frame.right(), std::max(height, 0) + frame.top() + frame.bottom()};
    }
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), kMinimumHeight)}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A LayoutRequest reaches the header when a line in it appears, goes or changes its size.
        // updateGeometry() then makes the outer layout ask for sizeHint() again; without it the
        // frame would keep its old height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        // The bar beside the texts, never against them: "Total 00:10" ends where the bar would start.
        if (watched == verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            setViewportMargins(0, 0, event->type() == QEvent::Show ? kBarGap : 0, 0);
        // The base class must still see the events, since QScrollArea relies on this filter to
        // follow its widget's size.
        return QScrollArea::eventFilter(watched, event);
    }
};

// Keeps a line's place while it is hidden, so what stands below never moves.
void keepsPlace(QWidget* line, bool keeps = true) {
    // By default a layout gives a hidden widget no room; this policy flag makes it keep the room.
    QSizePolicy policy = line->sizePolicy();
    policy.setRetainSizeWhenHidden(keeps);
    line->setSizePolicy(policy);
}

// A layout with nothing in it yet, for the other parts of the sheet.
QVBoxLayout* place(QWidget* host) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

}  // namespace

// Returns null when the model finds no pending review to show. Otherwise the caller gets a sheet
// parented to the window, not yet shown.
MergeReviewSheet* MergeReviewSheet::forPendingReview(const MergeReviewModels& models, MergePreviewThumbnails thumbnails,
                                                     FocusedValues* focused, QWidget* window) {
    auto model = MergeReviewModel::forPendingReview(models);
    if (!model) return nullptr;
    auto* sheet = new MergeReviewSheet(std::move(model), focused, window);
    sheet->setPanelServices({MergeRangeEditorState::reader(models.merge), thumbnails,
                             [] { return std::make_unique<CompositionPreviewPlayer>(); }});
    sheet->m_entries->setThumbnails(thumbnails);
    // The constructor has already filled the list once, before the thumbnails were known, so it is
    // filled again with rows that use them.
    sheet->m_entries->refresh();
    // The merge may replace the review while it is shown.
    sheet->m_binder.bind(sheet->m_probe, models.merge, {MergeProperty::pendingMergeReview}, [sheet, models] {
        // No pending review, or the one already shown, leaves the sheet alone; only a different
        // request id swaps the model. This binding is held under m_probe rather than the sheet, so
        // the unbind(this) within setModel() leaves it in place for the next replacement.
        const auto& pending = models.merge.pendingMergeReview();
        if (!pending || pending->id() == sheet->model().request().id()) return;
        if (auto replacing = MergeReviewModel::forPendingReview(models)) sheet->setModel(std::move(replacing));
    });
    return sheet;
}

// The order matters: the probes must exist before attach(), whose refresh() writes to them, and
// build() must come before attach() because refresh() touches nearly every widget without a null
// check.
MergeReviewSheet::MergeReviewSheet(std::unique_ptr<MergeReviewModel> model, FocusedValues* focused, QWidget* window)
    : QDialog(window), m_model(std::move(model)), m_focused(focused), m_window(window) {
    setWindowModality(Qt::WindowModal);
    m_probe = new Probe(QString::fromUtf8(kProbe), this);
    m_orderProbe = new Probe(QString::fromUtf8(kOrderProbe), this);
    m_statusProbe = new Probe(QString::fromUtf8(kStatusProbe), this);
    build();
    // The window's menu shortcuts do not reach a modal sheet: Undo and Redo here.
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto* redo = new QAction(this);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // A shortcut works only once its action is added to a widget. The context covers the sheet and
    // its children, so the keys act wherever the focus is inside it.
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    // m_model is read when the key is pressed, not captured, so Undo and Redo follow a model that
    // setModel() has put in place since. The callback offers the step to a focused text field.
    connect(undo, &QAction::triggered, this, [this] { m_model->editActions([this](bool r) { return stepFocusedField(r); }).undo(); });
    connect(redo, &QAction::triggered, this, [this] { m_model->editActions([this](bool r) { return stepFocusedField(r); }).redo(); });
    if (window) window->installEventFilter(this);
    attach();
}

// The published edit actions hold a callback that captures this sheet, so they must be withdrawn
// before it is gone.
MergeReviewSheet::~MergeReviewSheet() {
    if (m_focused) m_focused->withdraw(this, QString::fromUtf8(kMergeReviewEditActionsKey));
}

// Only makes and places the widgets; the texts that depend on the review come later, from
// refresh(). Everything goes into m_content, the overlay's base, so disabling that one widget
// disables the whole sheet under a panel while the panel, a separate pane, stays usable.
void MergeReviewSheet::build() {
    m_overlay = new OverlayContainer(nullptr, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_overlay);
    m_content = new QWidget;
    makeAccessibilityHideable(m_content);
    m_overlay->setBase(m_content);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(8);

    // 1. The header: whole when it fits, else scrolled.
    m_header = new QWidget;
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    m_title = label(MergeReviewIDs::title, TovrinTypographyRole::sectionHeading);
    m_total = label(MergeReviewIDs::totalDuration, TovrinTypographyRole::numericReadout);
    tovrinFont(m_total, TovrinTypographyRole::numericReadout, QFont::Bold);
    titleRow->addWidget(m_title, 0, Qt::AlignBaseline);
    titleRow->addStretch(1);
    titleRow->addWidget(m_total, 0, Qt::AlignBaseline);
    header->addLayout(titleRow);
    auto* summaryRow = new QHBoxLayout;
    m_summary = label(MergeReviewIDs::summary, TovrinTypographyRole::metadata);
    m_outputMode = label(MergeReviewIDs::outputMode, TovrinTypographyRole::metadata);
    for (QLabel* secondary : {m_summary, m_outputMode}) tovrinForeground(secondary, TovrinColorRole::secondaryText);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    summaryRow->addWidget(m_outputMode);
    header->addLayout(summaryRow);
    header->addWidget(tovrinSeparatorLine());
    auto* outputSettings = new QVBoxLayout;
    outputSettings->setSpacing(6);
    auto* heading = label(nullptr, TovrinTypographyRole::bodyEmphasized);
    heading->setText(QString::fromUtf8(MergeReviewModel::kOutputSettingsHeading));
    outputSettings->addWidget(heading);
    auto* pickers = new QWidget;
    m_outputSettingsPlace = place(pickers);
    m_outputSettings = new MergeOutputSettingsView;
    m_outputSettingsPlace->addWidget(m_outputSettings);
    outputSettings->addWidget(pickers);
    m_tails = new QWidget;
    m_tailsPlace = place(m_tails);
    tovrinFont(m_tails, TovrinTypographyRole::metadata);
    m_tailsView = new MergeTailsView;
    m_tailsPlace->addWidget(m_tailsView);
    outputSettings->addWidget(m_tails);
    m_status = label(MergeReviewIDs::sourceStatus, TovrinTypographyRole::metadata);
    m_status->setWordWrap(true);
    // Shown while the sources are checked, then gone: its place stays.
    keepsPlace(m_status);
    tovrinForeground(m_status, TovrinColorRole::secondaryText);
    outputSettings->addWidget(m_status);
    header->addLayout(outputSettings);
    header->addWidget(tovrinSeparatorLine());
    m_headerScroll = new HeaderScrollArea;
    m_headerScroll->setFrameShape(QFrame::NoFrame);
    // The header takes the width of the viewport, so its lines wrap there instead of running on
    // past the edge, where no horizontal bar could reach them.
    m_headerScroll->setWidgetResizable(true);
    m_headerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_headerScroll->setWidget(m_header);
    stack->addWidget(m_headerScroll);

    // 2. The arrangement block.
    auto* arrangement = new QWidget;
    m_arrangementPlace = place(arrangement);
    m_arrangement = new MergeArrangementView;
    m_arrangementPlace->addWidget(m_arrangement);
    stack->addWidget(arrangement);

    // 3. The entries, taking what height is left (at least 80).
    m_entries = new MergeEntriesList;
    setAutomationIdentifier(m_entries, MergeReviewIDs::entries);
    m_entries->setMinimumHeight(80);
    // Lets eventFilter() report the list's gain and loss of focus to the model.
    m_entries->installEventFilter(this);
    stack->addWidget(m_entries, 1);
    m_noImages = label(MergeReviewIDs::noImages, TovrinTypographyRole::metadata);
    m_noImages->setText(QString::fromUtf8(MergeReviewModel::kNoImagesNote));
    tovrinForeground(m_noImages, TovrinColorRole::secondaryText);
    stack->addWidget(m_noImages);

    // 4. Where the merge is saved.
    auto* destinationRow = new QHBoxLayout;
    destinationRow->setSpacing(6);
    auto* folder = new TovrinSymbolLabel("folder", TovrinColorRole::secondaryText);
    m_destination = new ElidingLabel(QString());
    setAutomationIdentifier(m_destination, MergeReviewIDs::destination);
    tovrinFont(m_destination, TovrinTypographyRole::metadata);
    m_changeDestination = new QPushButton;
    // Push buttons in a QDialog are auto-default, so Enter on a focused one would press it. With
    // this off, here and on Cancel, Enter stays with Merge, the default button.
    m_changeDestination->setAutoDefault(false);
    setAutomationIdentifier(m_changeDestination, MergeReviewIDs::changeDestination);
    tovrinFont(m_changeDestination, TovrinTypographyRole::metadata);
    connect(m_changeDestination, &QPushButton::clicked, this, [this] { m_model->toggleForceAsk(); });
    destinationRow->addWidget(folder);
    destinationRow->addWidget(m_destination, 1);
    destinationRow->addWidget(m_changeDestination);
    stack->addLayout(destinationRow);

    // 5. The footer.
    auto* footer = new QHBoxLayout;
    m_cancel = new QPushButton(QString::fromUtf8(MergeReviewModel::kCancel));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    m_moveShortcutHolder = new QWidget;
    // Takes no room and exists to be the parent of the move shortcuts. Qt fires a shortcut only
    // while its parent widget is visible and enabled, so the holder must not be hidden, and as
    // part of m_content it silences the move keys while a detail panel is open.
    m_moveShortcutHolder->setFixedSize(0, 0);
    m_moveShortcutHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Window-wide: they act wherever the focus is in the sheet.
    const std::pair<const CommandShortcutPolicy::Shortcut*, int> moves[] = {{&CommandShortcutPolicy::moveEntryUp, -1},
                                                                             {&CommandShortcutPolicy::moveEntryDown, +1}};
    for (const auto& [row, by] : moves) {
        auto* shortcut = new QShortcut(linuxShortcutSequence(*row), m_moveShortcutHolder);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(QString::fromUtf8(row->action.data(), static_cast<int>(row->action.size())));
        // The init-capture copies the step, since a C++17 lambda cannot capture a structured
        // binding by its bare name.
        connect(shortcut, &QShortcut::activated, this, [this, by = by] { m_model->moveSelection(by); });
        m_moveShortcuts.push_back(shortcut);
    }
    m_merge = new QPushButton(QString::fromUtf8(MergeReviewModel::kMerge));
    m_merge->setDefault(true);
    setAutomationIdentifier(m_merge, MergeReviewIDs::merge);
    connect(m_merge, &QPushButton::clicked, this, [this] { m_model->confirm(); });
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    footer->addWidget(m_moveShortcutHolder);
    footer->addWidget(m_merge);
    stack->addLayout(footer);
}

// Whether the old model had appeared is read before it is replaced, because a sheet already on
// screen gets no new show event and the new model would otherwise never be told to appear. The old
// bindings go first, as the assignment destroys the model they watch.
void MergeReviewSheet::setModel(std::unique_ptr<MergeReviewModel> model) {
    const bool shown = m_model && m_model->isAppeared();
    m_binder.unbind(this);
    m_model = std::move(model);
    attach();
    if (shown) m_model->appear();
}

// Ties the sheet to the current m_model. Whatever changes it must come through here, or the
// bindings, the published edit actions and the entries list would still refer to the former model.
void MergeReviewSheet::attach() {
    m_binder.bind(this, *m_model,
                  {MergeReviewProperty::editor, MergeReviewProperty::preparedDestinationKey,
                   MergeReviewProperty::destinationError, MergeReviewProperty::preparedSourceIDs,
                   MergeReviewProperty::sourcePreparationError, MergeReviewProperty::detail,
                   MergeReviewProperty::reviewHasFocus, MergeReviewProperty::directoryRulesRevision,
                   MergeReviewProperty::availableSize, MergeReviewProperty::confirming},
                  [this] { refresh(); });
    if (m_focused)
        m_focused->publish(this, QString::fromUtf8(kMergeReviewEditActionsKey),
                           m_model->editActions([this](bool redo) { return stepFocusedField(redo); }));
    // Set once per model, not in refresh(), so a model whose showsImages() could change during its
    // life would need this moved there.
    m_tails->setVisible(m_model->showsImages());
    m_entries->setReview(m_model.get());
    // The window's size goes to the model first, since refresh() fixes the sheet's size from what
    // the model then reports.
    followWindowSize();
    refresh();
}

// Rewrites the sheet from the model and may run any number of times; it keeps no state of its own
// between runs. Optional texts are cleared as well as hidden, so no old text remains in a hidden
// label.
void MergeReviewSheet::refresh() {
    const MergeReviewModel& review = *m_model;
    const QString title = qt(review.title());
    setWindowTitle(title);
    m_title->setText(title);
    const auto total = review.totalDurationText();
    m_total->setVisible(total.has_value());
    m_total->setText(total ? qt(*total) : QString());
    m_summary->setText(qt(review.summaryText()));
    const auto mode = review.outputModeText();
    m_outputMode->setVisible(mode.has_value());
    m_outputMode->setText(mode ? qt(*mode) : QString());
    const auto status = review.sourceStatusMessage();
    m_status->setVisible(status.has_value());
    m_status->setText(status ? qt(*status) : QString());
    m_statusProbe->setText(status ? qt(*status) : QStringLiteral("none"));
    MergeReviewModel& editing = *m_model;
    m_outputSettings->refresh(editing);
    m_tailsView->refresh(review);
    m_arrangement->refresh(editing);
    const auto sections = review.listSections();
    m_entries->refresh();
    // The titles in list order across the sections, joined by a slash: entries titled "Intro" and
    // "Ending" give "Intro/Ending". Section headings add nothing.
    QStringList order;
    for (const auto& section : sections)
        for (const auto& row : section.rows) order.push_back(qt(review.entryTitle(row.id, row.url)));
    m_orderProbe->setText(order.join(QLatin1Char('/')));
    // Only the last section is asked for the note, and the emptiness test keeps back() from being
    // called on an empty list.
    m_noImages->setVisible(!sections.empty() && sections.back().showsNoImagesNote);

    m_destination->setText(qt(review.destinationRowText()));
    m_destination->setToolTip(qt(review.destinationText()));
    m_changeDestination->setText(qt(review.changeDestinationTitle()));
    m_merge->setEnabled(review.canConfirm());

    // A detail panel disables what is under it, hides it from
    // accessibility and takes the keyboard.
    m_content->setEnabled(!review.detail());
    setAccessibilityHidden(m_content, review.detail().has_value());
    showDetail();
    // Setting the focus comes back through eventFilter() to setReviewHasFocus(), so the hasFocus()
    // test keeps a refresh from setting it again when the list already has it.
    if (review.reviewHasFocus() && !m_entries->hasFocus() && isVisible()) m_entries->setFocus(Qt::OtherFocusReason);

    const MergeReviewModel::SheetSize size = review.sheetSize();
    // The user cannot resize the sheet; it changes only when the model's size does. The casts drop
    // the fraction, so 639.7 becomes 639.
    setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));

    // The probe shows one state, and the order of the tests is its ranking: an open panel hides an
    // error, a destination error hides a source error, and an error hides a check still running.
    if (const auto& detail = review.detail()) {
        // Indexed by the position of the alternative in the detail's variant, so the names must
        // keep that order, and a further kind of detail needs a name here.
        const char* names[] = {"range", "preview", "duration"};
        m_probe->setText(QString::fromLatin1(names[detail->value.index()]));
    } else if (review.destinationError())
        m_probe->setText(QStringLiteral("destination-failed"));
    else if (review.sourcePreparationError())
        m_probe->setText(QStringLiteral("source-failed"));
    else if (review.isCheckingSources() || review.isCheckingDestination())
        m_probe->setText(QStringLiteral("checking"));
    else
        m_probe->setText(QStringLiteral("ready"));
}

// Brings the panel in line with the model's detail. The same id with a panel in place returns at
// once, so the many refreshes during an edit do not rebuild the panel and lose what was typed; no
// detail and no earlier id returns too. A changed id removes the old panel and makes one for the
// new detail, if there is any.
void MergeReviewSheet::showDetail() {
    const auto& detail = m_model->detail();
    const std::optional<Uuid> id = detail ? std::optional<Uuid>(detail->id()) : std::nullopt;
    if (id == m_panelID && (m_panel || !id)) return;
    if (m_panel) {
        // Later: the panel may be the one whose button got us here.
        m_overlay->removePane(m_panel);
        // Hidden at once, because deleteLater() acts only when control is back in the event loop.
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panelID = id;
    m_panel = detail ? makePanel(*detail) : nullptr;
    if (!m_panel) return;
    m_overlay->addPane(m_panel, Qt::AlignCenter);
    m_panel->show();
}

// Makes the panel for one detail. The callbacks hold a guarded pointer to the model, not the
// sheet's own, because a panel waiting for deleteLater() can outlive a model that was replaced.
// They also copy the ids they need, since the detail passed in may be gone when they run.
QWidget* MergeReviewSheet::makePanel(const MergeReviewModel::Detail& detail) {
    using Detail = MergeReviewModel::Detail;
    QPointer<MergeReviewModel> review(m_model.get());
    const auto close = [review] {
        if (review) review->setDetail(std::nullopt);
    };
    if (const auto* range = std::get_if<Detail::Range>(&detail.value)) {
        const Uuid id = range->entry.id;
        MergeRangeEditorState::Callbacks calls{[review, id](ClipRange r, double duration) {
                                                   if (review) review->applyRange(id, r, duration);
                                               },
                                               close};
        return new MergeRangeEditor(
            std::make_unique<MergeRangeEditorState>(range->entry.window, m_services.durations, std::move(calls)));
    }
    if (const auto* images = std::get_if<Detail::ImageDuration>(&detail.value)) {
        const std::set<Uuid> ids = images->ids;
        // Answers false when the model is gone, the same as when the model does not apply the
        // duration.
        MergeImageDurationEditorState::Callbacks calls{
            [review, ids](double seconds) { return review && review->applyImageDuration(ids, seconds); }, close};
        return new MergeImageDurationEditor(std::make_unique<MergeImageDurationEditorState>(
            static_cast<int>(ids.size()), m_model->commonImageDuration(ids), std::move(calls)));
    }
    // The last kind is taken without a test, so std::get would throw for a kind of detail that has
    // no branch above.
    const auto& preview = std::get<Detail::Preview>(detail.value).preview;
    const MergeReviewModel::SheetSize offered = m_model->sheetSize();
    // The player factory may be empty, as it is until setPanelServices() supplies one; a default
    // player is made then.
    auto player = m_services.makePlayer ? m_services.makePlayer() : std::make_unique<CompositionPreviewPlayer>();
    return new MergePreviewSheet(preview, std::move(player), mergePreviewBoxSize(offered.width, offered.height),
                                 m_services.thumbnails, close);
}

void MergeReviewSheet::followWindowSize() {
    if (!m_window) {
        // NaN stands for a size that is not known. It compares unequal to everything, itself
        // included, so code that reads it has to test with isnan and not with ==.
        m_model->setAvailable({std::nan(""), std::nan("")});
        return;
    }
    const QSize size = m_window->size();
    m_model->setAvailable({static_cast<double>(size.width()), static_cast<double>(size.height())});
}

// Gives the step to the text field that has the focus and returns true if there was one, even when
// that field has nothing left to undo. Focus outside this sheet, or on another kind of widget,
// returns false.
bool MergeReviewSheet::stepFocusedField(bool redo) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus))) return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        redo ? line->redo() : line->undo();
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        redo ? rich->redo() : rich->undo();
        return true;
    }
    // QPlainTextEdit does not derive from QTextEdit, so the cast above does not find it.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        redo ? plain->redo() : plain->undo();
        return true;
    }
    return false;
}

// QDialog also calls this for Escape. The base version is not called, so nothing here hides the
// dialog; the model is told, and what ends the review follows from there.
void MergeReviewSheet::reject() {
    // Under a panel the sheet's Cancel is disabled: an Escape that missed the
    // panel (nothing in it focused) closes the panel, never the review.
    if (m_model->detail()) {
        m_model->setDetail(std::nullopt);
        return;
    }
    m_model->cancel();
}

// The base is not called, since QDialog's own handler would call reject() and so cancel the review
// or close its panel.
void MergeReviewSheet::closeEvent(QCloseEvent* event) {
    // Only Cancel and Merge end a review.
    event->ignore();
}

void MergeReviewSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window may have been resized or moved to another state while the sheet was hidden, so
    // the model gets the present size before it appears.
    followWindowSize();
    m_model->appear();
    // The keyboard starts in the entries, so arrows and the move keys reach them.
    if (!isAncestorOf(QApplication::focusWidget())) m_entries->setFocus(Qt::OtherFocusReason);
}

void MergeReviewSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Shown again (with its window), both checks run afresh.
    m_model->disappear();
}

// Watches the window for its size and the entries list for its focus. It only observes: the base's
// answer is returned, so both widgets still handle their events themselves.
bool MergeReviewSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) followWindowSize();
    if (watched == m_entries) {
        if (event->type() == QEvent::FocusIn) m_model->setReviewHasFocus(true);
        if (event->type() == QEvent::FocusOut) m_model->setReviewHasFocus(false);
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tovrin
