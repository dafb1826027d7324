/*
 * Builds each dialog's widgets once in its constructor, then fills them through apply, which also
 * runs for every newer request of the same kind. Texts and enabled states are simply written
 * again, while push buttons are replaced only when sameButtons finds a difference, so an open
 * dialog keeps its focus through small updates. A click travels by button title through
 * pressButton to the presenter, which decides what happens next; no click handler here closes a
 * dialog. Text typed in a rename field takes another path: it is bound to the draft in the app
 * state, and apply never writes it.
 */
#include "Tovrin/mainwindow/main_window_dialog_views.h"

#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/widget_bindings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Without a colour the label keeps its inherited one, as the headings do. The parent owns the
// label; the caller still has to place it in a layout.
QLabel* plainLabel(TovrinTypographyRole font, std::optional<TovrinColorRole> colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    tovrinFont(label, font);
    if (colour) tovrinForeground(label, *colour);
    return label;
}

// The role steers where the platform's button layout puts a button, so the order on screen may
// differ from the request. Indices such as defaultButton count in request order, which
// m_pushButtons keeps.
QMessageBox::ButtonRole messageBoxRole(DialogButtonRole role) {
    switch (role) {
    case DialogButtonRole::cancel: return QMessageBox::RejectRole;
    case DialogButtonRole::destructive: return QMessageBox::DestructiveRole;
    case DialogButtonRole::plain: break;
    }
    return QMessageBox::AcceptRole;
}

// Enabled states are left out on purpose: a Rename button going from disabled to enabled still
// counts as the same button, so its widget and the keyboard focus survive. Order matters, since
// buttons are compared index by index.
bool sameButtons(const std::vector<DialogButton>& a, const std::vector<DialogButton>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].title != b[i].title || a[i].role != b[i].role || a[i].identifier != b[i].identifier) return false;
    return true;
}

// The row of a trash list: symbol, name elided in the middle, detail in tabular digits.
class TrashRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class measures the display text for the width. The height is the same for every
    // row, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TrashItemList::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // With text and icon emptied, the style draws only the item's background. Otherwise the
        // name would appear twice, once from the style and once from the drawing below.
        base.text.clear();
        base.icon = QIcon();
        // Dereferenced below without a check, so this delegate needs an option that carries its
        // widget, as those from a list view do.
        const QWidget* view = option.widget;
        view->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, view);

        // The cast is unchecked and holds only while the view shows the KeyedListModel directly. A
        // proxy model in between would make it invalid.
        const auto& row = static_cast<const KeyedListModel<DialogListRow>*>(index.model())->itemAt(index.row());
        const TovrinDesignContext context = tovrinDesign(view);
        const QColor secondary = appKitColor(TovrinColorRole::secondaryText, context);
        const QRect bounds = option.rect.adjusted(8, 0, -8, 0);
        constexpr int kSymbolWidth = 16;
        constexpr int kSpacing = 8;
        constexpr int kMinimumGap = 12;
        const QPixmap symbol = symbolPixmap(row.symbol, secondary, QSize(14, 14), view->devicePixelRatioF());
        painter->drawPixmap(bounds.left() + 1, bounds.center().y() - 7, symbol);

        const QFont detailFont = numericFont();
        const QFontMetrics detailMetrics(detailFont);
        const QString detail = qt(row.detail);
        const int detailWidth = detailMetrics.horizontalAdvance(detail);
        painter->setFont(detailFont);
        painter->setPen(secondary);
        painter->drawText(QRect(bounds.right() - detailWidth, bounds.top(), detailWidth, bounds.height()),
                          Qt::AlignRight | Qt::AlignVCenter, detail);

        const QFont nameFont = font(TovrinTypographyRole::body);
        const int nameLeft = bounds.left() + kSymbolWidth + kSpacing;
        // The name gets what the detail leaves over. In a row 440 wide starting at 0, bounds run
        // from 8 to 431; with a detail 50 wide, nameLeft is 8 + 16 + 8 = 32 and nameWidth is 431 -
        // 50 - 12 - 32 = 337. A very wide detail would make this negative, hence the floor of 0.
        const int nameWidth = std::max(0, bounds.right() - detailWidth - kMinimumGap - nameLeft);
        painter->setFont(nameFont);
        painter->setPen(appKitColor(TovrinColorRole::primaryText, context));
        const QString name = QFontMetrics(nameFont).elidedText(qt(row.displayName), Qt::ElideMiddle, nameWidth);
        painter->drawText(QRect(nameLeft, bounds.top(), nameWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          name);
    }

