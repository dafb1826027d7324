// The check of web documents before the viewer shows them: PDFs opened by
// the real opener on fixtures made here (bookmarked, plain, locked by qpdf,
// cut short, not a PDF at all), HTML read for its headings, and the race of
// the opener against its limit on a fake clock with an opener that never
// returns on its own.
#include "Tovrin/documentviewer/document_viewer_controller.h"
#include "Tovrin/documentviewer/pdf_check_race.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/document_kind.h"

#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"
#include "tests/support/tool_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>

// Drives DocumentViewerController through a fake host: a test sets the host's selected item, calls
// hostChanged and pumps Qt events until the viewer is no longer busy, then reads the verdict from
// the viewer and the outline from the host. The PDF opener can be replaced, and a gate can hold it
// back so that the time limit or a second selection overtakes it. The limit runs on a fake timer
// that tests advance by hand. The opening states are also checked directly and through the
// command-line tool.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_document_web_check_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = DocumentFailureDescription::PDFOpeningState;

// The host is a set of plain public fields that a test writes or reads directly; calls whose
// effect isn't looked at here have empty bodies.
class CheckHost final : public DocumentViewerHost {
public:
    std::optional<FileItem> item;
    DocumentFindSession find;
    std::optional<DocumentOutline> outline;
    // Empty until the viewer asks for the pages section to be opened or closed, so no request can
    // be told from a request to close.
    std::optional<bool> pagesExpanded;
    // Counts only outlines that hold a value. A clearing call leaves it unchanged, so 0 means that
    // no outline was delivered, even if an old one was removed.
    int outlineWrites = 0;

    std::optional<FileItem> selectedItem() const override { return item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return std::nullopt; }
    DocumentFindSession& documentFind() override { return find; }
    FileTypeFacts fileTypeFacts(const fs::path& url) const override {
        return FileTypeFacts::inferred(url, MediaKind::document, std::nullopt, std::nullopt);
    }
    void setDocumentOutline(std::optional<DocumentOutline> value) override {
        if (value) ++outlineWrites;
        outline = std::move(value);
    }
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target>) override {}
    void setDocumentReadingStats(std::optional<DocumentReadingStats>) override {}
    void setInspectorPagesExpanded(bool expanded) override { pagesExpanded = expanded; }
    void performDocumentLinkAction(const QUrl&, const fs::path&) override {}
};

class DocumentWebCheckTest : public ::testing::Test {
protected:
    // Without an argument services.openPDF stays empty, and the tests then get verdicts that fit
    // the real files. The timer is shared with the fixture, so advancing m_timer moves the clock
    // of this viewer's limit.
    void makeViewer(PdfCheckRace::Opener open = {}) {
        DocumentViewerController::Services services;
        services.timer = m_timer;
        services.openPDF = std::move(open);
        m_viewer = std::make_unique<DocumentViewerController>(m_host, std::move(services));
        m_viewer->appear();
    }
    // Only starts the check: the verdict isn't there yet when this returns, so call settle()
    // before reading a result. The isolatedWeb renderer is set for PDFs and HTML alike.
    void select(const fs::path& path) {
        m_host.item = FileItem::placeholder(path, path.filename().string(), false, MediaKind::document, false,
                                            DocumentRenderer::isolatedWeb);
        m_viewer->hostChanged();
    }
    // A failed ASSERT ends only this helper. After a timeout the test is marked as failed, but its
    // remaining lines still run.
    void settle() {
        ASSERT_TRUE(test::runEventsUntil([this] { return !m_viewer->isBusy(); }));
    }
    // Empty while no open has finished; otherwise the outcome of the last entry in the timeline.
    std::optional<DocumentOpenPerformance::Outcome> lastOutcome() const {
        const auto& finished = m_viewer->openTimeline().finished();
        return finished.empty() ? std::nullopt : std::optional(finished.back().outcome);
    }
    // Page indexes count from 0, so "Second page" with index 1 points at the page holding "bravo".
    fs::path bookmarked() {
        return test::writePdf(m_folder / "marked.pdf", {"alpha", "bravo"}, {{"Intro", 0}, {"Second page", 1}});
    }

