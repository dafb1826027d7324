// The document viewer's main view offscreen with the fixed font and locale:
// one view per content choice with its texts and actions (files made here,
// PDFs written and locked with qpdf), the key handling through real key
// events, the content column under an occluding pane, the find bar and the
// find actions, the quick preview, and what leaving the screen clears; the
// presentation controls, the notice banner and the shown text.
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_view.h"

#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_notice_view.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_presentation_controls.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_quick_preview_window.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/searchresults/native_query_text_field.h"
#include "Tovrin/uikit/focused_values.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/event_wait.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QLabel>
#include <QPdfView>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QMenu>

#include <fstream>
#include <set>

// Runs one viewer against a fake host that stores what the view writes and logs what it asks for.
// A test writes a file into a temporary folder, select() makes it the host's item, and shown()
// builds the view on first use and runs events until its controller is idle. The test then reads
// the widgets, the host's fields and the focused values. Anything the view copies at construction,
// such as the page maker, has to be set before shown(), and a later select() needs settle() before
// its result can be read.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_document_viewer_view_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;
namespace ID = InteractionID::Document;

// State getters return public fields that a test sets directly, state setters store into them, and
// requests for an action append a string to one list. A single vector comparison then checks which
// requests came, how many and in what order.
class RecordingHost final : public DocumentViewerHost {
public:
    std::optional<FileItem> item;
    // Plain data with no change signal: after setting it a test calls hostChanged() so the view
    // reads it again.
    std::optional<ViewerRetrievalState> retrieval;
    DocumentFindSession find;
    ViewerMode mode = ViewerMode::document;
    std::optional<DocumentOutline> outline;
    std::optional<DocumentOutline::Target> outlineCurrent;
    std::optional<DocumentReadingStats> stats;
    // Optional so that "never told" differs from false: an empty optional does not compare equal
    // to false, so checking for false also proves the call was made.
    std::optional<bool> pagesExpanded;
    // Shared log of trash, arrow and reveal requests. Tests clear it between stages so that each
    // comparison covers one stage only.
    std::vector<std::string> calls;

    std::optional<FileItem> selectedItem() const override { return item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return retrieval; }
    // Handed out by reference, so the test and the view work on one session: find.present() in a
    // test opens the view's find bar without a hostChanged().
    DocumentFindSession& documentFind() override { return find; }
    // The facts come from the file name and the item's media kind alone. The two empty arguments
    // add nothing further, and with no item the kind falls back to other.
    FileTypeFacts fileTypeFacts(const fs::path& url) const override {
        return FileTypeFacts::inferred(url, item ? item->mediaKind : MediaKind::other, std::nullopt, std::nullopt);
    }
    void setDocumentOutline(std::optional<DocumentOutline> value) override { outline = std::move(value); }
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> value) override { outlineCurrent = value; }
    void setDocumentReadingStats(std::optional<DocumentReadingStats> value) override { stats = value; }
    void setInspectorPagesExpanded(bool value) override { pagesExpanded = value; }
    void performDocumentLinkAction(const QUrl&, const fs::path&) override {}
    ViewerMode viewerMode() const override { return mode; }
    // Any source but the file viewer is logged as "trash:other", so a request sent with the wrong
    // source fails the comparison instead of passing unnoticed.
    void requestMoveToTrash(CullingSource source) override {
        calls.push_back(source == CullingSource::fileViewer ? "trash:fileViewer" : "trash:other");
    }
    void showPreviousViewerItem() override { calls.push_back("previous"); }
    void showNextViewerItem() override { calls.push_back("next"); }
    // Only the file name is logged, which keeps the expected strings free of the temporary
    // folder's path.
    void revealInFileManager(const fs::path& url) override { calls.push_back("reveal:" + url.filename().string()); }
    // The Raw choice is kept by renderer, not by file, so it carries over to the next file of the
    // same kind.
    DocumentRawRenderers raw;
    bool showsRawDocument(DocumentRenderer renderer) const override { return raw.showsRaw(renderer); }
    void setShowsRawDocument(bool shows, DocumentRenderer renderer) override { raw.set(shows, renderer); }
};

