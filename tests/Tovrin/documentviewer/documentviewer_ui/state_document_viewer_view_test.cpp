// The document viewer in the library window's centre over a real state on a
// folder: opening a document from the browser shows it with its toolbar,
// Move to Trash is enabled there, the toolbar moves between documents and
// back out, launches go to the desktop or, under UI testing, only into the
// record, and a Markdown document shows the pictures the policy allows. The
// desktop's applications are a fake registry.
#include "Tovrin/documentviewer/documentviewer_ui/state_document_viewer_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_toolbar.h"
#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_view.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTextBlock>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

// Runs each test under two runtime modes against a real AppState built on a temporary folder, with
// the desktop's application calls replaced by lambdas. The fixture fills the folder, waits for the
// listing to settle and gives the viewer host a factory for the document viewer. Tests open a
// document through the browser state, run the event loop until the viewer shows it, then click
// toolbar buttons and check widgets and state together. Launches end in m_performed or in the
// viewer's own launch record, and comparing the two tells the modes apart.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_state_document_viewer_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;
// The parameter is the runtime mode, read with GetParam() in the constructor and again where the
// expected launches differ.
class StateDocumentViewerTest : public ::testing::TestWithParam<AppRuntimeMode> {
protected:
    // Setup follows a fixed order: files first, then the state that lists them, then the host that
    // shows them. The checks here are EXPECT because GoogleTest's ASSERT macros cannot be used in
    // a constructor, so a failed step does not stop the test.
    StateDocumentViewerTest() {
        test::useFixedFontAndLocale();
        // Each temporary stream closes at the end of its statement, so the text is on disk before
        // the folder is loaded. The first test relies on b-notes.txt coming right after
        // a-notes.txt in the listing.
        for (const char* name : {"a-notes.txt", "b-notes.txt"}) std::ofstream(m_dir / name) << "river " << name;
        std::ofstream(m_dir / "c-setup.sh") << "#!/bin/sh\necho hi\n";
        // A picture beside a Markdown document, one from the network and a
        // device file: only the first is shown.
        fs::create_directories(m_dir / "pictures");
        // A real, decodable PNG, since the Markdown test waits until the picture has actually
        // arrived.
        QImage picture(200, 80, QImage::Format_RGB32);
        picture.fill(QColor(0, 160, 90));
        EXPECT_TRUE(picture.save(QString::fromStdString((m_dir / "pictures" / "ok.png").string()), "PNG"));
        // The name looks like a picture, but the link leads to a device that never reaches an end,
        // so reading it to the end would not finish.
        fs::create_symlink("/dev/zero", m_dir / "pictures" / "zero.png");
        // The alt texts matter: "remote" and "zero" are the link texts expected where a picture is
        // refused.
        std::ofstream(m_dir / "d-notes.md") << "# Notes\n\n![ok](pictures/ok.png)\n\n"
                                            << "![remote](http://127.0.0.1:9/remote.png)\n\n![zero](pictures/zero.png)\n";
        // Set before makeState(), so that the state is built with this mode.
        m_services.inputs.runtimeMode = GetParam();
        m_state = m_services.makeState();
        auto loaded = m_state->browserListing().loadFolder(m_dir);
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, test::eventWaitMs()));
        // A loaded listing may still be gathering metadata; waiting for that too keeps items from
        // changing under a test.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !m_state->browserListing().isEnrichingMetadata(); }, test::eventWaitMs()));

        m_host = std::make_unique<ViewerHostView>(*m_state, m_overlay);
        // The host calls this whenever it needs a new document viewer. It captures the fixture, so
        // the host must be gone before the fixture's members are.
        m_host->setDocumentViewerFactory([this](AppStateAreas& state) {
            AppStateDocumentViewerHost::Desktop desktop;
            desktop.openers = [](const std::string&) {
                return std::vector<FileOpener>{{"editor", "Editor", "org.example.Editor.desktop"},
                                               {"viewer", "Viewer", "org.example.Viewer.desktop"}};
            };
            // Matches the first opener above, which is why the first "open with" entry later reads
            // "Editor (default)".
            desktop.defaultOpener = [](const std::string&) {
                return std::optional(FileOpener{"editor", "Editor", "org.example.Editor.desktop"});
            };
            // Stands in for a real launch: it notes file name and application id, such as
            // "a-notes.txt:org.example.Editor.desktop", and reports success without touching the
            // error string.
            desktop.open = [this](const std::string& path, const std::string& id, std::string*) {
                m_performed.push_back(fs::path(path).filename().string() + ":" + id);
                return true;
            };
            auto* viewer = new StateDocumentViewerView(documentViewerModels(state), {.desktop = std::move(desktop)});
            ++m_made;
            // The callback holds a bare pointer to the viewer, so it may be called only while that
            // viewer exists.
            return ViewerHostView::MadeViewer{viewer, [viewer](const AppPaneContentOcclusion& occlusion) {
                                                  viewer->setContentOcclusion(occlusion);
                                              }};
        });
        m_host->resize(900, 600);
        m_host->show();
    }
    // m_performed and m_made are declared after m_host and would be destroyed before it. Resetting
    // the host first keeps them alive while the viewer and the lambdas that use them go away.
    ~StateDocumentViewerTest() override { m_host.reset(); }

    // Opens by way of the browser state, as a user's choice would, and returns once the viewer has
    // settled on that document. A failed ASSERT leaves only this helper, not the calling test.
    void open(const std::string& name) {
        const auto item = m_state->browserViewing().snapshotItemMatching(m_dir / name);
        ASSERT_TRUE(item) << name;
        m_state->browserViewing().openBrowserItem(item);
        // viewer() is tested first because the other two conditions dereference it. The name is
        // needed as well, since a viewer left from the previous document may already be settled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer() && shownName() == name && settled(); }, test::eventWaitMs())) << name;
    }
    // Null while the host shows no viewer, or one of another type.
    StateDocumentViewerView* viewer() const { return qobject_cast<StateDocumentViewerView*>(m_host->viewer()); }
    // Dereferences without a check, so call it only once viewer() is known to be non-null.
    DocumentViewerToolbar& toolbar() const { return *viewer()->view().toolbar(); }
    // A hidden label gives an empty name, so text left in it cannot pass for the shown document.
    std::string shownName() const {
        return toolbar().fileName()->isVisibleTo(viewer()) ? toolbar().fileName()->text().toStdString() : std::string();
    }
    // Being idle is not enough: a controller that has no file facts yet also counts as unsettled.
    bool settled() const {
        auto& controller = viewer()->view().controller();
        return !controller.isBusy() && controller.currentFileFacts().has_value();
    }

    // Declared first because m_dir and m_services are initialised from it, and destroyed last so
    // the folder outlives the state and the host using it.
    test::TempFolder m_folder;
    fs::path m_dir = m_folder.path();
    test::AppStateServices m_services{m_folder / ".support", m_folder / ".config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    ImmersiveOverlayController m_overlay{std::make_shared<ManualImmersiveOverlayHideScheduler>()};
    std::unique_ptr<ViewerHostView> m_host;
    // Launches that reached the fake desktop, in order; it stays empty under UI testing.
    std::vector<std::string> m_performed;
    // Counts factory calls, to tell a reused viewer from a rebuilt one.
    int m_made = 0;
};

