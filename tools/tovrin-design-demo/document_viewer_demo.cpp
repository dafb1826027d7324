/*
 * Runs the real document viewer over a temporary folder with two written documents. One QObject,
 * parented to the window, holds the folder, the services and the application state and builds the
 * view on top of them. Loading the folder is asynchronous; when it succeeds, the first document is
 * looked up in the listing and opened. An exported C function lets the demo program start all this
 * from a separately loaded module.
 */
#include "document_viewer_demo.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/documentviewer/documentviewer_ui/state_document_viewer_view.h"
#include "Tovrin/mainwindow/main_window_dialogs.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QVBoxLayout>

#include <fstream>

namespace tovrin {
namespace {

// The state, its services and the sample folder, owned by the page.
class DocumentViewerDemoState final : public QObject {
public:
    DocumentViewerDemoState(QWidget* window, bool uiTesting) : QObject(window) {
        const auto media = m_folder / "Documents";
        std::filesystem::create_directories(media);
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the folder is loaded below.
        std::ofstream(media / "Field Notes.md")
            << "# Field Notes\n\nThe river rose overnight; the **lower path** is closed.\n\n"
               "## Sightings\n\n| Bird | Count |\n|---|---|\n| Heron | 2 |\n| Kingfisher | 1 |\n\n"
               "## Next steps\n\n- Check the gauge at dawn\n- Photograph the *new* bank\n";
        std::ofstream(media / "Plan.txt") << "Walk the upper trail first.\nReturn by the bridge.\n";
        // Must be set before makeState(), which builds the state from these services.
        m_services.inputs.runtimeMode = uiTesting ? AppRuntimeMode::uiTesting : AppRuntimeMode::production;
        m_state = m_services.makeState();

        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new StateDocumentViewerView(documentViewerModels(*m_state), {}, window));
        new MainWindowDialogs(*m_state, window);
        thenOn(m_state->browserListing().loadFolder(media), this, [this, media](FolderLoadOutcome outcome) {
            // On any other outcome the page simply stays without an open document.
            if (outcome != FolderLoadOutcome::loaded) return;
            m_state->browserViewing().openBrowserItem(
                m_state->browserViewing().snapshotItemMatching(media / "Field Notes.md"));
        });
    }

private:
    // The order of these three members matters: the services take paths inside the folder, and the
    // state comes from the services. Destruction runs in reverse, so the folder goes last.
    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
};

}  // namespace

void buildDocumentViewerDemo(QWidget* window, bool uiTesting) { new DocumentViewerDemoState(window, uiTesting); }

}  // namespace tovrin

// C linkage keeps the symbol name unmangled, so it can be found by kDocumentViewerDemoEntry. The
// parameters must match BuildDocumentViewerDemo, as the caller casts the address.
extern "C" Q_DECL_EXPORT void tovrinBuildDocumentViewerDemo(QWidget* window, bool uiTesting) {
    tovrin::buildDocumentViewerDemo(window, uiTesting);
}