class DocumentViewerViewTest : public ::testing::Test {
protected:
    // Set before any widget exists, since the view is built later in shown(). The expected texts
    // and sizes depend on both.
    DocumentViewerViewTest() { test::useFixedFontAndLocale(); }
    // The view refers to the host and the focused values, and its overlay callback uses this
    // fixture. Resetting it here ends it while all the members are still alive.
    ~DocumentViewerViewTest() override { m_view.reset(); }

    // Binary mode puts the bytes on disk unchanged, so byte counts in the expected texts hold. The
    // temporary stream closes at the end of its statement, so the file is complete on return. A
    // name used twice is overwritten.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Classifies by path and gives the item both the media kind and the renderer from that one
    // result. A view that already exists is told at once, otherwise the item waits for shown(). It
    // does not wait for the load, and one test relies on that to leave while an open is still
    // running.
    void select(const fs::path& path) {
        const auto kind = classifyMediaKind(path.native(), std::nullopt, false);
        m_host.item = FileItem::placeholder(path, path.filename().string(), false, kind.kind, false, kind.renderer);
        if (m_view) m_view->hostChanged();
    }
    // Builds the view once and reuses it on later calls, so a test that loops over files also
    // checks that each one replaces the last. To change the services, reset m_view first.
    DocumentViewerView& shown() {
        if (!m_view) {
            DocumentViewerView::Services services;
            services.focused = &m_focused;
            // Copied at construction: a maker assigned to the fixture afterwards does not reach an
            // existing view.
            services.makeWebPage = m_makeWebPage;
            // Stands in for the real overlay with a labelled widget. The counter tells how often
            // the view asked for one, and the identifier lets a test find it in the widget tree.
            services.makeRetrievalOverlay = [this](const DocumentContentChoice& choice) {
                ++m_overlays;
                auto* overlay = new QLabel(QString::fromStdString("retrieving " + choice.fileName));
                setAutomationIdentifier(overlay, "test.retrieval");
                return overlay;
            };
            m_view = std::make_unique<DocumentViewerView>(m_host, std::move(services));
            m_view->resize(760, 520);
        }
        m_view->show();
        settle();
        return *m_view;
    }
    // Needs a view. The controller going idle is not quite the end, so a short further run of
    // events lets the widgets catch up with its result.
    void settle() {
        test::runEventsUntil([this] { return !m_view->controller().isBusy(); });
        test::awaitEvents(20);
    }
    // Asks for visibility relative to the view, so a child counts when nothing between it and the
    // view is hidden, whether or not the window itself is on screen. Hidden leftovers of an
    // earlier choice are skipped.
    template <typename T>
    std::vector<T*> visible() const {
        std::vector<T*> out;
        for (QWidget* child : m_view->findChildren<QWidget*>())
            if (auto* typed = dynamic_cast<T*>(child); typed && child->isVisibleTo(m_view.get())) out.push_back(typed);
        return out;
    }
    // Null when no notice is showing. The text file cases depend on that to prove that the notice
    // went away.
    DocumentNoticeView* notice() const {
        auto notices = visible<DocumentNoticeView>();
        return notices.empty() ? nullptr : notices.front();
    }
    // The visible buttons of the notice's action row, in order, by title.
    std::vector<std::string> actionTitles() const {
        std::vector<std::string> titles;
        DocumentNoticeView* shownNotice = notice();
        if (!shownNotice) return titles;
        for (QAbstractButton* button : shownNotice->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(shownNotice)) titles.push_back(button->text().toStdString());
        return titles;
    }
    // Walks the column's layout rather than the child list, so the texts come in the order of the
    // rows. Rows that are not labels give a null cast and are skipped, as are hidden and empty
    // labels.
    std::vector<std::string> labelTexts() const {
        std::vector<std::string> texts;
        DocumentNoticeView* shownNotice = notice();
        if (!shownNotice) return texts;
        QLayout* rows = shownNotice->column()->layout();
        for (int i = 0; i < rows->count(); ++i) {
            auto* label = qobject_cast<QLabel*>(rows->itemAt(i)->widget());
            if (label && label->isVisibleTo(shownNotice) && !label->text().isEmpty())
                texts.push_back(label->text().toStdString());
        }
        return texts;
    }
    // Sends the key to the focused widget, as a keyboard would, so the viewer gets it only if that
    // widget lets it through. With no focus it goes to the window.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_view->window();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    test::TempFolder m_folder;
    RecordingHost m_host;
    FocusedValues m_focused;
    std::unique_ptr<DocumentViewerView> m_view;
    // Empty unless a test fills it, which the view sees as having no page maker.
    IsolatedWebPageMaker m_makeWebPage;
    int m_overlays = 0;
};

