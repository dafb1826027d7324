// The document viewer's toolbar, Open With with its launch confirmation,
// the missing-section capsule and the automation probes, offscreen with
// the fixed font and locale, controls found by identifier. Launch kinds come
// from the classification alone (no desktop default asked), so scripts and
// launchers are judged the same on every machine.
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_view.h"

#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_notice_view.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_presentation_controls.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_toolbar.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QTest>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Runs the real DocumentViewerView against a host that answers from plain fields and writes down
// the commands it receives. A test creates a file with write(), makes it the host's item with
// select(), builds the view with shown() and lets it come to rest with settle(), then reads
// widgets or the recorded calls. The view does not watch the host's fields, so a changed selection
// or trash state has to be followed by hostChanged(), and a new anchor by presentationChanged().
// Launches go through the view's controller, which may put a confirmation in front of the host
// call.
class ToolbarHost final : public DocumentViewerHost {
public:
    std::optional<FileItem> item;
    DocumentFindSession find;
    bool trashAvailable = true;
    std::vector<Application> applications;
    std::optional<DocumentAnchorRequest> anchor;
    // Commands in the order they came, as a verb followed by file name and application id where
    // there are any, such as "open:backup.tar:org.gnome.Nautilus.desktop". Comparing the whole
    // list also catches extra calls and a wrong order.
    std::vector<std::string> calls;

    std::optional<FileItem> selectedItem() const override { return item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return std::nullopt; }
    DocumentFindSession& documentFind() override { return find; }
    FileTypeFacts fileTypeFacts(const fs::path& url) const override {
        return FileTypeFacts::inferred(url, item ? item->mediaKind : MediaKind::other, std::nullopt, std::nullopt);
    }
    void setDocumentOutline(std::optional<DocumentOutline>) override {}
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target>) override {}
    void setDocumentReadingStats(std::optional<DocumentReadingStats>) override {}
    void performDocumentLinkAction(const QUrl&, const fs::path&) override {}
    std::optional<DocumentAnchorRequest> documentAnchorRequest() const override { return anchor; }
    // Four conditions must hold together: the test's switch, the file viewer as source, a selected
    // item, and that item not being a directory. With nothing selected the answer is therefore no,
    // whatever the switch says.
    bool canMoveToTrash(CullingSource source) const override {
        return trashAvailable && source == CullingSource::fileViewer && item && !item->isDirectory;
    }
    void requestMoveToTrash(CullingSource) override { calls.push_back("trash"); }
    void goBackFromViewer() override { calls.push_back("back"); }
    void showPreviousViewerItem() override { calls.push_back("previous"); }
    void showNextViewerItem() override { calls.push_back("next"); }
    void revealInFileManager(const fs::path& url) override { calls.push_back("reveal:" + url.filename().string()); }
    void openInDefaultApplication(const fs::path& url) override { calls.push_back("default:" + url.filename().string()); }
    std::vector<Application> applicationsAbleToOpen(const fs::path&) const override { return applications; }
    void openFileWithApplication(const fs::path& url, const std::string& id) override {
        calls.push_back("open:" + url.filename().string() + ":" + id);
    }
};

class DocumentToolbarTest : public ::testing::Test {
protected:
    DocumentToolbarTest() { test::useFixedFontAndLocale(); }
    // The view holds on to the host and shows files from the folder, so it goes first, while both
    // still exist.
    ~DocumentToolbarTest() override { m_view.reset(); }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = m_folder / name;
        // Binary mode writes the bytes unchanged. The temporary stream closes at the end of this
        // statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void select(const std::optional<fs::path>& path) {
        if (path) {
            // The kind follows from the path given here, so a test can use filler as contents:
            // "photo.png" holding a few words is still selected as an image.
            const auto kind = classifyMediaKind(path->native(), std::nullopt, false);
            m_host.item = FileItem::placeholder(*path, path->filename().string(), false, kind.kind, false, kind.renderer);
        } else {
            m_host.item.reset();
        }
        // Before the first shown() there is no view to tell; the selection waits in the host and
        // is found when the view is built.
        if (m_view) m_view->hostChanged();
    }
    // Both arguments count only for the call that builds the view. Later calls just show it and
    // settle, so a test that needs other settings must reset m_view first.
    DocumentViewerView& shown(bool uiTesting = false, int width = 900) {
        if (!m_view) {
            DocumentViewerView::Services services;
            services.controller.uiTesting = uiTesting;
            services.controller.launchKind = [](const fs::path& url) { return classifyFileLaunch(url.native(), std::nullopt); };
            m_view = std::make_unique<DocumentViewerView>(m_host, std::move(services));
            m_view->resize(width, 520);
        }
        m_view->show();
        settle();
        return *m_view;
    }
    // Needs a view, so shown() comes first. The wait ends when the controller is no longer busy;
    // the short extra run of events lets layout and deferred deletions catch up. A timeout is not
    // reported here and shows up in the expectations that follow.
    void settle() {
        test::runEventsUntil([this] { return !m_view->controller().isBusy(); });
        test::awaitEvents(20);
    }
    DocumentViewerToolbar& toolbar() { return *m_view->toolbar(); }
    // isVisibleTo asks whether the button would show inside the view, which does not depend on the
    // view's window being on screen.
    bool showsOpen() { return toolbar().openButton()->isVisibleTo(m_view.get()); }

    test::TempFolder m_folder;
    ToolbarHost m_host;
    std::unique_ptr<DocumentViewerView> m_view;
};