    test::TempFolder m_folder;
    CheckHost m_host;
    std::shared_ptr<test::FakeDelayTimer> m_timer = std::make_shared<test::FakeDelayTimer>();
    // Declared last, so it is destroyed first, while the host it was built on and the folder with
    // its files still exist.
    std::unique_ptr<DocumentViewerController> m_viewer;
};

TEST_F(DocumentWebCheckTest, OpeningStatesOfRealFiles) {
    const fs::path marked = bookmarked();
    const fs::path plain = test::writePdf(m_folder / "plain.PDF", {"one", "two", "three"});
    const auto locked = test::encryptPdf(marked, m_folder / "locked.pdf");
    ASSERT_TRUE(locked) << "qpdf is needed for the locked fixture (scripts/setup.sh installs it)";
    const fs::path cut = test::truncateCopy(marked, m_folder / "cut.pdf", 0.4);
    std::ofstream(m_folder / "text.pdf") << "plain words, not a PDF";
    fs::copy_file(plain, m_folder / "no-extension");
    std::ofstream(m_folder / "page.html") << "<h1 id='a'>A</h1>";

    struct Case {
        fs::path file;
        State state;
        // The entry and page counts are compared only when an outline came back; in the other rows
        // they are not read.
        std::size_t entries;
        std::optional<int> pages;
    };
    // A .pdf name is enough to be treated as a PDF: plain words under that name, and even a
    // missing file, come out as damaged and not as notPDF.
    const Case cases[] = {
        {marked, State::ready, 2, 2},
        {plain, State::ready, 0, 3},  // the extension in any case
        {*locked, State::locked, 0, std::nullopt},
        {cut, State::damaged, 0, std::nullopt},
        {m_folder / "text.pdf", State::damaged, 0, std::nullopt},
        {m_folder / "no-extension", State::ready, 0, 3},  // known by its first bytes
        {m_folder / "page.html", State::notPDF, 0, std::nullopt},
        {m_folder / "missing.pdf", State::damaged, 0, std::nullopt},
        {m_folder.path(), State::notPDF, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto opening = DocumentFailureDescription::pdfOpeningState(c.file);
        EXPECT_EQ(opening.state, c.state) << c.file;
        // An outline comes with the ready state and no other, even if it has no entries: plain.PDF
        // gives an outline with 0 entries and 3 pages.
        EXPECT_EQ(opening.outline.has_value(), c.state == State::ready) << c.file;
        if (!opening.outline) continue;
        EXPECT_EQ(opening.outline->entries.size(), c.entries) << c.file;
        EXPECT_EQ(opening.outline->pageCount, c.pages) << c.file;
    }
    const auto marks = DocumentFailureDescription::pdfOpeningState(marked).outline->entries;
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].title, "Second page");
    EXPECT_EQ(marks[1].target, DocumentOutline::Target(DocumentOutline::Page{1}));
}

