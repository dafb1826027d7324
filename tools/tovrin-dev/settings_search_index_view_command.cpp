// The Search & Index settings panel in `ui shot`: loaded figures, the first
// picture before the model, spinners while work runs, and the compaction's
// confirmation.
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/database/database.h"
#include "Tovrin/design/design.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"
#include "Tovrin/shell/ui_test_embedding_provider.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovrin::dev {
namespace {

// Used for the gallery entries and for the resize in loadedPanel, so a panel is laid out at the
// size its picture has.
const QSize kPanelSize(640, 760);

// A state over a support folder whose transcript database holds 3 files of
// 40 segments, with a text embedding model unless told there is none.
struct SearchIndexFixture {
    // The state is made in the initializer list, after the folder and services it needs. The body
    // then fills the store through that state.
    explicit SearchIndexFixture(bool withTextModel = true)
        : services(folder.path() / "support", folder.path() / "config", {.withVisualSearch = false, .takesLease = false}),
          state(makeState(services, withTextModel)) {
        // Only the path is used. No folder or media file is created for it.
        const auto media = folder.path() / "Interviews";
        std::shared_ptr<TranscriptStore> store = state->transcription().openStore();
        for (int file = 0; file < 3; ++file) {
            TranscriptDocument document;
            document.engine = "pocketsphinx";
            document.languageCode = "en-US";
            // The files get 20, 10 and 10 segments, 40 in all, and last 100, 50 and 50 seconds.
            const int segments = file == 0 ? 20 : 10;
            document.durationSeconds = 5.0 * segments;
            // Segments start every 5 s and last 4 s, leaving a gap of one second. The last of 20
            // runs from 95 s to 99 s, inside the 100 s duration.
            for (int i = 0; i < segments; ++i)
                document.segments.push_back({i, 5.0 * i, 4.0, std::nullopt, "segment " + std::to_string(i)});
            store->indexTranscript((media / ("Interview " + std::to_string(file + 1) + ".mov")).string(),
                                   media.string(), document, SystemTime{}, SystemTime{}, document.effectiveCompletion());
        }
    }
    // Holds the transcript store's writer until the fixture goes, so a compaction stays running.
    void holdWriter() {
        // Call this once per fixture. Assigning to a thread that is still joinable ends the
        // program, and the released flag is not set back, so a later hold would end at once.
        std::shared_ptr<TranscriptStore> store = state->transcription().openStore();
        // The write callback blocks until the release, so it gets a thread of its own and the
        // caller can go on turning events. The thread's copy of the pointer keeps the store alive
        // meanwhile.
        holder = std::thread([this, store] {
            store->writer()->write([this](Connection&) {
                std::unique_lock lock(mutex);
                held = true;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            });
        });
        std::unique_lock lock(mutex);
        // Returns only once the callback is inside the writer, so work started afterwards has to
        // queue behind it. The predicate also covers the case where the flag was set before this
        // wait began.
        changed.wait(lock, [this] { return held; });
    }
    void releaseWriter() {
        {
            // The flag changes under the mutex, so the waiting thread can't miss it between
            // testing the predicate and going to sleep.
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        // The thread is not joinable if the writer was never held or was already released, so
        // repeated calls do nothing more. The busy picture relies on this: its frame releases
        // first and the fixture's destructor again.
        if (holder.joinable()) holder.join();
    }
    ~SearchIndexFixture() {
        // Must come first: a compaction can't end while the writer is held, and destroying a
        // joinable thread ends the program. The loop after it gives up after 50 turns, so teardown
        // can't hang on a compaction that doesn't finish.
        releaseWriter();
        // Let the compaction's outcome land before the state goes.
        for (int turn = 0; turn < 50 && state->searchIndexMaintenance().isCompacting(); ++turn) awaitEvents();
    }

    // Static because it is called while the fixture is still being built, when the later members
    // don't exist yet. The provider has to be in the inputs before the services make the state.
    static std::unique_ptr<AppState> makeState(test::AppStateServices& services, bool withTextModel) {
        services.inputs.embeddingProvider =
            withTextModel ? std::shared_ptr<EmbeddingProviding>(std::make_shared<UITestEmbeddingProvider>(kUITestEmbeddingModelIdentifier))
                          : std::make_shared<ContextualEmbeddingProvider>(nullptr);
        return services.makeState();
    }

    test::TempFolder folder;
    test::AppStateServices services;
    std::unique_ptr<AppState> state;
    // Declared before the mutex and the condition, which are therefore destroyed earlier than the
    // thread object. The join in the destructor's body is what keeps the thread from using them
    // after that.
    std::thread holder;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

// Lets the held writer go before its children do: the panel's figures
// model waits for its reads as it goes, and they wait for the writer.
class ReleasingFrame final : public QWidget {
public:
    explicit ReleasingFrame(std::function<void()> release) : m_release(std::move(release)) {}
    // A derived destructor's body runs before the QWidget base deletes the child widgets, which is
    // what puts the release ahead of the panel's teardown.
    ~ReleasingFrame() override { m_release(); }

private:
    std::function<void()> m_release;
};

std::unique_ptr<SearchIndexSettingsPanel> loadedPanel(SearchIndexFixture& fixture) {
    auto panel = std::make_unique<SearchIndexSettingsPanel>(*fixture.state);
    tovrinBackground(panel.get(), TovrinColorRole::window);
    // Set before show(), so the panel is laid out and gets its events without a window appearing
    // on the screen.
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->resize(kPanelSize);
    panel->show();
    // The wait can run out, and then the command fails instead of taking a picture of a
    // half-loaded panel.
    if (!awaitCondition([&] { return panel->probeText() != "loading"; }))
        throw CommandError("the Search & Index figures did not load");
    return panel;
}

const ViewGalleryEntry kSearchIndexLoaded("settings.search-index", "Search & Index settings with loaded index figures",
                               kPanelSize, [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                   return loadedPanel(fixture.make<SearchIndexFixture>());
                               });

const ViewGalleryEntry kSearchIndexWithoutModel(
    "settings.search-index.no-model",
    "Search & Index settings on a computer without a text embedding model: where one goes, coverage N/A",
    kPanelSize, [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        return loadedPanel(fixture.make<SearchIndexFixture>(false));
    });

const ViewGalleryEntry kSearchIndexLoading("settings.search-index.loading",
                                "Search & Index settings before its figures' model exists: the Search section",
                                kPanelSize, [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                    // Does not go through loadedPanel, which would wait until the
                                    // figures are there.
                                    auto panel = std::make_unique<SearchIndexSettingsPanel>(
                                        *fixture.make<SearchIndexFixture>().state);
                                    tovrinBackground(panel.get(), TovrinColorRole::window);
                                    // Set before the panel is handed back, and so before anything
                                    // can show it.
                                    panel->setAppearanceHeld(true);
                                    return panel;
                                });

const ViewGalleryEntry kBusy("settings.search-index.busy",
                             "Search & Index settings while Related Search prepares and the database compacts",
                             kPanelSize, [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                 SearchIndexFixture& f = fixture.make<SearchIndexFixture>();
                                 // Holds the fixture by reference, so the frame must be destroyed
                                 // before the fixture is.
                                 auto frame = std::make_unique<ReleasingFrame>([&f] { f.releaseWriter(); });
                                 auto* column = new QVBoxLayout(frame.get());
                                 column->setContentsMargins(0, 0, 0, 0);
                                 // The panel is loaded before the writer is held, because its
                                 // reads wait for the writer and the load would not finish. The
                                 // layout gives the released pointer to the frame as its parent.
                                 column->addWidget(loadedPanel(f).release());
                                 f.holdWriter();
                                 f.state->transcriptEmbeddings().setBackfilling(true);
                                 // Started after the hold, so it is still running when the picture
                                 // is taken.
                                 f.state->searchIndexMaintenance().compactTranscriptDatabase("1 MB");
                                 return frame;
                             });

const ViewGalleryEntry kConfirmCompact(
    "settings.search-index.confirm-compact", "The compaction's confirmation with the database size", QSize(520, 220),
    [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        SearchIndexFixture& f = fixture.make<SearchIndexFixture>();
        auto panel = loadedPanel(f);
        // The confirmation must be requested before its alert is fetched on the next line.
        panel->requestConfirmation(MaintenanceConfirmation::compact);
        QMessageBox* alert = panel->confirmationAlert();
        // The alert drawn alone; the panel stays with the fixture.
        alert->hide();
        // Taken from the panel so that the returned pointer is its only owner. Otherwise the panel
        // would delete it as a child as well.
        alert->setParent(nullptr);
        // Qt applies a change of modality only to a hidden window, so this depends on the hide()
        // above.
        alert->setWindowModality(Qt::NonModal);
        fixture.share<std::unique_ptr<SearchIndexSettingsPanel>>(std::move(panel));
        return std::unique_ptr<QWidget>(alert);
    });

}  // namespace
}  // namespace tovrin::dev
