// The row's detail pieces: the next-step line, the disclosures, the error
// details and failure body, the per-file outcomes and the created files.
#include "Tovrin/jobsui/background_activity_row.h"

#include "Tovrin/design/design.h"
#include "Tovrin/jobsui/background_activity_presentation.h"
#include "Tovrin/jobsui/detail/row_widgets.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/design/eliding_widgets.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QLabel* captionLabel(const QString& text, TovrinColorRole role) {
    auto* label = new QLabel(text);
    tovrinFont(label, TovrinTypographyRole::caption);
    tovrinForeground(label, role);
    return label;
}

}  // namespace

QWidget* BackgroundActivityRow::nextStepLine() {
    const QString suggestion = QString::fromStdString(m_record.recoverySuggestion.value_or(std::string()));
    auto* line = new QLabel(tr("Next: ") + suggestion);
    line->setWordWrap(true);
    tovrinFont(line, TovrinTypographyRole::metadata);
    tovrinForeground(line, TovrinColorRole::secondaryText);
    line->setAccessibleName(tr("Next step: ") + suggestion);
    return line;
}

// Binds a disclosure toggle to one of the row's expansion flags. The click handler keeps the
// flag's address after this call returns, so flag must be a member that lives as long as the row,
// not a local.
void BackgroundActivityRow::addToggle(QVBoxLayout* to, const QString& title, const char* identifier, bool& flag) {
    auto* toggle = new DisclosureToggle(title, flag);
    // Passing null leaves the toggle without an object name, as buildCreatedFiles does.
    if (identifier) toggle->setObjectName(QString::fromLatin1(identifier));
    bool* target = &flag;
    // Both writes come before rebuild(), so whatever it runs sees the new state. On opening,
    // m_justOpened takes the flag's address and the matching section can animate; on closing it is
    // left alone. With the row as context object, the connection ends when the row is destroyed.
    connect(toggle, &QAbstractButton::clicked, this, [this, target] {
        *target = !*target;
        if (*target) m_justOpened = target;
        rebuild();
    });
    to->addWidget(toggle);
}

// The toggle is added either way, the body only while expanded, so opening the section depends on
// the rebuild that addToggle's handler triggers.
void BackgroundActivityRow::buildErrorDetails(QVBoxLayout* card) {
    addToggle(card, tr("Error Details"), InteractionID::Jobs::failureDetails, m_areFailureDetailsExpanded);
    if (!m_areFailureDetailsExpanded) return;
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 2, 0, 0);
    column->addWidget(failureDetailsBody(true));
    card->addWidget(holder);
    // m_justOpened is the address of the flag a click last switched on. Comparing it keeps the
    // animation to that section: if the file list is opened while the error details are already
    // expanded, only the list animates.
    if (m_justOpened == &m_areFailureDetailsExpanded) animateDisclosure(holder, tovrinDesign(this).reduceMotion);
}

// Shared by the error disclosure, which asks for the code, and the failed transcription list,
// which does not. The suggestion and the technical lines are independent and either may be absent;
// with neither, the caller still gets an empty widget rather than null.
QWidget* BackgroundActivityRow::failureDetailsBody(bool includeCode) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    // Both tests matter: an optional holding an empty string is set, yet would produce a bare
    // "Next: " line.
    if (m_record.recoverySuggestion && !m_record.recoverySuggestion->empty()) column->addWidget(nextStepLine());
    if (m_record.failure) {
        auto* technical = new QWidget;
        technical->setObjectName(QString::fromLatin1(InteractionID::Jobs::failureTechnicalDetails));
        auto* lines = new QVBoxLayout(technical);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(3);
        for (const std::string& text : m_record.failure->detailLines(includeCode)) {
            auto* line = new QLabel(QString::fromStdString(text));
            tovrinFont(line, TovrinTypographyRole::monospacedContent);
            tovrinForeground(line, TovrinColorRole::secondaryText);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->setWordWrap(true);
            lines->addWidget(line);
        }
        column->addWidget(technical);
    }
    return body;
}

// The record's transcriptionOutcomes must have a value by the time the section is expanded,
// because that branch dereferences it without a test.
void BackgroundActivityRow::buildTranscriptionOutcomes(QVBoxLayout* card) {
    auto* section = new QWidget;
    tovrinFont(section, TovrinTypographyRole::metadata, QFont::Medium);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addToggle(column, fileDetailsTitle(m_record), InteractionID::Jobs::transcriptionDetails,
              m_areTranscriptionOutcomesExpanded);
    if (m_areTranscriptionOutcomesExpanded) {
        auto* list = new QWidget;
        auto* lines = new QVBoxLayout(list);
        // This top margin is the gap below the toggle, since the outer column has no spacing; a
        // collapsed section therefore leaves no empty strip.
        lines->setContentsMargins(0, 7, 0, 0);
        lines->setSpacing(7);
        for (const auto& outcome : *m_record.transcriptionOutcomes) lines->addWidget(outcomeLine(outcome));
        if (m_record.state == BackgroundActivityState::failed) lines->addWidget(failureDetailsBody(false));
        column->addWidget(list);
        if (m_justOpened == &m_areTranscriptionOutcomesExpanded) animateDisclosure(list, tovrinDesign(this).reduceMotion);
    }
    card->addWidget(section);
}

