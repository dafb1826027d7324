#pragma once
// One job of the Jobs panel: a card with the state symbol, title, amount and
// time stamp; the live part of an active job (progress, phase, ticking
// elapsed time, controls) or the outcome of a finished one (summary, message,
// next step, error details, Retry, Run Now, created files); and the per-file
// outcomes of a transcription job. Every control calls one operation of the
// jobs centre on the row's record; stopping or skipping transcription asks
// first in a window-modal alert.
//
//   auto* row = new BackgroundActivityRow(record, models, [&] { popover->hide(); });
//   row->setRecord(newerCopy);   // keeps the four view states
//
// The row never changes its record; the panel hands it newer copies. Main
// thread only.

#include "Tovrin/jobs/jobs.h"
#include "Tovrin/jobsui/background_activity_models.h"

#include <QFrame>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tovrin {

class BackgroundActivityRow final : public QFrame {
    Q_OBJECT
public:
    using Clock = std::function<SystemTime()>;

    // `now` gives the date the time stamp and elapsed texts are computed for.
    BackgroundActivityRow(BackgroundActivityRecord record, BackgroundActivityModels models,
                          std::function<void()> close, Clock now = {}, QWidget* parent = nullptr);
    ~BackgroundActivityRow() override;

    const BackgroundActivityRecord& record() const { return m_record; }
    // Redraws for a newer copy of the same job; an equal copy changes nothing.
    void setRecord(BackgroundActivityRecord record);
    // Redraws the elapsed time of an active job (the panel's 1 s timeline).
    void refreshElapsed();

    bool isStopConfirmationPresented() const { return m_isStopConfirmationPresented; }
    bool isSkipConfirmationPresented() const { return m_isSkipConfirmationPresented; }
    bool areTranscriptionOutcomesExpanded() const { return m_areTranscriptionOutcomesExpanded; }
    bool areFailureDetailsExpanded() const { return m_areFailureDetailsExpanded; }
    bool areCreatedFilesExpanded() const { return m_areCreatedFilesExpanded; }
    // The alert being shown, if any.
    QMessageBox* confirmation() const { return m_confirmation; }

    // Closes the popover, asks Settings to close when it is shown, then
    // navigates to the URL from the event loop.
    void openInApp(const QUrl& url);
    void revealInFileManager(const QUrl& url);

private:
    void rebuild();
    void buildHeader(QVBoxLayout* card);
    void buildLiveSection(QVBoxLayout* card);
    void buildControlsLine(QVBoxLayout* card);
    void buildFinishedSection(QVBoxLayout* card);
    // Detail pieces (background_activity_row_details.cpp).
    QWidget* nextStepLine();
    void addToggle(QVBoxLayout* to, const QString& title, const char* identifier, bool& flag);
    void buildErrorDetails(QVBoxLayout* card);
    QWidget* failureDetailsBody(bool includeCode);
    void buildTranscriptionOutcomes(QVBoxLayout* card);
    QWidget* outcomeLine(const TranscriptionItemOutcome& outcome);
    void buildCreatedFiles(QVBoxLayout* card);
    QWidget* createdFileLine(const BackgroundActivityOutput& output);
    QWidget* fileManagerButton(const QUrl& url, bool withTooltip);

    void cancelButtonAction();
    void presentConfirmation(bool stop);
    BackgroundActivityCenter& center() const;
    SystemTime now() const;
    QString elapsedText() const;

    BackgroundActivityRecord m_record;
    BackgroundActivityModels m_models;
    std::function<void()> m_close;
    Clock m_now;
    bool m_isStopConfirmationPresented = false;
    bool m_isSkipConfirmationPresented = false;
    bool m_areTranscriptionOutcomesExpanded = false;
    bool m_areFailureDetailsExpanded = false;
    bool m_areCreatedFilesExpanded = false;
    // The disclosure whose body the next rebuild animates open.
    const bool* m_justOpened = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_elapsed = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

}  // namespace tovrin