// Compared as a whole vector, so the order of the buttons matters as well as their presence.
const std::vector<std::string> kAllActions = {"Quick Preview", "Open With", "Show in File Manager"};

TEST_F(DocumentViewerViewTest, EachContentChoiceShowsItsOneView) {
    // The file has to exist before it can be resized. Growing it then gives a file one byte over
    // the limit without writing its contents.
    std::ofstream(m_folder / "huge.txt").close();
    fs::resize_file(m_folder / "huge.txt", kTextDocumentSizeLimit + 1);
    const fs::path marked = test::writePdf(m_folder / "marked.pdf", {"a", "b"}, {{"One", 0}});
    // The result is dereferenced in the table below, so the assertion has to come before it.
    const auto locked = test::encryptPdf(marked, m_folder / "locked.pdf");
    ASSERT_TRUE(locked) << "qpdf is needed (scripts/setup.sh installs it)";
    // Makes one file name count as a cloud placeholder without any cloud service. Every other path
    // is reported as a normal file, and the override ends with this scope.
    CloudPlaceholder::ScopedOverride cloud([](const fs::path& path) { return path.filename() == "cloud.pages"; });

    struct Case {
        fs::path file;
        // Empty for the failure and password notices, which carry no identifier. The comparison
        // below checks that too.
        std::string identifier;           // of the notice, when it has one
        std::vector<std::string> texts;   // the notice's visible labels, in order
        std::vector<std::string> actions;
    };
    // Built by the same function with the same size as the file above, so the test does not repeat
    // how the size is worded.
    const std::string tooLarge = DocumentPreviewError::tooLarge(kTextDocumentSizeLimit + 1).errorDescription();
    // The byte counts follow from the contents. The shortcut is 19 bytes for its first line and 26
    // for the second, 45 in all, and the archive is 64 zero bytes. The cut PDF keeps 0.4 of the
    // marked one. The placeholder's second line has no size, only the kind.
    const Case cases[] = {
        {m_folder / "huge.txt", "", {"Document Preview Failed", tooLarge}, kAllActions},
        {*locked,
         "",
         {"This PDF is password-protected",
          "Open it in another PDF app to enter the password. Tovrin doesn’t unlock documents."},
         kAllActions},
        {test::truncateCopy(marked, m_folder / "cut.pdf", 0.4),
         "",
         {"Document Preview Failed", "This PDF is damaged or is not a valid PDF document."},
         kAllActions},
        {write("backup.tar", std::string(64, '\0')),
         ID::unsupported,
         {"Tovrin can’t preview “backup.tar”", "Tar archive · 64 bytes", DocumentContentChoice::kUnsupportedLine},
         kAllActions},
        {write("site.url", "[InternetShortcut]\nURL=https://example.com/x\n"),
         ID::unsupported,
         {"Tovrin can’t preview “site.url”", "Internet shortcut · 45 bytes", DocumentContentChoice::kAddressLine,
          "https://example.com/x"},
         {"Open With", "Show in File Manager"}},
        {write("cloud.pages", ""),
         ID::notDownloaded,
         {DocumentContentChoice::kCloudTitle, "PAGES (by file extension)", DocumentContentChoice::kCloudLine},
         {"Show in File Manager"}},
    };
    // One view goes through all the rows, so a label or button left over from the previous row
    // would break the comparison of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        select(c.file);
        shown();
        ASSERT_NE(notice(), nullptr);
        EXPECT_EQ(automationIdentifier(notice()).toStdString(), c.identifier);
        std::vector<std::string> texts = labelTexts();
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(actionTitles(), c.actions);
        EXPECT_TRUE(visible<IsolatedWebDocumentPreview>().empty());  // never a web or PDF view for these
        EXPECT_TRUE(visible<ReadOnlyTextDocumentPreview>().empty());
    }

    // A text file: the text preview, no notice.
    select(write("notes.txt", "river and road"));
    shown();
    EXPECT_EQ(notice(), nullptr);
    auto* preview = test::find<ReadOnlyTextDocumentPreview>(m_view.get(), ID::preview);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->textView().toPlainText(), "river and road");

    // A file being fetched: the host's retrieval overlay.
    m_host.retrieval = ViewerRetrievalState::retrieving(m_host.item->url, std::nullopt);
    // The retrieval state alone changes nothing on screen. The item is still notes.txt, and its
    // text preview has to give way to the overlay.
    m_view->hostChanged();
    settle();
    // The view asked once for this state and not for any of the choices before it, the cloud
    // placeholder included.
    EXPECT_EQ(m_overlays, 1);
    EXPECT_NE(findByIdentifier(m_view.get(), "test.retrieval"), nullptr);
}

