#pragma once
// The last block of the transcription settings page: the recent transcripts
// and the bulk transcription actions. For now the block holds only what it
// is built with and shows nothing.
//
//   column->addWidget(new RecentActivitySection(state, model));
//
// Main thread only.

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include <QPointer>
#include <QWidget>

namespace tovrin {

class AppState;

class RecentActivitySection final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.recent-activity";

    RecentActivitySection(AppState& state, TranscriptionAdminModel& model, QWidget* parent = nullptr);

    AppState& appState() const { return m_state; }
    TranscriptionAdminModel* model() const { return m_model; }

private:
    AppState& m_state;
    QPointer<TranscriptionAdminModel> m_model;
};

}  // namespace tovrin