TEST_P(StateDocumentViewerTest, OpeningADocumentShowsItWithItsToolbarUntilBack) {
    EXPECT_EQ(m_host->viewer(), nullptr);
    open("a-notes.txt");
    EXPECT_EQ(m_host->position(), ViewerHostPosition::document);
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::document);
    const auto presented = viewer()->view().presentedDocument();
    ASSERT_TRUE(presented);
    EXPECT_TRUE(toolbar().trashButton()->isActionEnabled());
    EXPECT_TRUE(toolbar().openButton()->isVisibleTo(viewer()));

    // The next document keeps the viewer; its name follows the state.
    test::click(viewer(), InteractionID::Viewer::next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownName() == "b-notes.txt"; }, test::eventWaitMs()));
    // One factory call for two documents shows that moving on reused the widget.
    EXPECT_EQ(m_made, 1);
    EXPECT_EQ(m_state->browserSelection().selectedItem()->displayName, "b-notes.txt");

    // A pending Trash confirmation disables the button until it goes.
    test::click(toolbar().trashButton()->button());
    // The click only files a request in the state; the file stays where it is. ASSERT guards the
    // dereference on the next line.
    ASSERT_TRUE(m_state->fileActions().pendingTrashRequest());
    EXPECT_EQ(m_state->fileActions().pendingTrashRequest()->url, m_dir / "b-notes.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar().trashButton()->isActionEnabled(); }, test::eventWaitMs()));
    // Clearing the request has the effect of a cancelled confirmation. The button follows the
    // state later, hence the wait on either side.
    m_state->fileActions().setPendingTrashRequest(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar().trashButton()->isActionEnabled(); }, test::eventWaitMs()));

    test::click(viewer(), InteractionID::Viewer::back);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host->position() == ViewerHostPosition::browser; }, test::eventWaitMs()));
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_EQ(m_host->viewer(), nullptr);
}