// The button shows only an icon, so the accessible name carries the action's text. outcomeLine
// asks for no tooltip here, which lets Qt fall back to the one on the enclosing line;
// createdFileLine sets none on its line and asks for one.
QWidget* BackgroundActivityRow::fileManagerButton(const QUrl& url, bool withTooltip) {
    auto* fileManager = new QToolButton;
    fileManager->setAutoRaise(true);
    fileManager->setIcon(symbolIcon("magnifyingglass", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    fileManager->setAccessibleName(tr("Show in File Manager"));
    if (withTooltip) fileManager->setToolTip(tr("Show in File Manager"));
    // The URL is captured by value, so a click does not depend on the record the URL came from.
    connect(fileManager, &QToolButton::clicked, this, [this, url] { revealInFileManager(url); });
    return fileManager;
}

// Without a media URL the name is plain text. With one it becomes a link, followed by the
// file-manager button if the file exists or by "File Missing" if not. The state text closes the
// line, and a failure reason may go underneath.
QWidget* BackgroundActivityRow::outcomeLine(const TranscriptionItemOutcome& outcome) {
    const OutcomePresentation look = outcomePresentation(outcome.state);
    auto* line = new QWidget;
    line->setToolTip(outcomeTooltip(outcome));
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(7);
    top->addWidget(new TovrinSymbolLabel(look.symbolName, look.symbolColor, QSize(14, 14)));
    const QString name = QString::fromStdString(outcome.displayName);
    if (!outcome.mediaURL) {
        top->addWidget(new ElidingLabel(name), 1);
        top->addSpacing(4);
    } else {
        // An unknown answer counts as missing: nullopt becomes false, so the link is disabled and
        // the caption replaces the button.
        const bool exists = outcomeFileExists(outcome).value_or(false);
        auto* open = new LinkButton(name);
        open->setEnabled(exists);
        const QUrl url = *outcome.mediaURL;
        connect(open, &QPushButton::clicked, this, [this, url] { openInApp(url); });
        top->addWidget(open, 1);
        top->addSpacing(4);
        if (exists)
            top->addWidget(fileManagerButton(url, false));
        else
            top->addWidget(captionLabel(tr("File Missing"), TovrinColorRole::secondaryText));
    }
    top->addWidget(captionLabel(look.stateText, look.stateTextColor));
    column->addLayout(top);
    // A true result has to imply that message is set, as the next line dereferences it.
    if (showsFailureReason(outcome)) {
        const QString message = QString::fromStdString(*outcome.message);
        auto* reason = captionLabel(tr("Reason: ") + message, TovrinColorRole::error);
        reason->setWordWrap(true);
        reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        reason->setToolTip(message);
        reason->setAccessibleName(tr("Failure reason: ") + message);
        reason->setObjectName(QString::fromStdString(InteractionID::Jobs::transcriptionFailure(outcome.displayName)));
        column->addWidget(reason);
    }
    return line;
}

// A single output is shown directly, so m_areCreatedFilesExpanded has no effect on it. Three
// outputs give a toggle titled for 3 and, once expanded, three lines in record order.
void BackgroundActivityRow::buildCreatedFiles(QVBoxLayout* card) {
    if (m_record.outputs.size() == 1) {
        card->addWidget(createdFileLine(m_record.outputs.front()));
        return;
    }
    auto* section = new QWidget;
    tovrinFont(section, TovrinTypographyRole::metadata, QFont::Medium);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addToggle(column, createdFilesTitle(m_record.outputs.size()), nullptr, m_areCreatedFilesExpanded);
    if (m_areCreatedFilesExpanded) {
        auto* list = new QWidget;
        auto* lines = new QVBoxLayout(list);
        lines->setContentsMargins(0, 7, 0, 0);
        lines->setSpacing(7);
        for (const auto& output : m_record.outputs) lines->addWidget(createdFileLine(output));
        column->addWidget(list);
        if (m_justOpened == &m_areCreatedFilesExpanded) animateDisclosure(list, tovrinDesign(this).reduceMotion);
    }
    card->addWidget(section);
}

QWidget* BackgroundActivityRow::createdFileLine(const BackgroundActivityOutput& output) {
    // The tovrin:: qualifier is required: inside this member function the plain name would find
    // the member, which hides the free function.
    const CreatedFileLine look = tovrin::createdFileLine(output);
    auto* line = new QWidget;
    tovrinFont(line, TovrinTypographyRole::metadata);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(new TovrinSymbolLabel(look.symbolName, look.symbolColor, QSize(14, 14)));
    auto* open = new LinkButton(look.name);
    tovrinFont(open, TovrinTypographyRole::metadata);
    // One exists value drives both the link and the trailing widget, so a disabled link is paired
    // with "File Missing".
    open->setEnabled(look.exists);
    open->setToolTip(look.tooltip);
    open->setObjectName(QString::fromStdString(look.identifier));
    const QUrl url = output.url;
    connect(open, &QPushButton::clicked, this, [this, url] { openInApp(url); });
    row->addWidget(open, 1);
    row->addSpacing(4);
    if (look.exists)
        row->addWidget(fileManagerButton(url, true));
    else
        row->addWidget(captionLabel(tr("File Missing"), TovrinColorRole::secondaryText));
    return line;
}

}  // namespace tovrin