// Where Qt WebEngine cannot start (no page maker: its module did not load;
// a maker that makes nothing: no shared OpenGL contexts) an HTML document
// shows the renderer failure and the viewer carries on with the next one.
TEST_F(DocumentViewerViewTest, AnHtmlDocumentWithoutAWebPageShowsTheRendererFailure) {
    const std::vector<std::string> failure = {"Document Preview Failed",
                                              DocumentPreviewError::rendererFailed().errorDescription()};
    int asked = 0;
    // The first pass leaves the maker empty, the second gives one that returns null. Both have to
    // end in the same notice.
    for (const bool withMaker : {false, true}) {
        SCOPED_TRACE(withMaker ? "a maker that makes no page" : "no maker");
        // The maker is copied when the view is built, so the second pass needs a new view to see
        // it.
        m_view.reset();
        if (withMaker) m_makeWebPage = [&asked](QWidget*) -> std::unique_ptr<IsolatedWebPage> { ++asked; return nullptr; };
        select(write("page.html", "<h1 id=top>Page</h1>"));
        shown();
        // The failure can reach the notice after the controller has gone idle, so this waits for
        // the texts themselves. On a timeout it prints how many labels there were.
        ASSERT_TRUE(test::runEventsUntil([this, &failure] { return labelTexts() == failure; })) << labelTexts().size();
        EXPECT_EQ(actionTitles(), kAllActions);
        EXPECT_EQ(m_view->controller().webFailure(), DocumentPreviewError::rendererFailed());
        select(write("after.txt", "still here"));
        settle();
        auto* preview = test::find<ReadOnlyTextDocumentPreview>(m_view.get(), ID::preview);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->textView().toPlainText(), "still here");
    }
    // Only the second pass has a maker, and it was asked once: neither a retry nor the text file
    // that followed asked for another page.
    EXPECT_EQ(asked, 1);
}

