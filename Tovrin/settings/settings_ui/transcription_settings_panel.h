#pragma once
// The transcription page of the settings window: it makes its administration
// model on its first showing, refreshes it on every showing and whenever the
// jobs or the folders with transcription on change (coalesced by the model),
// and stacks, once the model exists: the error banner (while the figures
// cannot be read), the Overview, Folder Intelligence, the Moment Watches,
// the Engine and the recent activity.
//
//   auto* page = new TranscriptionSettingsPanel(state);
//   page->show();             // model made, then refreshed
//
// Publishes the probe "settings.transcription": "loading", "loaded" (with
// " issues=N" while N files of this session were skipped or failed) or
// "error", and "settings.transcription.focus" (addFocusProbe). Main thread
// only.

#include <QFuture>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace tovrin {

class AppStateAreas;
class DirectoriesSection;
class Probe;
class RecentActivitySection;
class SettingsErrorBanner;
class TranscriptionAdminModel;

class TranscriptionSettingsPanel final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.page";
    static constexpr char kProbe[] = "settings.transcription";
    static constexpr char kFocusProbe[] = "settings.transcription.focus";
    // The identifiers of the sections' blocks.
    static constexpr char kOverviewIdentifier[] = "settings.transcription.overview";
    static constexpr char kMomentWatchesIdentifier[] = "settings.transcription.moment-watches";
    static constexpr char kEngineIdentifier[] = "settings.transcription.engine";

    using ModelMaker = std::function<std::unique_ptr<TranscriptionAdminModel>(AppStateAreas&)>;

    explicit TranscriptionSettingsPanel(AppStateAreas& state, QWidget* parent = nullptr);
    // Tests and tools make the model their way.
    TranscriptionSettingsPanel(AppStateAreas& state, ModelMaker makeModel, QWidget* parent = nullptr);
    ~TranscriptionSettingsPanel() override;

    AppStateAreas& appState() const { return m_state; }
    TranscriptionAdminModel* model() const { return m_model.get(); }
    DirectoriesSection* directoriesSection() const { return m_directories; }
    SettingsErrorBanner* errorBanner() const { return m_banner; }
    // The blocks of the page in order; empty before the model exists.
    std::vector<QWidget*> blocks() const;
    // The refresh the last showing started.
    QFuture<void> appearanceRefresh() const { return m_appearanceRefresh; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeModel();
    void sync();

    AppStateAreas& m_state;
    ModelMaker m_makeModel;
    std::unique_ptr<TranscriptionAdminModel> m_model;
    QVBoxLayout* m_column = nullptr;
    SettingsErrorBanner* m_banner = nullptr;
    DirectoriesSection* m_directories = nullptr;
    std::vector<QWidget*> m_blocks;
    Probe* m_probe = nullptr;
    QFuture<void> m_appearanceRefresh;
    int m_jobsObserver = -1;
};

}  // namespace tovrin