TEST_P(StateDocumentViewerTest, LaunchesArePerformedOrUnderUITestingOnlyRecorded) {
    const bool uiTesting = GetParam() == AppRuntimeMode::uiTesting;
    open("a-notes.txt");
    EXPECT_EQ(viewer()->view().controller().openWithEntries(m_dir / "a-notes.txt").front().label, "Editor (default)");
    // A plain text file launches without asking, which gives the single launch counted further
    // down.
    test::click(viewer(), InteractionID::Document::openInDefaultApp);

    // A script waits for the confirmation; Open hands it on.
    open("c-setup.sh");
    EXPECT_FALSE(toolbar().openButton()->isVisibleTo(viewer()));
    // The Open button is hidden for a script, so the launch goes straight to the controller. The
    // non-default application makes this entry distinguishable from the first.
    viewer()->view().controller().launch("org.example.Viewer.desktop", "Viewer", m_dir / "c-setup.sh");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer()->view().launchConfirmation() != nullptr; }, test::eventWaitMs()));
    // Still 1, from a-notes.txt alone: the script has not been launched while its confirmation is
    // showing.
    const std::size_t beforeOpen = uiTesting ? viewer()->host().launches().size() : m_performed.size();
    EXPECT_EQ(beforeOpen, 1u);
    test::click(viewer()->view().launchConfirmation(), InteractionID::Document::confirmLaunch);

    const std::vector<std::string> expected = {"a-notes.txt:org.example.Editor.desktop",
                                               "c-setup.sh:org.example.Viewer.desktop"};
    std::vector<std::string> recorded;
    // Both launches appear in one record because the same viewer, and so the same host object,
    // served both documents.
    for (const auto& launch : viewer()->host().launches())
        recorded.push_back(launch.url.filename().string() + ":" + launch.applicationId);
    EXPECT_EQ(recorded, uiTesting ? expected : std::vector<std::string>{});
    // The two lists mirror each other: production gives two performed and none recorded, UI
    // testing none performed and two recorded.
    EXPECT_EQ(m_performed, uiTesting ? std::vector<std::string>{} : expected);
}

// The image runs of the shown text: each attachment (with whether its
// picture arrived) and the text of each one left a link.
struct ShownRuns {
    std::vector<bool> pictures;
    std::vector<std::string> links;
};
// Walks every block and every fragment in it. For d-notes.md the final result is pictures {true}
// and links {"remote", "zero"}.
ShownRuns shownRuns(const QTextDocument& document) {
    ShownRuns runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Attachments are tested first, so a fragment is counted once at most. A link without
            // the image URL property is an ordinary link and is left out.
            if (const auto attachment = MarkdownImageAttachment::from(fragment.charFormat()))
                runs.pictures.push_back(MarkdownImageCell::hasPicture(document, *attachment));
            else if (fragment.charFormat().isAnchor() && fragment.charFormat().hasProperty(MarkdownImages::kImageURLProperty))
                runs.links.push_back(fragment.text().toStdString());
        }
    }
    return runs;
}

TEST_P(StateDocumentViewerTest, AMarkdownDocumentShowsThePicturesThePolicyAllows) {
    open("d-notes.md");
    // The Markdown render finishes on a worker after the file's facts settle.
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer()->view().textPreview() != nullptr; }));
    ReadOnlyTextDocumentPreview* preview = viewer()->view().textPreview();
    // Held by reference across the wait below, so the preview must not be replaced meanwhile.
    const QTextDocument& shown = *preview->textView().document();
    // Comparing with {true} checks two things at once: exactly one attachment exists and its
    // picture has arrived. Until then the list is empty or {false}.
    ASSERT_TRUE(test::runEventsUntil([&] { return shownRuns(shown).pictures == std::vector<bool>{true}; }))
        << shownRuns(shown).pictures.size() << " attachments";
    EXPECT_EQ(shownRuns(shown).links, (std::vector<std::string>{"remote", "zero"}));
}

// Three tests in two modes make six runs. The last argument names them by mode instead of by
// index.
INSTANTIATE_TEST_SUITE_P(RunModes, StateDocumentViewerTest,
                         ::testing::Values(AppRuntimeMode::production, AppRuntimeMode::uiTesting),
                         [](const auto& info) { return info.param == AppRuntimeMode::uiTesting ? "uiTesting" : "production"; });

}  // namespace
}  // namespace tovrin