TEST_F(DocumentViewerViewTest, ACheckedPdfIsShownAndItsBookmarksDecideThePagesSection) {
    // Two pages with one bookmark, "One", on page index 0. The other file has one page and no
    // bookmark, which is the difference that matters here.
    const fs::path marked = test::writePdf(m_folder / "marked.pdf", {"a", "b"}, {{"One", 0}});
    const fs::path plain = test::writePdf(m_folder / "plain.pdf", {"a"});
    select(marked);
    shown();
    // With bookmarks the view asks for the Pages section to be collapsed. Without them, below, it
    // asks for it to be expanded, since the pages are then the only way to move around.
    EXPECT_EQ(m_host.pagesExpanded, false);
    ASSERT_EQ(visible<IsolatedWebDocumentPreview>().size(), 1u);
    EXPECT_NE(visible<IsolatedWebDocumentPreview>().front()->pdfView(), nullptr);
    EXPECT_EQ(automationIdentifier(visible<IsolatedWebDocumentPreview>().front()).toStdString(), ID::preview);
    select(plain);
    settle();
    EXPECT_EQ(m_host.pagesExpanded, true);
    ASSERT_TRUE(m_host.outline);
    EXPECT_EQ(m_host.outline->pageCount, 1);
}

TEST_F(DocumentViewerViewTest, NoticeActionsReachTheHostAndTheQuickPreview) {
    select(write("backup.tar", std::string(64, '\0')));
    shown();
    test::click(m_view.get(), ID::quickLook);
    ASSERT_NE(m_view->quickPreview(), nullptr);
    EXPECT_TRUE(m_view->quickPreview()->isVisible());
    EXPECT_EQ(m_view->quickPreview()->windowTitle(), "Quick Preview");
    EXPECT_EQ(m_view->quickPreview()->nameLabel().text(), "backup.tar");
    // The controller holds the previewed file while the window is open. Closing the window has to
    // clear it, or the second click would have nothing new to present.
    EXPECT_EQ(m_view->controller().quickLookURL(), m_host.item->url);

    m_view->quickPreview()->close();
    EXPECT_FALSE(m_view->controller().quickLookURL());
    test::click(m_view.get(), ID::quickLook);  // again after closing
    EXPECT_TRUE(m_view->quickPreview()->isVisible());

    // The button is picked by its title within the visible notice.
    for (QAbstractButton* button : notice()->findChildren<QAbstractButton*>())
        if (button->text() == "Show in File Manager") test::click(button);
    // Exactly one entry, so the two Quick Preview clicks did not reach the host.
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"reveal:backup.tar"});
}

TEST_F(DocumentViewerViewTest, DeleteAndArrowsActOnTheViewerButNotInTheFindField) {
    select(write("notes.txt", "river and road"));
    shown();
    // Widgets get keyboard focus only in an active window, and press() sends its keys to whatever
    // has the focus.
    ASSERT_TRUE(test::showActive(m_view.get()));
    auto* preview = test::find<ReadOnlyTextDocumentPreview>(m_view.get(), ID::preview);
    preview->setFocus();
    test::runEventsUntil([&] { return QApplication::focusWidget() != nullptr; });

    press(Qt::Key_Delete);
    press(Qt::Key_Backspace);  // the desktop's Delete is the Delete key
    press(Qt::Key_Left);
    press(Qt::Key_Right, Qt::ShiftModifier);  // Shift does not matter
    // Ctrl, Alt and Meta each turn all three keys into keys the viewer leaves alone. Of the
    // thirteen presses so far, four plain or shifted and nine with these modifiers, three reach
    // the host: Delete, Left and Shift+Right.
    for (auto modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        press(Qt::Key_Delete, modifier);
        press(Qt::Key_Left, modifier);
        press(Qt::Key_Right, modifier);
    }
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"trash:fileViewer", "previous", "next"}));

    m_host.calls.clear();
    // No hostChanged() here: the mode has to be read when the key arrives, not kept from the last
    // change.
    m_host.mode = ViewerMode::filePreview;  // arrows go to the rest of the window
    press(Qt::Key_Left);
    press(Qt::Key_Right);
    press(Qt::Key_Delete);
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"trash:fileViewer"});

    m_host.calls.clear();
    m_host.find.present();
    settle();
    ASSERT_TRUE(m_view->findBar()->isVisible());
    auto& field = m_view->findBar()->field();
    // Typing leaves the cursor after the "s". Left moves it between "d" and "s", and Delete
    // removes the "s", giving "road". If the viewer took either key, the field would keep its text
    // or the log would gain an entry.
    test::type(&field, "roads");
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_EQ(field.text(), "road");
    EXPECT_TRUE(m_host.calls.empty());
}