private:
    // The metadata role; its face draws digits of equal width, so sizes line up.
    static QFont numericFont() { return font(TovrinTypographyRole::metadata); }
};

}  // namespace

// ---- Alerts

DialogAlert::DialogAlert(DialogPresenter& presenter, const DialogRequest& request, QWidget* parent)
    : PresentedDialog(presenter, request.kind, parent) {
    setObjectName(QStringLiteral("dialog.") + QString::fromUtf8(dialogKindName(request.kind)));
    // Set before apply supplies the title, because a message box otherwise guesses the format and
    // would render a title that looks like HTML.
    setTextFormat(Qt::PlainText);
    setIcon(QMessageBox::NoIcon);
    apply(request);
}

void DialogAlert::apply(const DialogRequest& request) {
    setWindowTitle(qt(request.title));
    setText(qt(request.title));
    // Must come before the loop below, as the message box may create the informative label only in
    // this call.
    setInformativeText(qt(request.message));
    // The informative text has a label of its own.
    for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    // Replacing the buttons only on a real change keeps focus and a half-finished click intact
    // when just the message or an enabled state is new.
    if (!sameButtons(m_buttons, request.buttons)) {
        for (QPushButton* button : m_pushButtons) {
            removeButton(button);
            // Deferred, because a click can lead to a new request and so back here while that same
            // button is still emitting its signal.
            button->deleteLater();
        }
        m_pushButtons.clear();
        for (const DialogButton& spec : request.buttons) {
            QPushButton* button = addButton(qt(spec.title), messageBoxRole(spec.role));
            if (!spec.identifier.empty()) setAutomationIdentifier(button, qt(spec.identifier));
            // Copied for the handler, since spec refers into a request that need not outlive this
            // call. The title is all the presenter receives, so it has to tell the buttons of one
            // request apart.
            const std::string title = spec.title;
            connect(button, &QPushButton::clicked, this, [this, title] {
                pressButton(title);
                // A message box hides itself on every click; while the request
                // stands (a watching one) it comes back.
                QTimer::singleShot(0, this, [this] {
                    // Checked a turn later, after the press has taken effect. If the request has
                    // gone or another kind has replaced it, the alert stays hidden. The timer is
                    // tied to this dialog and does not fire once it is destroyed.
                    const auto now = presenter().current();
                    if (now && now->kind == kind() && !isVisible()) open();
                });
            });
            m_pushButtons.push_back(button);
        }
    }
    m_buttons = request.buttons;
    // Both lists have the same length here: either sameButtons found equal sizes, or the loop
    // above made one push button per entry.
    for (std::size_t i = 0; i < m_pushButtons.size(); ++i) m_pushButtons[i]->setEnabled(request.buttons[i].enabled);
    m_default = request.defaultButton;
    applyDefault();
}

// Runs after each apply and again on show. With m_default at 1 and two buttons, only the second
// becomes the default; with none, or an index past the end, no button does.
void DialogAlert::applyDefault() {
    for (std::size_t i = 0; i < m_pushButtons.size(); ++i) {
        const bool isDefault = m_default && *m_default == i;
        // Buttons in a dialog are auto-default unless told otherwise, and would become the default
        // merely by taking focus.
        m_pushButtons[i]->setAutoDefault(false);
        m_pushButtons[i]->setDefault(isDefault);
    }
    if (m_default && *m_default < m_pushButtons.size()) setDefaultButton(m_pushButtons[*m_default]);
}

void DialogAlert::showEvent(QShowEvent* event) {
    PresentedDialog::showEvent(event);
    // The message box picks a default of its own on show; ours wins.
    applyDefault();
    // With no default, the keyboard goes to the alert itself, so a stray Space does not press
    // whichever button had focus.
    if (!m_default) setFocus(Qt::OtherFocusReason);
}

