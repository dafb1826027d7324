#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"

#include "Tovrin/design/design.h"
#include "Tovrin/momentinterval/typed_moment_range.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/uikit/automation.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

MomentRangeEditorPopover::MomentRangeEditorPopover(QWidget* anchor)
    : QWidget(anchor, Qt::Popup),
      m_anchor(anchor),
      m_title(new QLabel(this)),
      m_start(new QLineEdit(this)),
      m_end(new QLineEdit(this)),
      m_message(new QLabel(this)),
      m_save(new QPushButton(QStringLiteral("Save"), this)),
      m_done(new QPushButton(QStringLiteral("Done"), this)) {
    setAutomationIdentifier(this, kMomentRangeEditorID);
    setAutomationIdentifier(m_start, kMomentRangeEditorStartID);
    setAutomationIdentifier(m_end, kMomentRangeEditorEndID);
    setAutomationIdentifier(m_save, kMomentRangeEditorSaveID);
    setAutomationIdentifier(m_done, kMomentRangeEditorDoneID);
    setAutomationIdentifier(m_message, kMomentRangeEditorMessageID);
    setAttribute(Qt::WA_TranslucentBackground);

    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_message->setWordWrap(true);
    m_message->hide();
    m_start->setPlaceholderText(QStringLiteral("00:00"));
    m_end->setPlaceholderText(QStringLiteral("00:00"));
    m_save->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Start"), m_start);
    fields->addRow(QStringLiteral("End"), m_end);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    buttons->addWidget(m_save);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addLayout(fields);
    column->addWidget(m_message);
    column->addLayout(buttons);
    setMinimumWidth(260);

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_done, &QPushButton::clicked, this, [this] { close(); });
    // A new edit hides the last check's message.
    for (QLineEdit* field : {m_start, m_end})
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_validationError.reset();
            refreshMessage();
        });
    connect(m_start, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(m_end, &QLineEdit::returnPressed, this, [this] { save(); });
}

void MomentRangeEditorPopover::setRequest(const std::string& title, std::optional<double> mediaDuration,
                                          const MomentInterval& initialRange) {
    m_title->setText(QString::fromStdString(title));
    m_duration = mediaDuration;
    m_start->setText(QString::fromStdString(preciseTimeCode(initialRange.startSeconds())));
    m_end->setText(QString::fromStdString(preciseTimeCode(initialRange.endSeconds())));
    m_validationError.reset();
    refreshMessage();
}

void MomentRangeEditorPopover::setErrorMessage(const std::optional<std::string>& message) {
    m_errorMessage = message;
    refreshMessage();
}

QString MomentRangeEditorPopover::startText() const { return m_start->text(); }
QString MomentRangeEditorPopover::endText() const { return m_end->text(); }
void MomentRangeEditorPopover::setStartText(const QString& text) { m_start->setText(text); }
void MomentRangeEditorPopover::setEndText(const QString& text) { m_end->setText(text); }

QString MomentRangeEditorPopover::messageText() const { return m_message->isHidden() ? QString() : m_message->text(); }

void MomentRangeEditorPopover::refreshMessage() {
    const std::optional<std::string>& shown = m_validationError ? m_validationError : m_errorMessage;
    m_message->setText(shown ? QString::fromStdString(*shown) : QString());
    m_message->setVisible(shown.has_value());
    m_message->setStyleSheet(QStringLiteral("color: %1").arg(appKitColor(TovrinColorRole::error, tovrinDesign(this)).name()));
    adjustSize();
}

void MomentRangeEditorPopover::save() {
    if (m_saving) return;
    const std::string start = m_start->text().toStdString(), end = m_end->text().toStdString();
    const std::optional<MomentInterval> range = typedMomentRange(start, end, m_duration);
    if (!range) {
        if (!parseTimeCode(start) || !parseTimeCode(end)) {
            m_validationError = "Enter times like 01:05 or 1:02:03.5.";
        } else if (const std::optional<double> duration = knownMediaDuration(m_duration)) {
            m_validationError = "Choose a start at or before the end, up to " + preciseTimeCode(*duration) + ".";
        } else {
            m_validationError = "Choose a start at or before the end.";
        }
        refreshMessage();
        return;
    }
    m_validationError.reset();
    refreshMessage();
    if (!onSave) return;
    m_saving = true;
    m_save->setEnabled(false);
    const QPointer<MomentRangeEditorPopover> self(this);
    onSave(*range, [self](bool saved) {
        if (!self) return;
        self->m_saving = false;
        self->m_save->setEnabled(true);
        // A save that ran closes the editor; a refused one leaves the owner's message showing.
        if (saved) self->close();
    });
}

void MomentRangeEditorPopover::showAnchored(const QRect& anchorRect) {
    adjustSize();
    QPoint origin = m_anchor ? m_anchor->mapToGlobal(anchorRect.bottomLeft()) : anchorRect.bottomLeft();
    origin.rx() += (anchorRect.width() - width()) / 2;
    if (const QScreen* screen = m_anchor ? m_anchor->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - width())));
        // Above the anchor when there is no room below.
        if (origin.y() + height() > available.bottom() && m_anchor)
            origin.setY(m_anchor->mapToGlobal(anchorRect.topLeft()).y() - height());
    }
    move(origin);
    m_doneSent = false;
    show();
    m_start->setFocus();
}

void MomentRangeEditorPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MomentRangeEditorPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TovrinDesignContext design = tovrinDesign(this);
    painter.setPen(QPen(appKitColor(TovrinColorRole::separator, design), 1));
    painter.setBrush(appKitColor(TovrinColorRole::raised, design));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void MomentRangeEditorPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Done, Escape, a save or a click outside: the owner hears it once.
    if (m_doneSent) return;
    m_doneSent = true;
    if (onDone) onDone();
}

}  // namespace tovrin