// Checks the key decision as a plain function of key, modifiers and mode, with no view, file or
// focus, so a failure here is in the rule and not in how events are delivered.
TEST_F(DocumentViewerViewTest, KeyTable) {
    using Action = DocumentViewerView::KeyAction;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        ViewerMode mode;
        Action action;
    };
    // The keypad and Shift modifiers are ignored, while Ctrl, Alt and Meta make the key pass. The
    // mode matters for the arrows only: Delete moves to the trash in the file preview too.
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, ViewerMode::document, Action::moveToTrash},
        {Qt::Key_Delete, Qt::KeypadModifier, ViewerMode::filePreview, Action::moveToTrash},
        {Qt::Key_Backspace, Qt::NoModifier, ViewerMode::document, Action::pass},
        {Qt::Key_Delete, Qt::ControlModifier, ViewerMode::document, Action::pass},
        {Qt::Key_Left, Qt::AltModifier, ViewerMode::document, Action::pass},
        {Qt::Key_Right, Qt::MetaModifier, ViewerMode::document, Action::pass},
        {Qt::Key_Left, Qt::ShiftModifier, ViewerMode::document, Action::previous},
        {Qt::Key_Right, Qt::NoModifier, ViewerMode::document, Action::next},
        {Qt::Key_Right, Qt::NoModifier, ViewerMode::filePreview, Action::pass},
        {Qt::Key_Up, Qt::NoModifier, ViewerMode::document, Action::pass},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentViewerView::keyAction(c.key, c.modifiers, c.mode), c.action) << c.key << " " << int(c.modifiers);
}