// Exact match on the text, first in request order; null when there is none.
QPushButton* DialogAlert::buttonTitled(const QString& title) const {
    for (QPushButton* button : m_pushButtons)
        if (button->text() == title) return button;
    return nullptr;
}

// ---- Button rows

DialogButtonRow::DialogButtonRow(std::function<void(const std::string&)> press, QWidget* parent)
    : QWidget(parent), m_press(std::move(press)), m_row(new QHBoxLayout(this)) {
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    // The stretch comes first and is never removed, so buttons stay at the trailing edge and
    // rebuilt ones are appended after it.
    m_row->addStretch(1);
}

// Also serves calls that change only enabled states or the default: the widgets stay and the loop
// at the end updates them.
void DialogButtonRow::apply(const DialogRequest& request) {
    if (!sameButtons(m_buttons, request.buttons)) {
        for (QPushButton* button : m_pushButtons) {
            m_row->removeWidget(button);
            // Deferred for the same reason as in DialogAlert: the button may be the one whose
            // click is being handled.
            button->deleteLater();
        }
        m_pushButtons.clear();
        for (const DialogButton& spec : request.buttons) {
            auto* button = new QPushButton(qt(spec.title), this);
            if (!spec.identifier.empty()) setAutomationIdentifier(button, qt(spec.identifier));
            // Keeps the dialog from choosing a default itself when the request names none.
            button->setAutoDefault(false);
            const std::string title = spec.title;
            connect(button, &QPushButton::clicked, this, [this, title] { m_press(title); });
            m_row->addWidget(button);
            m_pushButtons.push_back(button);
        }
        // Stored only on a rebuild, so the enabled flags in this copy can be old. sameButtons does
        // not read them, and the loop below takes them from the request.
        m_buttons = request.buttons;
    }
    for (std::size_t i = 0; i < m_pushButtons.size(); ++i) {
        m_pushButtons[i]->setEnabled(request.buttons[i].enabled);
        // Return presses the default only while it is enabled (QDialog checks).
        m_pushButtons[i]->setDefault(request.defaultButton && *request.defaultButton == i);
    }
}

QPushButton* DialogButtonRow::buttonTitled(const QString& title) const {
    for (QPushButton* button : m_pushButtons)
        if (button->text() == title) return button;
    return nullptr;
}

// ---- Moment Watch rename