TEST_F(DocumentToolbarTest, ItemsArePresentAndEnabledBySelection) {
    // Lasts until the end of the test and makes just remote.txt count as a cloud placeholder, with
    // no cloud service involved.
    CloudPlaceholder::ScopedOverride cloud([](const fs::path& path) { return path.filename() == "remote.txt"; });
    struct Case {
        const char* name;
        std::optional<fs::path> file;
        bool navigation;  // previous, next and the file name shown
        bool navigationEnabled;
        bool open;
        bool trashEnabled;
    };
    // The files are written while this table is built, before the loop starts. Navigation is shown
    // for any selected file here but enabled only for the text document and the placeholder. Open
    // disappears for scripts and launchers, and also for the placeholder.
    const Case cases[] = {
        {"nothing selected", std::nullopt, false, false, false, false},
        {"a text document", write("notes.txt", "river"), true, true, true, true},
        {"an image in the file preview", write("photo.png", "not really"), true, false, true, true},
        {"a shell script", write("setup.sh", "#!/bin/sh\necho hi\n"), true, false, false, true},
        {"an application launcher", write("tool.desktop", "[Desktop Entry]\nType=Application\nExec=true\n"), true,
         false, false, true},
        {"an address launcher", write("site.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n"), true,
         false, false, true},
        {"a cloud placeholder", write("remote.txt", ""), true, true, false, true},
    };
    shown();
    // One view serves all the rows, so each row also checks that nothing is left over from the one
    // before.
    for (const Case& c : cases) {
        select(c.file);
        settle();
        SCOPED_TRACE(c.name);
        QWidget* back = test::find(m_view.get(), InteractionID::Viewer::back);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isVisibleTo(m_view.get()));
        EXPECT_EQ(back->toolTip(), viewerBackShortcutHelp());
        QWidget* previous = findByIdentifier(m_view.get(), InteractionID::Viewer::previous);
        QWidget* next = findByIdentifier(m_view.get(), InteractionID::Viewer::next);
        ASSERT_TRUE(previous && next);
        EXPECT_EQ(previous->isVisibleTo(m_view.get()), c.navigation);
        EXPECT_EQ(next->isVisibleTo(m_view.get()), c.navigation);
        EXPECT_EQ(toolbar().fileName()->isVisibleTo(m_view.get()), c.navigation);
        // The row with nothing selected has no file, so reading c.file must stay inside this
        // branch.
        if (c.navigation) {
            EXPECT_EQ(previous->isEnabled(), c.navigationEnabled);
            EXPECT_EQ(next->isEnabled(), c.navigationEnabled);
            EXPECT_EQ(toolbar().fileName()->text().toStdString(), c.file->filename().string());
        }
        EXPECT_EQ(showsOpen(), c.open);
        EXPECT_EQ(toolbar().revealButton()->isVisibleTo(m_view.get()), c.file.has_value());
        // Move to Trash keeps its place in the toolbar in each state; only its enabled state
        // changes.
        EXPECT_TRUE(toolbar().trashButton()->isVisibleTo(m_view.get()));
        EXPECT_EQ(toolbar().trashButton()->isActionEnabled(), c.trashEnabled);
    }
    // The help texts the buttons carry in every state.
    EXPECT_EQ(findByIdentifier(m_view.get(), InteractionID::Viewer::previous)->toolTip(),
              QStringLiteral("Previous Document (Left Arrow)"));
    EXPECT_EQ(findByIdentifier(m_view.get(), InteractionID::Viewer::next)->toolTip(),
              QStringLiteral("Next Document (Right Arrow)"));
    EXPECT_EQ(toolbar().openButton()->toolTip(), QStringLiteral("Open in Default App"));
    EXPECT_EQ(automationIdentifier(toolbar().openButton()), QString::fromLatin1(InteractionID::Document::openInDefaultApp));
    EXPECT_EQ(toolbar().revealButton()->toolTip(), QStringLiteral("Show in File Manager"));
    EXPECT_EQ(toolbar().trashButton()->toolTip(), QStringLiteral("Move to Trash"));
}

