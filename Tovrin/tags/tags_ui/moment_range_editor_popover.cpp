/*
 * Runs one round of range editing in a popup: setRequest() fills the fields, showAnchored() places
 * the window, save() checks the texts and hands the range to onSave, and hideEvent() reports the
 * end through onDone. Edits come back through the fields' textsChanged(), which updates the Save
 * button and the probe. One label serves two message sources, with m_validationError taking
 * precedence over m_errorMessage.
 */
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"

#include "Tovrin/design/design.h"
#include "Tovrin/momentinterval/typed_moment_range.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_fields.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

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

namespace Tags = InteractionID::Tags;

MomentRangeEditorPopover::MomentRangeEditorPopover(QWidget* anchor)
    : QWidget(anchor, Qt::Popup),
      m_anchor(anchor),
      m_title(new QLabel(this)),
      m_fields(new MomentRangeEditorFields(std::nullopt, QString::fromUtf8(Tags::retimeStart),
                                           QString::fromUtf8(Tags::retimeEnd), true,
                                           QString::fromUtf8(Tags::retimeSummary), this)),
      m_message(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_save(new QPushButton(QStringLiteral("Save"), this)),
      m_probe(new Probe(QString::fromUtf8(kMomentRangeEditorProbeID), this)) {
    setAutomationIdentifier(this, kMomentRangeEditorID);
    setAutomationIdentifier(m_save, Tags::retimeSave);
    // Leaves the corners outside the rounded card see-through; paintEvent() draws the card itself.
    setAttribute(Qt::WA_TranslucentBackground);

    m_title->setTextFormat(Qt::PlainText);
    tovrinFont(m_title, TovrinTypographyRole::sectionHeading);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    tovrinFont(m_message, TovrinTypographyRole::metadata);
    tovrinForeground(m_message, TovrinColorRole::secondaryText);
    m_message->hide();
    m_save->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(m_save, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(m_title, 0, Qt::AlignLeft);
    column->addWidget(m_fields);
    column->addWidget(m_message);
    column->addLayout(buttons);
    // With the width fixed, a wrapped message changes only the height when refreshMessage() calls
    // adjustSize().
    setFixedWidth(280);

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_fields, &MomentRangeEditorFields::textsChanged, this, [this] {
        refreshSave();
        refreshProbe();
    });
    // The fields were built before the connection above existed, so the button and the probe get
    // their first state here.
    refreshSave();
    refreshProbe();
}

// The duration goes in before the texts, so the signal from setTexts() judges the new pair against
// the new media. Only the check's message is dropped; m_errorMessage stays until setErrorMessage()
// replaces it.
void MomentRangeEditorPopover::setRequest(const std::string& title, std::optional<double> mediaDuration,
                                          const MomentInterval& initialRange) {
    m_title->setText(QString::fromStdString(title));
    m_fields->setMediaDuration(mediaDuration);
    m_fields->setTexts(QString::fromStdString(preciseTimeCode(initialRange.startSeconds())),
                       QString::fromStdString(preciseTimeCode(initialRange.endSeconds())));
    m_validationError.reset();
    refreshMessage();
}

void MomentRangeEditorPopover::setErrorMessage(const std::optional<std::string>& message) {
    m_errorMessage = message;
    refreshMessage();
}

QString MomentRangeEditorPopover::title() const { return m_title->text(); }
QString MomentRangeEditorPopover::startText() const { return m_fields->startText(); }
QString MomentRangeEditorPopover::endText() const { return m_fields->endText(); }
void MomentRangeEditorPopover::setStartText(const QString& text) { m_fields->setStartText(text); }
void MomentRangeEditorPopover::setEndText(const QString& text) { m_fields->setEndText(text); }
QString MomentRangeEditorPopover::summaryText() const { return m_fields->summaryText(); }

// isHidden() asks about the label's own state, so the message can be read before the popup is on
// screen, when isVisible() would still be false.
QString MomentRangeEditorPopover::messageText() const { return m_message->isHidden() ? QString() : m_message->text(); }

// Uses the same typedMomentRange() test as save(), so the button is enabled for just those texts
// that save() would accept.
bool MomentRangeEditorPopover::canSave() const { return m_fields->typedRange().has_value(); }

// Call this after changing either message. A message that is present but empty still shows the
// label, while refreshProbe() leaves it out of the probe text.
void MomentRangeEditorPopover::refreshMessage() {
    const std::optional<std::string>& shown = m_validationError ? m_validationError : m_errorMessage;
    m_message->setText(shown ? QString::fromStdString(*shown) : QString());
    m_message->setVisible(shown.has_value());
    adjustSize();
    refreshProbe();
}

void MomentRangeEditorPopover::refreshSave() { m_save->setEnabled(canSave()); }

void MomentRangeEditorPopover::refreshProbe() {
    QString text = summaryText();
    if (const QString message = messageText(); !message.isEmpty()) text += QStringLiteral(" | ") + message;
    m_probe->setText(text);
}

// Checks the texts itself, since it can be called without the button. The failure message is
// picked in order: a text that parseTimeCode() rejects, then a known duration, then the plain
// order rule. With 00:05 to 00:02 both texts parse, so the message is about the order and names
// the upper limit only if the duration is known.
void MomentRangeEditorPopover::save() {
    m_validationError.reset();
    const std::string start = startText().toStdString(), end = endText().toStdString();
    const std::optional<MomentInterval> range = typedMomentRange(start, end, m_fields->mediaDuration());
    if (!range) {
        if (!parseTimeCode(start) || !parseTimeCode(end)) {
            m_validationError = "Enter times like 01:05 or 1:02:03.5.";
        } else if (const std::optional<double> duration = knownMediaDuration(m_fields->mediaDuration())) {
            m_validationError = "Choose a start at or before the end, up to " + preciseTimeCode(*duration) + ".";
        } else {
            m_validationError = "Choose a start at or before the end.";
        }
        refreshMessage();
        return;
    }
    // Takes down the message of an earlier failed check; the owner's message, if there is one,
    // shows again in its place.
    refreshMessage();
    if (!onSave) return;
    // Save stays offered while the owner works: a second Save is the owner's
    // to refuse (the tag controller turns away a change while one runs).
    ++m_pendingSaves;
    // The owner may answer long after onSave returns, when the popup may be gone, so the callback
    // holds a guarded pointer and a late answer then does nothing. It may also answer from inside
    // onSave, which is why the count is raised before the call.
    const QPointer<MomentRangeEditorPopover> self(this);
    onSave(*range, [self](bool saved) {
        if (!self) return;
        // The floor at zero keeps a repeated answer from making the count negative, which would
        // hide a later save from isSaving().
        self->m_pendingSaves = std::max(0, self->m_pendingSaves - 1);
        // A refused save leaves the owner's message showing.
        if (saved) self->close();
    });
}

void MomentRangeEditorPopover::cancel() { close(); }

// Sizes the popup first, because the placement reads width() and height(). It is centred on the
// anchor: a rectangle 400 wide moves the 280 wide popup right by 60, one 100 wide moves it left by
// 90. Without an anchor the rectangle is taken as screen coordinates.
void MomentRangeEditorPopover::showAnchored(const QRect& anchorRect) {
    adjustSize();
    QPoint origin = m_anchor ? m_anchor->mapToGlobal(anchorRect.bottomLeft()) : anchorRect.bottomLeft();
    origin.rx() += (anchorRect.width() - width()) / 2;
    if (const QScreen* screen = m_anchor ? m_anchor->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. On a screen area 200 wide starting at 0 the bound would be 199 - 280 = -81; it
        // becomes 0 and the popup sits at the left edge.
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - width())));
        // Above the anchor when there is no room below.
        if (origin.y() + height() > available.bottom() && m_anchor)
            origin.setY(m_anchor->mapToGlobal(anchorRect.topLeft()).y() - height());
    }
    move(origin);
    // Reset before show(), so that this showing reports its own end once.
    m_doneSent = false;
    show();
    m_fields->startField()->setFocus();
}

void MomentRangeEditorPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // Return is the popup's default key (the fields pass it on): Save, when it is offered.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Return is used up here even while Save is disabled, so it does not travel on to the base
        // class.
        if (m_save->isEnabled()) m_save->click();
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
    // The half-pixel inset puts the one-pixel pen on pixel centres: at a width of 280 the outline
    // runs from 0.5 to 279.5 and is not cut off at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void MomentRangeEditorPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Cancel, Escape, a save or a click outside: the owner hears it once.
    if (m_doneSent) return;
    // Set before the callback, so a further hide caused from inside onDone is not reported again.
    m_doneSent = true;
    if (onDone) onDone();
}

}  // namespace tovrin
