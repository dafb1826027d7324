#pragma once
// "Overview", the first section of the transcription settings page: four
// tiles (intelligence folders, transcribed files, indexed duration, Related
// Search coverage with a spinner while it prepares) and, folded, the
// segment count and the two on-disk sizes. It only reads: the figures come
// from the administration model, the spinner follows the embedding service.
//
//   column->addWidget(new OverviewSection(state, model));
//
// Main thread only.

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/transcriptionsettings/transcription_settings_sections.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;

namespace tovrin {

class ActivitySpinner;
class CollapsibleSection;
class DurableTranscriptEmbeddingService;

class OverviewSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.overview";

    // The embeddings tell whether the older transcripts are still being indexed.
    OverviewSection(DurableTranscriptEmbeddingService& embeddings, TranscriptionAdminModel& model,
                    QWidget* parent = nullptr);

    // The value labels of the four tiles, then of the three detail rows.
    std::array<QLabel*, 4> tileValues() const { return m_tileValues; }
    std::array<QLabel*, 3> detailValues() const { return m_detailValues; }
    ActivitySpinner* coverageSpinner() const { return m_spinner; }
    CollapsibleSection* details() const { return m_details; }
    // Reads the figures again (the model's and the service's changes call it).
    void sync();

private:
    DurableTranscriptEmbeddingService& m_embeddings;
    QPointer<TranscriptionAdminModel> m_model;
    std::array<QLabel*, 4> m_tileValues{};
    std::array<QLabel*, 3> m_detailValues{};
    ActivitySpinner* m_spinner = nullptr;
    CollapsibleSection* m_details = nullptr;
};

}  // namespace tovrin