TEST_F(DocumentToolbarTest, ButtonsActOnTheSelectedFile) {
    select(write("notes.txt", "river"));
    shown();
    m_host.trashAvailable = true;
    m_view->hostChanged();
    test::click(m_view.get(), InteractionID::Viewer::back);
    test::click(m_view.get(), InteractionID::Viewer::previous);
    test::click(m_view.get(), InteractionID::Viewer::next);
    test::click(m_view.get(), InteractionID::Document::openInDefaultApp);
    test::click(toolbar().revealButton());
    test::click(toolbar().trashButton()->button());
    // One entry per click, in click order. The two commands that take a path must both name the
    // selected file.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"back", "previous", "next", "default:notes.txt",
                                                      "reveal:notes.txt", "trash"}));
    // A pending confirmation or a running deletion disables Move to Trash.
    m_host.trashAvailable = false;
    // The changed field alone does nothing; the button follows once the view is told to ask the
    // host again.
    m_view->hostChanged();
    EXPECT_FALSE(toolbar().trashButton()->isActionEnabled());
}

TEST_F(DocumentToolbarTest, TheRenderedRawPickerShowsOnlyForTheFormatsWithThatChoice) {
    struct Case {
        const char* file;
        bool picker;
    };
    // The web documents first and unsettled: no web page is started here.
    const Case cases[] = {{"a.pdf", false}, {"a.html", false}, {"a.json", true}, {"a.jsonl", true}, {"a.md", true},
                          {"a.csv", true},  {"a.xml", true},   {"a.txt", false}, {"a.rtf", false}};
    shown();
    for (const Case& c : cases) {
        select(write(c.file, "x"));
        // Rows without a picker, apart from a.txt, are checked straight after select(), so the
        // picker must already be hidden then. Rows with one wait until the document has settled.
        if (c.picker || std::string_view(c.file) == "a.txt") settle();
        EXPECT_EQ(m_view->presentationControls()->modePicker()->isVisibleTo(m_view.get()), c.picker) << c.file;
    }
}

TEST_F(DocumentToolbarTest, ANarrowRowShowsTheIconOnlyBackButtonAndALongNameTruncatesInTheMiddle) {
    // The name is 60 + 12 + 60 + 4 = 136 characters long, too much for the toolbar even in a view
    // 900 pixels wide.
    select(write(std::string(60, 'a') + " the middle " + std::string(60, 'z') + ".txt", "x"));
    shown(false, 900);
    // Alternative 0 is the one used when there is room; at 150 pixels the row falls back to
    // alternative 1.
    EXPECT_EQ(toolbar().backButtons()->currentAlternative(), 0);
    // One line, its middle given up.
    const QString drawn = toolbar().fileName()->shownText();
    // The ellipsis shows that something was cut, and the first letter and the extension at either
    // end show that the cut lies between them.
    EXPECT_TRUE(drawn.contains(QStringLiteral("…"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith(QLatin1Char('a')));
    EXPECT_TRUE(drawn.endsWith(QStringLiteral(".txt")));
    // A height of exactly one font line rules out wrapping.
    EXPECT_EQ(toolbar().fileName()->height(), toolbar().fileName()->fontMetrics().height());
    m_view->resize(150, 520);
    settle();
    EXPECT_EQ(toolbar().backButtons()->currentAlternative(), 1);
}

TEST_F(DocumentToolbarTest, OpenWithListsEachApplicationOnceTheDefaultFirst) {
    // Sixty-four zero bytes under an archive name give the viewer nothing to preview, so it shows
    // the notice that carries the Open With menu.
    select(write("backup.tar", std::string(64, '\0')));
    shown();
    auto* notice = m_view->findChild<DocumentNoticeView*>();
    ASSERT_NE(notice, nullptr);
    const auto labels = [&] {
        // The menu is filled anew on each call, so a changed application list in the host shows up
        // without hostChanged().
        notice->fillOpenWithMenu();
        std::vector<std::string> out;
        for (QAction* action : notice->openWithMenu()->actions())
            out.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " [inert]"));
        return out;
    };
    // An empty list still gives one entry, disabled, so the menu explains itself instead of
    // opening blank.
    EXPECT_EQ(labels(), (std::vector<std::string>{"No app can open this file [inert]"}));
    m_host.applications = {{"org.gnome.FileRoller.desktop", "Archive Manager"},
                           {"org.gnome.Nautilus.desktop", "Files"},
                           {"org.gnome.FileRoller.desktop", "Archive Manager"},
                           {"tar&co.desktop", "Tar & Co"}};
    // Four entries become three: the repeated id is dropped, and the first application is marked
    // as the default. The ampersand is doubled because Qt reads a single one in an action's text
    // as the mark for a shortcut letter.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Archive Manager (default)", "Files", "Tar && Co"}));
    // An ordinary file goes to the chosen application at once.
    notice->openWithMenu()->actions().at(1)->trigger();
    // Index 1 is "Files", the entry after the default, so the id passed on must be the chosen one
    // and not the first.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"open:backup.tar:org.gnome.Nautilus.desktop"}));
    EXPECT_EQ(m_view->launchConfirmation(), nullptr);
}

