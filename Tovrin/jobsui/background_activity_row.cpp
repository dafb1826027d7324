/*
 * Turns one job record into a card of widgets and turns clicks on that card into requests to the
 * jobs centre, addressed by the record's id. Each changed record discards the content widget and
 * builds a new one; the presentation functions decide which parts, texts and colours appear, and
 * the code here lays them out. A click never edits the record: the card changes when a newer copy
 * arrives through setRecord. The open alert and the disclosure flags belong to the row and not to
 * the content, so they outlast a rebuild. Between rebuilds, refreshElapsed rewrites a single label
 * in place.
 */
#include "Tovrin/jobsui/background_activity_row.h"

#include "Tovrin/appstate/desktop/desktop_model.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/jobsui/background_activity_presentation.h"
#include "Tovrin/jobsui/detail/row_widgets.h"
#include "Tovrin/design/eliding_widgets.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

// An empty clock falls back to the system clock, so now() can call m_now without a test. The close
// callback may stay empty; openInApp tests it.
BackgroundActivityRow::BackgroundActivityRow(BackgroundActivityRecord record, BackgroundActivityModels models,
                                             std::function<void()> close, Clock now, QWidget* parent)
    : QFrame(parent), m_record(std::move(record)), m_models(models), m_close(std::move(close)),
      m_now(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {
    setObjectName(QString::fromStdString(cardIdentifier(m_record.id)));
    tovrinStatusBackground(this, TovrinColorRole::tertiaryText, 0.12, TovrinShape::roundedRectangle(10));
    // This layout has to exist before rebuild(), which reaches it through layout() to insert the
    // content. It stays for the row's whole life; only the widget inside it is replaced.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(11, 11, 11, 11);
    outer->setSpacing(0);
    rebuild();
}

BackgroundActivityRow::~BackgroundActivityRow() {
    // The alert is a child of the window, not of the row, so it would stay on screen after the row
    // is gone. The QPointer is already null if the window deleted the alert first.
    if (m_confirmation) m_confirmation->deleteLater();
}

BackgroundActivityCenter& BackgroundActivityRow::center() const { return m_models.center; }

SystemTime BackgroundActivityRow::now() const { return m_now(); }

QString BackgroundActivityRow::elapsedText() const {
    return tr("Elapsed ") + QString::fromStdString(m_record.elapsedText(now()));
}

void BackgroundActivityRow::setRecord(BackgroundActivityRecord record) {
    // Stopping here for an equal copy keeps the present widgets, and with them keyboard focus and
    // hover, when nothing has changed.
    if (record == m_record) return;
    m_record = std::move(record);
    // The new record is already stored at this point, so the texts are computed from it. At most
    // one alert is open at a time, which is why the stop flag alone tells which of the two it is.
    if (m_confirmation) {
        // The alert's texts follow the record it stands for.
        const ConfirmationTexts texts = m_isStopConfirmationPresented ? stopConfirmation(m_record) : skipConfirmation();
        m_confirmation->setText(texts.title);
        m_confirmation->setInformativeText(texts.message);
    }
    rebuild();
}

void BackgroundActivityRow::refreshElapsed() {
    // The pointer is set only while the live section is shown, so a tick on a finished job does
    // nothing.
    if (!m_elapsed || !m_record.isActive()) return;
    const QString text = elapsedText();
    m_elapsed->setText(text);
    // An explicit accessible name does not follow setText; without this line a screen reader would
    // keep announcing the old time.
    m_elapsed->setAccessibleName(text);
}

void BackgroundActivityRow::rebuild() {
    setAccessibleName(QString::fromStdString(m_record.accessibilitySummary()));
    if (m_content) {
        // deleteLater leaves the old content alive until the event loop runs again, which matters
        // when a click on one of its own buttons leads here. Hiding it at once keeps it from being
        // drawn or taking up layout space beside the new content.
        m_content->hide();
        m_content->deleteLater();
    }
    // The label it pointed to goes away with the old content. Only buildLiveSection sets it again.
    m_elapsed = nullptr;
    m_content = new QWidget(this);
    auto* card = new QVBoxLayout(m_content);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(9);
    buildHeader(card);
    if (m_record.isActive())
        buildLiveSection(card);
    else
        buildFinishedSection(card);
    // Per-file outcomes do not depend on the state, so an active job can show them too. A missing
    // list and an empty one both leave the part out.
    if (m_record.transcriptionOutcomes && !m_record.transcriptionOutcomes->empty()) buildTranscriptionOutcomes(card);
    layout()->addWidget(m_content);
    // The mark counts for one rebuild only; left set, the next record update would animate the
    // same disclosure again.
    m_justOpened = nullptr;
}

// The widgets here are created without a parent. Adding the header to the card's layout gives them
// to m_content, so they are destroyed with it.
void BackgroundActivityRow::buildHeader(QVBoxLayout* card) {
    auto* header = new QHBoxLayout;
    header->setSpacing(10);

    auto* symbol = new TovrinSymbolLabel(stateSymbolName(m_record.state, m_record.kind), stateColorRole(m_record.state),
                                         QSize(16, 16));
    symbol->setFixedWidth(18);
    symbol->setObjectName(QString::fromStdString(stateIdentifier(m_record.state)));
    symbol->setAccessibleName(tr(backgroundActivityStateTitle(m_record.state)) + tr(" job"));
    header->addWidget(symbol, 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    const QString title = QString::fromStdString(m_record.title);
    auto* titleLabel = new ElidingLabel(title);
    tovrinFont(titleLabel, TovrinTypographyRole::bodyEmphasized);
    titleLabel->setToolTip(title);
    titles->addWidget(titleLabel);
    if (m_record.magnitude) {
        const QString magnitude = QString::fromStdString(*m_record.magnitude);
        auto* magnitudeLabel = new ElidingLabel(magnitude);
        tovrinFont(magnitudeLabel, TovrinTypographyRole::metadata);
        tovrinForeground(magnitudeLabel, TovrinColorRole::secondaryText);
        magnitudeLabel->setToolTip(magnitude);
        titles->addWidget(magnitudeLabel);
    }
    header->addLayout(titles, 1);

    // The stamp is computed once per rebuild; refreshElapsed does not touch it.
    const QString stamp = QString::fromStdString(timestampText(m_record, now()));
    auto* time = new QLabel(stamp);
    tovrinFont(time, TovrinTypographyRole::numericReadout);
    tovrinForeground(time, TovrinColorRole::secondaryText);
    // The fixed size makes a narrow row take width from the titles, which hold the stretch, and
    // not from the time.
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    time->setObjectName(QString::fromLatin1(InteractionID::Jobs::operationTime));
    time->setAccessibleName(tr("Operation time ") + stamp);
    header->addWidget(time, 0, Qt::AlignTop);

    if (!m_record.isActive()) {
        auto* remove = new QToolButton;
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon("xmark", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
        remove->setAccessibleName(tr("Remove from History"));
        remove->setToolTip(tr("Remove this job from recent history"));
        // The handler carries its own copy of the id, so the click does not read m_record.
        const Uuid id = m_record.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { center().remove(id); });
        header->addWidget(remove, 0, Qt::AlignTop);
    }
    card->addLayout(header);
}

void BackgroundActivityRow::buildLiveSection(QVBoxLayout* card) {
    const JobProgressLine progress = progressLine(m_record);
    switch (progress.kind) {
    case JobProgressLine::Kind::pausedLabel: {
        auto* paused = new QWidget;
        auto* row = new QHBoxLayout(paused);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new TovrinSymbolLabel("pause.circle", TovrinColorRole::secondaryText, QSize(14, 14)));
        auto* text = new QLabel(progress.text);
        tovrinFont(text, TovrinTypographyRole::metadata);
        tovrinForeground(text, TovrinColorRole::secondaryText);
        row->addWidget(text, 1);
        card->addWidget(paused);
        break;
    }
    case JobProgressLine::Kind::bar: {
        auto* bar = new QProgressBar;
        bar->setRange(0, 1000);
        // The bar counts in whole thousandths, and adding 0.5 rounds to the nearest: 0.4567 gives
        // 457.2, stored as 457. QProgressBar ignores values outside its range, so the fraction has
        // to lie between 0 and 1.
        bar->setValue(static_cast<int>(progress.fraction * 1000 + 0.5));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        card->addWidget(bar);
        break;
    }
    case JobProgressLine::Kind::indeterminate: {
        auto* spinner = new ActivitySpinner(nullptr, 14);
        tovrinForeground(spinner, TovrinColorRole::secondaryText);
        card->addWidget(spinner, 0, Qt::AlignLeft);
        break;
    }
    }

    auto* phaseLine = new QHBoxLayout;
    const QString phase = activePhaseText(m_record);
    auto* phaseLabel = new ElidingLabel(phase);
    tovrinFont(phaseLabel, TovrinTypographyRole::metadata);
    tovrinForeground(phaseLabel, TovrinColorRole::secondaryText);
    phaseLabel->setToolTip(phase);
    phaseLabel->setAccessibleName(phase);
    phaseLabel->setObjectName(QString::fromLatin1(InteractionID::Jobs::activePhase));
    phaseLine->addWidget(phaseLabel, 1);
    // Kept in the member so that refreshElapsed can update it without rebuilding the card.
    m_elapsed = new QLabel(elapsedText());
    tovrinFont(m_elapsed, TovrinTypographyRole::numericReadout);
    tovrinForeground(m_elapsed, TovrinColorRole::secondaryText);
    m_elapsed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_elapsed->setAccessibleName(m_elapsed->text());
    phaseLine->addWidget(m_elapsed);
    card->addLayout(phaseLine);

    buildControlsLine(card);
}

void BackgroundActivityRow::buildControlsLine(QVBoxLayout* card) {
    auto* line = new QHBoxLayout;
    // The leading stretch pushes the controls to the right edge.
    line->addStretch(1);
    const Uuid id = m_record.id;
    for (const JobControl& control : controlsLine(m_record)) {
        // The two status texts become plain labels and skip the button code, so the switch below
        // never sees them.
        if (control.kind == JobControl::Kind::stoppingText || control.kind == JobControl::Kind::pausingText) {
            auto* status = new QLabel(control.title);
            tovrinFont(status, TovrinTypographyRole::metadata);
            tovrinForeground(status, TovrinColorRole::secondaryText);
            line->addWidget(status);
            continue;
        }
        auto* button = detail::smallButton(control.title);
        button->setObjectName(QString::fromStdString(control.identifier));
        switch (control.kind) {
        case JobControl::Kind::runNow:
            button->setAccessibleName(tr("Run Now ") + QString::fromStdString(m_record.title));
            button->setToolTip(tr("Prioritize this job while Tovrin is open"));
            connect(button, &QPushButton::clicked, this, [this, id] { center().requestRunNow(id); });
            break;
        case JobControl::Kind::skipFile:
            // No id is captured here or for cancel: the record is read when the button is clicked
            // and again when the alert is confirmed.
            connect(button, &QPushButton::clicked, this, [this] { presentConfirmation(false); });
            break;
        case JobControl::Kind::pause:
            connect(button, &QPushButton::clicked, this, [this, id] { center().requestPause(id); });
            break;
        case JobControl::Kind::resume:
            connect(button, &QPushButton::clicked, this, [this, id] { center().requestResume(id); });
            break;
        case JobControl::Kind::cancel:
            connect(button, &QPushButton::clicked, this, [this] { cancelButtonAction(); });
            break;
        default: break;
        }
        line->addWidget(button);
    }
    card->addLayout(line);
}

void BackgroundActivityRow::buildFinishedSection(QVBoxLayout* card) {
    const FinishedSection section = finishedSection(m_record);

    auto* summary = new QHBoxLayout;
    auto* state = new QLabel(tr(backgroundActivityStateTitle(m_record.state)));
    tovrinFont(state, TovrinTypographyRole::metadata);
    tovrinForeground(state, stateColorRole(m_record.state));
    summary->addWidget(state);
    summary->addStretch(1);
    // A local label, unlike the live section's, so the one-second refresh leaves it alone.
    auto* elapsed = new QLabel(elapsedText());
    tovrinFont(elapsed, TovrinTypographyRole::numericReadout);
    tovrinForeground(elapsed, TovrinColorRole::secondaryText);
    elapsed->setAccessibleName(elapsed->text());
    summary->addWidget(elapsed);
    card->addLayout(summary);

    if (section.message) {
        // The message is dereferenced without a test, so section.message may be true only when
        // displayMessage() holds a value.
        const QString text = QString::fromStdString(*m_record.displayMessage());
        auto* message = new QLabel(text);
        message->setWordWrap(true);
        tovrinFont(message, TovrinTypographyRole::metadata);
        tovrinForeground(message, messageColorRole(m_record));
        message->setAccessibleName(text);
        message->setObjectName(QString::fromLatin1(InteractionID::Jobs::statusMessage));
        card->addWidget(message);
    }
    if (section.nextStep) card->addWidget(nextStepLine());
    if (section.errorDetails) buildErrorDetails(card);
    const Uuid id = m_record.id;
    if (section.retry) {
        auto* retry = detail::smallButton(tr("Retry"));
        retry->setAccessibleName(tr("Retry ") + QString::fromStdString(m_record.title));
        retry->setToolTip(tr("Start this operation again"));
        connect(retry, &QPushButton::clicked, this, [this, id] { center().requestRetry(id); });
        card->addWidget(retry, 0, Qt::AlignLeft);
    }
    if (section.runNow) {
        auto* runNow = detail::smallButton(tr("Run Now"));
        runNow->setObjectName(QString::fromLatin1(InteractionID::Jobs::runNow));
        runNow->setAccessibleName(tr("Run Now ") + QString::fromStdString(m_record.title));
        runNow->setToolTip(tr("Prioritize this job while Tovrin is open"));
        connect(runNow, &QPushButton::clicked, this, [this, id] { center().requestRunNow(id); });
        card->addWidget(runNow, 0, Qt::AlignLeft);
    }
    if (section.createdFiles) buildCreatedFiles(card);
}

// Only transcription asks first; for other kinds the cancel request goes out at once.
void BackgroundActivityRow::cancelButtonAction() {
    if (m_record.kind == BackgroundActivityKind::transcription)
        presentConfirmation(true);
    else
        center().requestCancel(m_record.id);
}

void BackgroundActivityRow::presentConfirmation(bool stop) {
    // One alert at a time: a second request is dropped while the first is open, whichever kind it
    // is.
    if (m_confirmation) return;
    const ConfirmationTexts texts = stop ? stopConfirmation(m_record) : skipConfirmation();
    (stop ? m_isStopConfirmationPresented : m_isSkipConfirmationPresented) = true;
    // Parented to the window so that a rebuild of the row leaves the alert open. The title also
    // serves as the main text, which is the part setRecord updates.
    auto* box = new QMessageBox(QMessageBox::Warning, texts.title, texts.title, QMessageBox::NoButton, window());
    box->setObjectName(stop ? QStringLiteral("jobs.confirmation.stop") : QStringLiteral("jobs.confirmation.skip"));
    box->setInformativeText(texts.message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_WindowPropagation);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("jobs.confirmation.cancel"));
    QPushButton* action = box->addButton(texts.actionTitle, stop ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    action->setObjectName(QStringLiteral("jobs.confirmation.confirm"));
    // Return and Escape both land on Cancel, so confirming takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    m_confirmation = box;
    QPointer<BackgroundActivityRow> self(this);
    QPointer<QPushButton> confirm(action);
    // Every way of closing resets the flag; only the second button acts, on
    // the record the row shows at that moment.
    connect(box, &QMessageBox::finished, this, [self, box, confirm, stop] {
        if (!self) return;
        const bool acted = confirm && box->clickedButton() == confirm;
        // The state is cleared before the centre is called. If the request led straight back into
        // setRecord, that would otherwise rewrite an alert that has already closed.
        self->m_isStopConfirmationPresented = false;
        self->m_isSkipConfirmationPresented = false;
        self->m_confirmation = nullptr;
        // The box is still emitting finished here, so it cannot be deleted directly.
        box->deleteLater();
        if (!acted) return;
        if (stop)
            self->center().requestCancel(self->m_record.id);
        else
            self->center().requestSkipCurrent(self->m_record.id);
    });
    // open() returns at once and the answer arrives through finished, so record updates keep
    // reaching the row while the alert is up.
    box->open();
}

void BackgroundActivityRow::openInApp(const QUrl& url) {
    // The row must still exist when the callback returns, because m_models is read next; hiding
    // the popover is fine, deleting the row inside the callback is not.
    if (m_close) m_close();
    if (m_models.window.isSettingsPresented()) m_models.window.requestSettingsDismissal();
    // The locations area is the context: gone with the state, the turn does nothing.
    QTimer::singleShot(0, &m_models.navigation.observable(), [navigation = &m_models.navigation, url] {
        // The lambda holds the navigation pointer and a copy of the URL but not the row, so the
        // navigation still happens if the row is destroyed before the event loop gets here.
        navigation->navigateToLocation(url);
    });
}

// Unlike openInApp, this leaves the popover and Settings as they are.
void BackgroundActivityRow::revealInFileManager(const QUrl& url) { m_models.desktop.revealInFileManager({url}); }

}  // namespace tovrin