// One viewer takes four files in turn, so each step also shows that the verdict on the file before
// has been replaced.
TEST_F(DocumentWebCheckTest, TheCheckDecidesWhatTheViewerShowsAndTellsTheInspector) {
    makeViewer();
    const fs::path marked = bookmarked();
    select(marked);
    EXPECT_FALSE(m_viewer->checkedPDF());  // loading until the check has decided
    settle();
    EXPECT_EQ(m_viewer->checkedPDF(), marked);
    ASSERT_TRUE(m_host.outline);
    EXPECT_EQ(m_host.outline->entries.size(), 2u);
    EXPECT_EQ(m_host.outline->pageCount, 2);
    // Comparing with false fails on an empty optional, so this also proves that the call was made.
    // With bookmarks the pages section is closed; for plain.pdf, which has none, it is opened.
    EXPECT_EQ(m_host.pagesExpanded, false);
    EXPECT_FALSE(m_viewer->webFailure());

    const fs::path plain = test::writePdf(m_folder / "plain.pdf", {"one"});
    select(plain);
    EXPECT_FALSE(m_host.outline);  // the selection change cleared it
    settle();
    ASSERT_TRUE(m_host.outline);
    EXPECT_TRUE(m_host.outline->entries.empty());
    EXPECT_EQ(m_host.outline->pageCount, 1);
    EXPECT_EQ(m_host.pagesExpanded, true);

    const auto locked = test::encryptPdf(marked, m_folder / "locked.pdf");
    ASSERT_TRUE(locked);
    // Reset after two files that delivered outlines, so that the 0 below speaks for the locked
    // file alone.
    m_host.outlineWrites = 0;
    select(*locked);
    settle();
    // A locked file is reported through lockedPDF and not as a webFailure, yet the find session
    // and the open timeline both count it as failed.
    EXPECT_EQ(m_viewer->lockedPDF(), *locked);
    EXPECT_FALSE(m_viewer->webFailure());
    EXPECT_EQ(m_host.outlineWrites, 0);
    EXPECT_EQ(m_host.find.web().phase(), WebDocumentFindController::Phase::failed);
    EXPECT_EQ(lastOutcome(), DocumentOpenPerformance::Outcome::failed);

    const fs::path cut = test::truncateCopy(marked, m_folder / "cut.pdf", 0.4);
    select(cut);
    settle();
    EXPECT_EQ(m_viewer->webFailure(), DocumentPreviewError::invalidPDF());
    EXPECT_FALSE(m_viewer->lockedPDF());
    EXPECT_EQ(m_host.find.web().phase(), WebDocumentFindController::Phase::failed);
    EXPECT_EQ(lastOutcome(), DocumentOpenPerformance::Outcome::failed);
    // A damaged PDF keeps the web kind of content; the failure is held beside that choice, not in
    // place of it.
    EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::web);
}

// A page without headings leaves the host with no outline at all, unlike a PDF without bookmarks,
// which gives an outline with an empty list.
TEST_F(DocumentWebCheckTest, HtmlHeadingsBecomeTheOutline) {
    makeViewer();
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t entries;  // 0: no outline
    };
    // The length 16 has to be given because the literal contains zero bytes, at which a plain C
    // string would end. With the 64 zeros added the file has 80 bytes.
    const Case cases[] = {
        {"headings.html", "<h1 id='a'>First</h1><p>x</p><h3 id='b'>Deeper</h3><h6 id='c'>Last</h6>", 3},
        {"none.html", "<p>no headings at all</p>", 0},
        {"binary.html", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\0'), 0},
    };
    for (const Case& c : cases) {
        const fs::path file = m_folder / c.name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written before select() starts the check.
        std::ofstream(file, std::ios::binary) << c.bytes;
        select(file);
        settle();
        // Set for HTML files too, whatever the name says.
        EXPECT_EQ(m_viewer->checkedPDF(), file);
        EXPECT_EQ(m_host.outline ? m_host.outline->entries.size() : 0u, c.entries) << c.name;
        EXPECT_EQ(m_host.outline.has_value(), c.entries > 0) << c.name;
    }
}

TEST_F(DocumentWebCheckTest, AnOpenerThatNeverReturnsCountsAsDamagedAtTheLimit) {
    test::TestGate gate;
    gate.close();
    std::atomic<int> opens{0};
    // The held opener would answer "ready" with one page. If that late answer were accepted, the
    // failure would vanish or an outline would appear, and the checks at the end would notice.
    makeViewer([&](const fs::path&) {
        ++opens;
        gate.pass();
        return DocumentFailureDescription::PDFOpening{State::ready, DocumentOutline({}, 1)};
    });
    const fs::path file = test::writePdf(m_folder / "slow.pdf", {"one"});
    select(file);
    // The clock moves only once the opener is inside the gate, so the limit runs out on an open
    // that is really under way.
    ASSERT_TRUE(gate.waitForArrivals(1));
    m_timer->advance(PdfCheckRace::kLimit - 1ms);
    test::awaitEvents();
    EXPECT_FALSE(m_viewer->checkedPDF());
    EXPECT_TRUE(m_viewer->isBusy());

    m_timer->advance(1ms);
    // No events are pumped after advance(): the verdict is in place when it returns. checkedPDF is
    // set together with the failure, so it means "decided", not "opened".
    EXPECT_EQ(m_viewer->checkedPDF(), file);
    EXPECT_EQ(m_viewer->webFailure(), DocumentPreviewError::invalidPDF());
    EXPECT_EQ(lastOutcome(), DocumentOpenPerformance::Outcome::failed);
    EXPECT_FALSE(m_viewer->isBusy());

    // The late result is dropped: the file stays damaged, nothing reaches the inspector.
    gate.open();
    // Nothing signals that a result was dropped, so events are pumped for 100 ms of real time to
    // let a late one arrive.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) test::awaitEvents();
    EXPECT_EQ(m_viewer->webFailure(), DocumentPreviewError::invalidPDF());
    EXPECT_FALSE(m_host.outline);
    EXPECT_FALSE(m_host.pagesExpanded);
    EXPECT_EQ(opens.load(), 1);
}