TEST_F(DocumentToolbarTest, RiskyFilesAndFilesWithoutFactsAskBeforeTheyOpen) {
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        // When set, the launch is made before any event has run, while the controller has no facts
        // about the file.
        bool beforeFacts;
        std::string message;
    };
    const std::string runs = "This kind of file can run, install or mount when it is opened. Tovrin has not run it.";
    const std::string address = "This file holds an address. Opening it can connect to that address.";
    // The two launchers share an extension and differ in their Type line, which decides between
    // the two messages. The text file gets the stronger message only because its facts are not
    // there yet.
    const Case cases[] = {
        {"a shell script", "setup.sh", "#!/bin/sh\n", false, runs},
        {"an application launcher", "tool.desktop", "[Desktop Entry]\nType=Application\nExec=true\n", false, runs},
        {"an address launcher", "site.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n", false, address},
        {"a text file before its facts", "notes.txt", "river", true, runs},
    };
    shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.calls.clear();
        select(write(c.file, c.bytes));
        if (!c.beforeFacts) settle();
        // Confirms the starting point of the row. For the last row no events may run between
        // select() and launch(), or the facts could arrive and the launch would no longer ask.
        ASSERT_EQ(m_view->controller().currentFileFacts().has_value(), !c.beforeFacts);
        // Called on the controller because the toolbar offers no Open button for scripts and
        // launchers.
        m_view->controller().launch("org.gnome.TextEditor.desktop", "Text Editor", m_folder / c.file);
        // launch() returns while the box is still open, so the test can read it and press its
        // buttons; no nested event loop holds it up.
        QMessageBox* box = m_view->launchConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(m_host.calls.empty());
        EXPECT_EQ(box->text().toStdString(), "Open “" + c.file + "” with Text Editor?");
        EXPECT_EQ(box->informativeText().toStdString(), c.message);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // With Cancel as the default button, a stray Return does not open the file.
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
        // Cancel: nothing opens and the launch is forgotten. (A file without
        // facts goes straight to Open: by now its facts would say ordinary.)
        if (!c.beforeFacts) {
            box->defaultButton()->click();
            test::awaitEvents(20);
            EXPECT_FALSE(m_view->controller().pendingLaunch());
            EXPECT_EQ(m_view->launchConfirmation(), nullptr);
            EXPECT_TRUE(m_host.calls.empty());
            // The cancelled launch is gone, so the same one is started afresh to try the other
            // answer.
            m_view->controller().launch("org.gnome.TextEditor.desktop", "Text Editor", m_folder / c.file);
        }
        // Open: the file goes to the application.
        ASSERT_NE(m_view->launchConfirmation(), nullptr);
        test::click(m_view->launchConfirmation(), InteractionID::Document::confirmLaunch);
        test::awaitEvents(20);
        // Exactly one call per row: the cancelled attempt must not have left one behind.
        EXPECT_EQ(m_host.calls, (std::vector<std::string>{"open:" + c.file + ":org.gnome.TextEditor.desktop"}));
        EXPECT_FALSE(m_view->controller().pendingLaunch());
    }
    // A new selection takes a waiting confirmation away unanswered.
    m_host.calls.clear();
    // The script written for the first row is still in the folder, and its launch asks although
    // another file is selected.
    m_view->controller().launch("x.desktop", "X", m_folder / "setup.sh");
    ASSERT_NE(m_view->launchConfirmation(), nullptr);
    // The question belonged to the old selection. Taking the box away must count as no answer, so
    // the host receives nothing.
    select(write("other.txt", "x"));
    test::awaitEvents(20);
    EXPECT_EQ(m_view->launchConfirmation(), nullptr);
    EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(DocumentToolbarTest, AMissingSectionShowsTheCapsuleUntilAJumpSucceeds) {
    // Two headings have the same title on purpose: the second can then be reached only by its
    // numbered fragment, "intro-1".
    const fs::path file = write("guide.md", "# Getting Started\n\nFirst steps.\n\n# Intro\n\nOne.\n\n# Intro\n\nTwo.\n");
    select(file);
    shown();
    QLabel* capsule = m_view->anchorCapsule();
    EXPECT_FALSE(capsule->isVisibleTo(m_view.get()));
    // The sequence number rises with each jump, which marks it as a new request. The host only
    // stores the request; presentationChanged() makes the view fetch it.
    const auto jump = [&](std::int64_t sequence, const std::string& fragment) {
        m_host.anchor = DocumentAnchorRequest{sequence, file, fragment};
        m_view->presentationChanged();
        settle();
    };
    jump(1, "missing");
    // The anchor result comes back from the text preview a turn or more later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return capsule->isVisibleTo(m_view.get()); }, test::eventWaitMs()));
    EXPECT_EQ(capsule->text(), QStringLiteral("No section named #missing was found in this document."));
    EXPECT_EQ(automationIdentifier(capsule), QString::fromLatin1(InteractionID::Document::anchorStatus));
    EXPECT_GT(capsule->mapTo(m_view.get(), QPoint(0, 0)).y(), m_view->height() / 2);  // at the bottom
    // Panes over the column: centred over the part they leave uncovered, and back.
    const auto centre = [&] { return capsule->mapTo(m_view.get(), capsule->rect().center()).x(); };
    for (const auto& [leading, trailing] : {std::pair{300, 60}, std::pair{0, 240}, std::pair{0, 0}}) {
        m_view->setContentOcclusion({double(leading), double(trailing)});
        // The middle of the free part between the panes. In a view 900 wide, panes of 300 and 60
        // give (300 + 900 - 60) / 2 = 570, panes of 0 and 240 give 330, and no panes give 450.
        const int uncovered = (leading + m_view->width() - trailing) / 2;
        // One pixel of slack covers integer rounding, and the wait allows the capsule to reach its
        // place over several event turns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(centre() - uncovered) <= 1; }, test::eventWaitMs()))
            << leading << "/" << trailing << ": " << centre() << " for " << uncovered;
    }
    // This fragment exists, so the jump succeeds and the message from the first request is
    // withdrawn.
    jump(2, "intro-1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !capsule->isVisibleTo(m_view.get()); }, test::eventWaitMs()));
    // A failure after a success must bring the capsule back, not just the first failure in a
    // document.
    jump(3, "nowhere");
    EXPECT_TRUE(capsule->isVisibleTo(m_view.get()));
    // A new selection clears it.
    select(write("other.md", "# Other\n"));
    settle();
    EXPECT_FALSE(capsule->isVisibleTo(m_view.get()));
}

TEST_F(DocumentToolbarTest, ProbesExistOnlyInTheUiTestingModeAndReportTheShownDocument) {
    {
        select(write("notes.txt", "river"));
        shown(false);
        EXPECT_EQ(m_view->openStatusProbe(), nullptr);
        EXPECT_EQ(findByIdentifier(m_view.get(), InteractionID::Document::openStatus), nullptr);
        EXPECT_EQ(findByIdentifier(m_view.get(), InteractionID::Document::imagesShown), nullptr);
        // shown() passes the testing flag on only when it builds a view, so the old one has to go
        // before the second half can turn the flag on.
        m_view.reset();
    }
    // Starting without a document shows the probes in their empty state before a file fills them.
    select(std::nullopt);
    shown(true);
    auto* status = qobject_cast<Probe*>(findByIdentifier(m_view.get(), InteractionID::Document::openStatus));
    auto* images = qobject_cast<Probe*>(findByIdentifier(m_view.get(), InteractionID::Document::imagesShown));
    // qobject_cast gives null for a missing widget as well as for one of another type, so this one
    // check covers both.
    ASSERT_TRUE(status && images);
    EXPECT_EQ(status->text(), QString());
    EXPECT_EQ(images->text(), QStringLiteral("0"));
    select(write("notes.md", "# Notes\n\nSome text.\n"));
    // The probe stays empty until the document has opened. The result of the wait is not needed,
    // since a timeout leaves the text empty and fails the next line.
    test::runEventsUntil([&] { return !status->text().isEmpty(); });
    EXPECT_EQ(status->text(), QStringLiteral("notes.md"));
    // The Markdown text has no images, so opening it must leave the count at zero.
    EXPECT_EQ(images->text(), QStringLiteral("0"));
}

}  // namespace
}  // namespace tovrin
