#pragma once
// What the transcript cleanup of the folder section shows: a progress line
// while a forget or a deletion works, then the outcome card (could not start,
// complete, incomplete with its issues and "Retry Cleanup") until it is
// dismissed. Hidden for the none case.
//
//   card->display(transcriptCleanupCase(model), model.lastDeletionResult(), model.deletionErrorMessage());
//   connect(card, &TranscriptCleanupCard::dismissRequested, ...);
//
// Main thread only.

#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"
#include "Tovrin/transcripts/transcript_deletion.h"

#include <QWidget>

#include <optional>
#include <string>

class QVBoxLayout;

namespace tovrin {

class TranscriptCleanupCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.cleanup";

    explicit TranscriptCleanupCard(QWidget* parent = nullptr);

    // Rebuilt only when what it shows changes.
    void display(TranscriptCleanupCase shown, const std::optional<TranscriptDirectoryDeletionResult>& result,
                 const std::optional<std::string>& error);
    TranscriptCleanupCase shownCase() const { return m_case; }

signals:
    void dismissRequested();
    void retryRequested(const std::string& directoryPath);

private:
    QWidget* makeContent();

    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    TranscriptCleanupCase m_case = TranscriptCleanupCase::none;
    std::optional<TranscriptDirectoryDeletionResult> m_result;
    std::optional<std::string> m_error;
    bool m_built = false;
};

}  // namespace tovrin