TEST_F(DocumentWebCheckTest, ALateResultForAnotherFileAndACloudFileChangeNothing) {
    test::TestGate gate;
    gate.close();
    // Atomic because the opener reads it on another thread while the test changes it.
    std::atomic<bool> hold{true};
    makeViewer([&](const fs::path& url) {
        if (hold) gate.pass();
        return DocumentFailureDescription::pdfOpeningState(url);
    });
    const fs::path cut = test::truncateCopy(bookmarked(), m_folder / "cut.pdf", 0.4);
    const fs::path plain = test::writePdf(m_folder / "plain.pdf", {"one"});
    select(cut);
    ASSERT_TRUE(gate.waitForArrivals(1));
    // Cleared after the first open has arrived at the gate: that one stays blocked, while the open
    // of plain.pdf runs straight through and finishes first.
    hold = false;
    select(plain);
    settle();
    gate.open();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) test::awaitEvents();
    EXPECT_EQ(m_viewer->checkedPDF(), plain);
    EXPECT_FALSE(m_viewer->webFailure());  // the damaged file's verdict never landed

    // A PDF only in the cloud is never opened; it stays unchecked.
    CloudPlaceholder::ScopedOverride cloud([](const fs::path& path) { return path.filename() == "cloud.pdf"; });
    const fs::path cloudFile = test::writePdf(m_folder / "cloud.pdf", {"one"});
    select(cloudFile);
    // The whole limit passes as well, so the missing failure below can't be just a limit that is
    // still running.
    m_timer->advance(PdfCheckRace::kLimit);
    settle();
    EXPECT_FALSE(m_viewer->checkedPDF());
    EXPECT_FALSE(m_viewer->webFailure());
}

TEST_F(DocumentWebCheckTest, TheToolPrintsTheCheck) {
    const fs::path marked = bookmarked();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* state;  // nullptr: no JSON
    };
    // The exit code tells whether the check could run, not what it found: a damaged PDF gives 0, a
    // missing file 1 and a limit of 0 seconds 2.
    const Case cases[] = {
        {{"document", "pdf-check", marked.string()}, 0, "ready"},
        {{"document", "pdf-check", test::truncateCopy(marked, m_folder / "cut.pdf", 0.4).string(), "--limit-seconds", "5"},
         0, "damaged"},
        {{"document", "pdf-check", (m_folder / "missing.pdf").string()}, 1, nullptr},
        {{"document", "pdf-check", marked.string(), "--limit-seconds", "0"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        const auto result = test::runTovrinDev(c.args, {{"LANG", "C.UTF-8"}}, m_folder.path());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (!c.state) continue;
        const auto json = nlohmann::json::parse(result.out);
        EXPECT_EQ(json["state"], c.state);
        // Running out of time also counts as damaged, so this shows that the state of cut.pdf came
        // from the opener and not from the limit.
        EXPECT_EQ(json["limitDecided"], false);
        if (std::string(c.state) == "ready") {
            EXPECT_EQ(json["outlineEntries"], 2);
            EXPECT_EQ(json["pageCount"], 2);
        }
    }
}

}  // namespace
}  // namespace tovrin