MomentWatchRenameAlert::MomentWatchRenameAlert(DialogPresenter& presenter, const DialogRequest& request,
                                               QWidget* parent)
    : PresentedDialog(presenter, request.kind, parent),
      m_title(plainLabel(TovrinTypographyRole::sectionHeading, std::nullopt, this)),
      m_field(new QLineEdit(this)),
      m_buttons(new DialogButtonRow([this](const std::string& title) { pressButton(title); }, this)) {
    setObjectName(QStringLiteral("dialog.momentWatchRename"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(m_title);
    column->addWidget(m_field);
    column->addWidget(m_buttons);
    setFixedWidth(320);
    // Two dialogs of this kind would share one draft, as the text lives in the state and not in
    // the field or the request.
    bindText(m_field, presenter.state().watches().bindableMomentWatchRenameDraft());
    apply(request);
}

void MomentWatchRenameAlert::apply(const DialogRequest& request) {
    setWindowTitle(qt(request.title));
    m_title->setText(qt(request.title));
    // Only the placeholder is touched, so a newer request does not disturb the typing. A request
    // without a field leaves the previous placeholder.
    if (request.field) m_field->setPlaceholderText(qt(request.field->placeholder));
    m_buttons->apply(request);
}

// ---- Rename sheet

MediaRenameSheet::MediaRenameSheet(DialogPresenter& presenter, const DialogRequest& request, QWidget* parent)
    : PresentedDialog(presenter, request.kind, parent),
      m_title(plainLabel(TovrinTypographyRole::sectionHeading, std::nullopt, this)),
      m_field(new QLineEdit(this)),
      m_note(plainLabel(TovrinTypographyRole::body, TovrinColorRole::secondaryText, this)),
      m_buttons(new DialogButtonRow([this](const std::string& title) { pressButton(title); }, this)) {
    setObjectName(QStringLiteral("dialog.mediaRename"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(m_title);
    column->addWidget(m_field);
    column->addWidget(m_note);
    column->addWidget(m_buttons);
    m_note->setWordWrap(true);
    // With the width fixed, a long note wraps and adds height instead.
    setFixedWidth(kWidth);
    // Read from the first request only; apply does not update it.
    if (request.field) setAutomationIdentifier(m_field, qt(request.field->identifier));
    bindText(m_field, presenter.state().fileActions().bindableMediaRenameDraft());
    apply(request);
    // Lets typing start in the name field as soon as the sheet opens.
    m_field->setFocus(Qt::OtherFocusReason);
}

void MediaRenameSheet::apply(const DialogRequest& request) {
    setWindowTitle(qt(request.title));
    m_title->setText(qt(request.title));
    m_note->setText(qt(request.note));
    if (request.field) m_field->setPlaceholderText(qt(request.field->placeholder));
    m_buttons->apply(request);
}

// ---- Trash sheets

TrashItemList::TrashItemList(QWidget* parent)
    : QListView(parent),
      m_model(new KeyedListModel<DialogListRow>(
          [](const DialogListRow& row) { return qt(row.key); },
          [](const DialogListRow& row, int, int role) -> QVariant {
              // The delegate draws from the row itself, so this text serves for measuring and for
              // other readers of the model. The accessible text joins both parts: "a.mov" and "12
              // MB" read as "a.mov 12 MB".
              if (role == Qt::DisplayRole) return qt(row.displayName);
              if (role == Qt::AccessibleTextRole) return qt(row.displayName + " " + row.detail);
              if (role == KeyedItemModel::AccessibilityIdentifierRole) return qt(row.identifier);
              return {};
          },
          1, {}, this)) {
    setModel(m_model);
    // A view does not own its delegate, so the list is made its parent.
    setItemDelegate(new TrashRowDelegate(this));
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab passes over the list, which has nothing to select, and reaches the buttons.
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    setFrameShape(QFrame::StyledPanel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The height comes from the caller and is not worked out from rows. At 24 per row, 288 holds about
// twelve, less the frame; further rows scroll.
void TrashItemList::apply(const std::vector<DialogListRow>& rows, int height) {
    m_model->apply(rows);
    setFixedHeight(height);
}

TrashSheet::TrashSheet(DialogPresenter& presenter, const DialogRequest& request, QWidget* parent)
    : PresentedDialog(presenter, request.kind, parent),
      m_symbol(new TovrinSymbolLabel(request.symbol, TovrinColorRole::secondaryText, QSize(20, 20), this)),
      m_title(plainLabel(TovrinTypographyRole::sectionHeading, std::nullopt, this)),
      m_subtitle(plainLabel(TovrinTypographyRole::body, TovrinColorRole::secondaryText, this)),
      m_list(new TrashItemList(this)),
      m_note(plainLabel(TovrinTypographyRole::body, TovrinColorRole::secondaryText, this)),
      m_buttons(new DialogButtonRow([this](const std::string& title) { pressButton(title); }, this)) {
    setObjectName(QStringLiteral("dialog.") + QString::fromUtf8(dialogKindName(request.kind)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // Top alignment keeps the symbol beside the first line when the title wraps.
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(m_list);
    column->addWidget(m_note);
    column->addWidget(m_buttons);
    // Long names and the hand-off's explanation wrap instead of widening the sheet.
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_symbol->setAccessibleName(QString());
    setAutomationIdentifier(m_list, qt(request.listIdentifier));
    setFixedWidth(kWidth);
    apply(request);
}

void TrashSheet::apply(const DialogRequest& request) {
    setWindowTitle(qt(request.title));
    m_symbol->setSymbol(request.symbol, TovrinColorRole::secondaryText);
    m_title->setText(qt(request.title));
    m_subtitle->setText(qt(request.subtitle));
    m_list->apply(request.rows, request.listHeight);
    m_note->setText(qt(request.note));
    // Hiding an empty note also removes its place and spacing from the column.
    m_note->setVisible(!request.note.empty());
    m_buttons->apply(request);
}

}  // namespace tovrin