TEST_F(DocumentViewerViewTest, TheContentColumnIsInsetByTheOcclusionAndTheFindBarSitsAboveIt) {
    select(write("notes.txt", "river and road"));
    shown();
    // The two numbers are the widths covered on the left and the right. In a view 760 wide the
    // content runs from x = 280 to x = 719, which is 440 pixels. The toolbar keeps the full width.
    m_view->setContentOcclusion({280, 40});
    m_host.find.present();
    settle();
    QWidget* toolbar = m_view->toolbarRow();
    EXPECT_EQ(toolbar->geometry().left(), 0);
    EXPECT_EQ(toolbar->width(), m_view->width());
    EXPECT_EQ(toolbar->height(), DocumentViewerView::kToolbarHeight);
    QWidget* content = m_view->contentView();
    // The content view can be nested, so its corner is mapped into the view's coordinates before
    // comparing.
    const QRect inView(content->mapTo(m_view.get(), QPoint(0, 0)), content->size());
    EXPECT_EQ(inView.left(), 280);
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1.
    EXPECT_EQ(inView.right(), m_view->width() - 40 - 1);
    QWidget* bar = m_view->findBar();
    ASSERT_TRUE(bar->isVisible());
    const int barTop = bar->mapTo(m_view.get(), QPoint(0, 0)).y();
    EXPECT_GT(barTop, toolbar->geometry().bottom());
    // Strictly less: barTop + height is the first row below the bar, so at least one row is left
    // for the divider.
    EXPECT_LT(barTop + bar->height(), inView.top());  // its divider between

    m_host.find.dismiss(false);
    settle();
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(DocumentViewerViewTest, FindActionsAndTheOpenLastWhileShown) {
    select(write("notes.txt", "river and road, river"));
    shown();
    ASSERT_TRUE(test::showActive(m_view.get()));
    test::find<ReadOnlyTextDocumentPreview>(m_view.get(), ID::preview)->setFocus();
    const QString key = QString::fromLatin1(kDocumentFindActionsKey);
    // The actions are published through the focus, which arrives with events, so the test waits
    // for the value instead of reading it at once.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_focused.value<DocumentFindActions>(key) != nullptr; }));
    const auto* actions = m_focused.value<DocumentFindActions>(key);
    EXPECT_TRUE(actions->canOpen);
    // Calling the published action has the same effect as find.present() on the host, because both
    // use the one session.
    actions->open();
    EXPECT_TRUE(m_host.find.isPresented());
    EXPECT_EQ(m_view->presentedDocument().has_value(), true);

    // Set by hand so that there is something to clear. Otherwise the checks after hide() could
    // pass on values that were empty all along.
    m_host.outlineCurrent = DocumentOutline::Anchor{"x"};
    m_host.outline = DocumentOutline({}, 1);
    ASSERT_TRUE(m_host.stats);
    // Makes sure the first file's open did not already end as superseded, so the last check can
    // only be met by the second file.
    ASSERT_TRUE(m_view->controller().openTimeline().finished().empty() ||
                m_view->controller().openTimeline().finished().back().outcome !=
                    DocumentOpenPerformance::Outcome::superseded);
    // A second file whose open is still current when the viewer leaves.
    select(write("later.txt", "later"));
    // No settle() after the select above, so the open of later.txt is cut off by leaving. Hiding
    // the view is what counts as leaving here.
    m_view->hide();
    test::awaitEvents(20);
    EXPECT_EQ(m_focused.value<DocumentFindActions>(key), nullptr);
    // The menu command's scope has to go along with the actions, or the command would stay bound
    // to a viewer that is no longer shown.
    EXPECT_EQ(m_focused.scopeOf(QString::fromLatin1(kDocumentFindNextCommandKey)), nullptr);
    EXPECT_FALSE(m_host.outline);
    EXPECT_FALSE(m_host.outlineCurrent);
    EXPECT_FALSE(m_host.stats);
    // Leaving closes the running open: nothing stays current, and the entry moves to the finished
    // list as superseded.
    EXPECT_FALSE(m_view->controller().openTimeline().current());
    ASSERT_FALSE(m_view->controller().openTimeline().finished().empty());
    EXPECT_EQ(m_view->controller().openTimeline().finished().back().outcome, DocumentOpenPerformance::Outcome::superseded);
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

// Empty when there is no text preview, so a wrong content choice shows as a failed comparison and
// not as a crash.
QString shownText(DocumentViewerView& view) {
    return view.textPreview() ? view.textPreview()->textView().document()->toPlainText() : QString();
}

TEST_F(DocumentViewerViewTest, RenderedAndRawSwitchTheTextAndTheFallbackNotice) {
    // The doubled comma makes this invalid JSON. Rendered mode then falls back to the text as
    // written, with the banner saying why.
    const std::string invalid = "{\"river\": [1, 2,, 3]}";
    select(write("bad.json", invalid));
    DocumentViewerView& view = shown();
    auto* mode = test::find(&view, InteractionID::Viewer::documentMode);
    ASSERT_TRUE(mode && mode->isVisibleTo(&view));
    EXPECT_EQ(shownText(view).toStdString(), invalid);
    QLabel* banner = view.noticeBanner();
    ASSERT_TRUE(banner && banner->isVisibleTo(&view));
    EXPECT_EQ(test::find(&view, ID::formatFallback), banner);
    EXPECT_EQ(banner->text(), QString::fromUtf8(DocumentPresentation::kInvalidJSON));
    EXPECT_TRUE(banner->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the text under it";

    test::click(view.presentationControls()->rawButton());
    settle();
    // The choice is stored in the host, so it lasts beyond the file and the controls.
    EXPECT_TRUE(m_host.raw.renderers.contains(DocumentRenderer::nativeJSON));
    EXPECT_TRUE(view.presentationControls()->rawButton()->isChecked());
    EXPECT_FALSE(view.noticeBanner()->isVisibleTo(&view)) << "Raw: the same text, no notice";
    EXPECT_EQ(shownText(view).toStdString(), invalid);

    // A valid file of the same kind is raw too: the choice is per kind.
    select(write("good.json", "{\"a\":1}"));
    settle();
    EXPECT_EQ(shownText(view), QStringLiteral("{\"a\":1}"));
    test::click(view.presentationControls()->renderedButton());
    settle();
    // Rendering lays valid JSON out again with an indent of two spaces, so the text differs from
    // the file's bytes and shows which mode is on.
    EXPECT_EQ(shownText(view), QStringLiteral("{\n  \"a\": 1\n}"));
    // Going back to Rendered removes the entry, so an empty set means that every kind is rendered.
    EXPECT_TRUE(m_host.raw.renderers.empty());

    select(write("notes.txt", "plain"));
    settle();
    EXPECT_FALSE(mode->isVisibleTo(&view)) << "plain text has no Rendered/Raw choice";
}

TEST_F(DocumentViewerViewTest, TableControlsShowAsAndDelimiter) {
    select(write("Rivers.tsv", "name\tkm\nSevern\t354\nThames\t346\n"));
    DocumentViewerView& view = shown();
    auto* delimiter = test::find<QToolButton>(&view, InteractionID::Viewer::documentDelimiter);
    ASSERT_TRUE(delimiter && delimiter->isVisibleTo(&view));
    EXPECT_EQ(delimiter->text(), QStringLiteral("Delimiter: Tab"));
    EXPECT_FALSE(test::find(&view, InteractionID::Viewer::documentTableMode)->isVisibleTo(&view))
        << "Show As is for plain text only";
    // The file contains no such character, so finding it proves that the table was drawn and not
    // the raw text.
    EXPECT_TRUE(shownText(view).contains(u"│"));

    // Picking the pipe redraws the table with it; picking Tab again brings the loader's table back.
    const QString loaderTable = shownText(view);
    // Menu entries are found by their text and triggered directly, without opening the menu.
    for (QAction* action : view.presentationControls()->delimiterMenu()->actions())
        if (action->text() == QStringLiteral("Pipe")) action->trigger();
    settle();
    EXPECT_EQ(delimiter->text(), QStringLiteral("Delimiter: Pipe"));
    // No line has a pipe in it, so splitting by it cannot give the same columns as the tab did.
    EXPECT_NE(shownText(view), loaderTable);
    for (QAction* action : view.presentationControls()->delimiterMenu()->actions())
        if (action->text() == QStringLiteral("Tab")) action->trigger();
    settle();
    // Compared with the whole text saved before the change, so a return to Tab may not leave any
    // trace of the pipe.
    EXPECT_EQ(shownText(view), loaderTable);

    // Plain text that looks like a table: Show As, then the table and its menu.
    const std::string text = "name,km\nSevern,354\nThames,346\n";
    select(write("rivers.txt", text));
    settle();
    auto* showAs = test::find(&view, InteractionID::Viewer::documentTableMode);
    ASSERT_TRUE(showAs->isVisibleTo(&view));
    EXPECT_FALSE(delimiter->isVisibleTo(&view));
    // A table-like text file opens as plain text, byte for byte. The table appears only after the
    // button is clicked.
    EXPECT_EQ(shownText(view).toStdString(), text);
    test::click(view.presentationControls()->tableButton());
    settle();
    // The pointer from the first file is used again, so the controls have to be shown and hidden
    // across documents, not rebuilt.
    EXPECT_TRUE(delimiter->isVisibleTo(&view));
    // The comma was detected from the text; nothing was picked in the menu.
    EXPECT_EQ(delimiter->text(), QStringLiteral("Delimiter: Comma"));
    EXPECT_TRUE(shownText(view).contains(u"│"));

    select(write("prose.txt", "The river bends east.\nThe road climbs.\n"));
    settle();
    EXPECT_FALSE(showAs->isVisibleTo(&view)) << "no Show As when detection fell back";
}

}  // namespace
}  // namespace tovrin
