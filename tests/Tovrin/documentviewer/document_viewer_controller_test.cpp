// The document viewer's controller over real files in a temporary folder:
// the real loader and address reader, a fake clock for the change watch, and
// seams that count or block the reads.
#include "Tovrin/documentviewer/document_viewer_controller.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/document_kind.h"

#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

// Drives a DocumentViewerController through a fake host, a fake timer and three counted read
// services. A test calls appear(), then select() puts an item in the host and reports it with
// hostChanged(). settle() runs the event loop until the controller is idle, and tick() moves the
// fake clock by one watch interval before it settles. Reads run off the main thread and can be
// held at gates, which lets a test change the selection while one is under way. Host writes and
// controller signals share one log, so their order can be compared.
TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_documentviewer_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The application state's part the viewer sees, with a log of its writes.
class FakeHost final : public DocumentViewerHost {
public:
    // Tests set item and retrieval directly. The controller isn't told about the change until
    // hostChanged() is called, and one test uses that gap on purpose.
    std::optional<FileItem> item;
    std::optional<ViewerRetrievalState> retrieval;
    DocumentFindSession find;
    std::optional<DocumentOutline> outline;
    std::optional<DocumentOutline::Target> outlineCurrent;
    std::optional<DocumentReadingStats> stats;
    // The fixture also appends the controller's property names here, so one list gives the order
    // across both objects.
    std::vector<std::string> log;
    std::vector<std::pair<QUrl, fs::path>> links;

    std::optional<FileItem> selectedItem() const override { return item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return retrieval; }
    DocumentFindSession& documentFind() override { return find; }
    // Without a selected item the kind falls back to other.
    FileTypeFacts fileTypeFacts(const fs::path& url) const override {
        return FileTypeFacts::inferred(url, item ? item->mediaKind : MediaKind::other, std::nullopt, std::nullopt);
    }
    void setDocumentOutline(std::optional<DocumentOutline> value) override { set(outline, std::move(value), "outline"); }
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> value) override {
        set(outlineCurrent, std::move(value), "outlineCurrent");
    }
    void setDocumentReadingStats(std::optional<DocumentReadingStats> value) override {
        set(stats, std::move(value), "readingStats");
    }
    // Records the link with the document it was reported for and opens nothing.
    void performDocumentLinkAction(const QUrl& link, const fs::path& document) override { links.emplace_back(link, document); }

private:
    // Drops a write that changes nothing, so clearing an already empty field leaves no log entry.
    // A test that checks the order of a reset must fill the fields first.
    template <typename T>
    void set(T& field, T value, const char* name) {
        if (field == value) return;
        field = std::move(value);
        log.emplace_back(name);
    }
};

// The real reads, counted per path, each able to wait at a gate.
struct Reads {
    // Guards the three maps, which reader threads update while the test thread looks up counts.
    std::mutex lock;
    // Keyed by the path as spelled, so two spellings of one file are counted apart.
    std::map<fs::path, int> revisions, documents, addresses;
    // Tested once, when a read begins. Clearing a flag lets later reads through but doesn't
    // release one already waiting at its gate; that takes open().
    std::atomic<bool> holdRevisions{false}, holdDocuments{false}, holdAddresses{false};
    test::TestGate revisionGate, documentGate, addressGate;

    // Looking up a path that was never read inserts and returns zero.
    int count(std::map<fs::path, int>& counts, const fs::path& url) {
        std::lock_guard guard(lock);
        return counts[url];
    }
    void note(std::map<fs::path, int>& counts, const fs::path& url) {
        std::lock_guard guard(lock);
        ++counts[url];
    }
};

// Builds the controller on the real reads, wrapped so that they can be counted and held. The
// helpers that contain ASSERT macros only leave the helper on failure, and the test body goes on.
class DocumentViewerControllerTest : public ::testing::Test {
protected:
    DocumentViewerControllerTest() {
        m_timer = std::make_shared<test::FakeDelayTimer>();
        DocumentViewerController::Services services;
        services.timer = m_timer;
        // Each service holds its own shared pointer to the counters and gates, so a read that
        // finishes late doesn't depend on the fixture still being there.
        services.readRevision = [reads = m_reads](const fs::path& url) {
            // Counted before the gate, so a held read already shows in the counts. The file itself
            // is read after the gate opens and so gives its content at that moment.
            reads->note(reads->revisions, url);
            if (reads->holdRevisions) reads->revisionGate.pass();
            return DocumentContentRevision::current(url);
        };
        services.readDocument = [reads = m_reads](const fs::path& url, DocumentRenderer renderer) {
            reads->note(reads->documents, url);
            if (reads->holdDocuments) reads->documentGate.pass();
            return LoadedTextDocument::read(url, renderer);
        };
        services.readLinkAddress = [reads = m_reads](const fs::path& url) {
            reads->note(reads->addresses, url);
            if (reads->holdAddresses) reads->addressGate.pass();
            return DocumentViewerController::readLinkAddress(url);
        };
        m_viewer = std::make_unique<DocumentViewerController>(m_host, std::move(services));
        // With no receiver object the slot runs directly inside the signal. The state kind is
        // therefore the one at that moment, and a short-lived idle before loading is recorded too.
        QObject::connect(m_viewer.get(), &ObservableObject::changed, [this](PropertyId id) {
            m_host.log.emplace_back(DocumentViewerProperty::name(DocumentViewerProperty::Id(id)));
            if (id == DocumentViewerProperty::textState) m_textStates.push_back(m_viewer->textState().kind);
        });
    }
    ~DocumentViewerControllerTest() override {
        // A test that stops early may leave a read waiting at a gate, so the gates open before the
        // controller goes.
        m_reads->revisionGate.open();
        m_reads->documentGate.open();
        m_reads->addressGate.open();
        // Destroyed here and not with the members: m_textStates is declared after m_viewer and
        // would be gone first, while the signal handler still writes to it.
        m_viewer.reset();
    }

    // Truncates and rewrites under the same path, which is how the watch tests edit a file that is
    // already shown.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // Sets the file's modification time to a whole second of its own.
    static void touch(const fs::path& path, int seconds) {
        // Sets access and modification time alike with zero nanoseconds. Two quick writes then
        // can't differ, or match, by chance of timing.
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    void select(const fs::path& path, std::optional<DocumentRenderer> renderer = std::nullopt) {
        // is_directory() is false for a path that doesn't exist, so a deleted or never created
        // file can be selected as well.
        const auto classified = classifyMediaKind(path.native(), std::nullopt, fs::is_directory(path));
        // A renderer passed by the test takes the place of the one found by classification.
        m_host.item = FileItem::placeholder(path, path.filename().string(), fs::is_directory(path), classified.kind,
                                            false, renderer ? renderer : classified.renderer);
        m_viewer->hostChanged();
    }
    void selectNothing() {
        m_host.item.reset();
        m_viewer->hostChanged();
    }
    // Runs the event loop until no read, count or comparison is under way.
    void settle() {
        ASSERT_TRUE(test::runEventsUntil([this] { return !m_viewer->isBusy(); }));
    }
    void tick() {
        // The advance starts the stamp read, and settle() waits for it and for any reload it
        // causes. With a revision read held at its gate this would not finish, so such a test
        // advances the timer itself.
        m_timer->advance(DocumentViewerController::kChangeWatchInterval);
        settle();
    }
    // Gives an empty string in any state but loaded, so a match with non-empty text also proves
    // that the load succeeded.
    QString shownText() const {
        const TextState& state = m_viewer->textState();
        return state.isLoaded() ? documentText(*state.document) : QString();
    }

    test::TempFolder m_folder;
    FakeHost m_host;
    std::shared_ptr<test::FakeDelayTimer> m_timer;
    std::shared_ptr<Reads> m_reads = std::make_shared<Reads>();
    std::unique_ptr<DocumentViewerController> m_viewer;
    // The kind at each textState signal, in order; tests clear it before the step they check.
    std::vector<TextState::Kind> m_textStates;
};

TEST_F(DocumentViewerControllerTest, ASelectionChangeResetsInOrderBeforeTheNewLoad) {
    const fs::path a = write("a.md", "# Title\n\nSome words here.\n");
    const fs::path b = write("b.txt", "two words");
    m_viewer->appear();
    select(a);
    settle();
    ASSERT_TRUE(m_viewer->textState().isLoaded());
    // Title, Some, words and here.
    EXPECT_EQ(m_host.stats, DocumentReadingStats{4});
    // From here on the fields are given values so that the reset has something to clear, since an
    // unchanged host field isn't logged.
    m_host.setDocumentOutline(DocumentOutline({}, 3));
    m_host.setDocumentOutlineCurrent(DocumentOutline::Anchor{"title"});
    m_viewer->setAnchorMessage("missing");
    m_viewer->setLockedPDF(a);
    m_viewer->setCheckedPDF(a);
    m_viewer->setQuickLookURL(a);
    m_viewer->setPendingLaunch(PendingLaunch{a, "/usr/share/applications/x.desktop", "t", "m"});
    m_viewer->webPreviewFailed(DocumentPreviewError::rendererFailed(), a);
    m_host.find.setQuery("words");
    m_host.log.clear();
    m_textStates.clear();

    select(b);
    // textState comes twice: first to idle, before the other fields are cleared, and last to
    // loading, once they are. Nobody who sees the new load can then still see the old file's
    // facts, outline or failure.
    const std::vector<std::string> reset = {"textState",     "loadedURL",   "webFailure",     "lockedPDF",
                                            "checkedPDF",    "pendingLaunch", "fileFacts",    "anchorMessage",
                                            "outline",       "outlineCurrent", "readingStats", "textState"};
    // Compared before settle(), so the whole reset has to happen inside hostChanged().
    EXPECT_EQ(m_host.log, reset);
    EXPECT_EQ(m_textStates, (std::vector{TextState::Kind::idle, TextState::Kind::loading}));
    // The find session moves to the new file and loses the query typed for the old one.
    EXPECT_EQ(m_host.find.documentURL(), b);
    EXPECT_EQ(m_host.find.query(), "");
    EXPECT_EQ(m_viewer->quickLookURL(), a);  // not the selection's
    EXPECT_EQ(m_viewer->openTimeline().current(), b);
    ASSERT_FALSE(m_viewer->openTimeline().finished().empty());
    EXPECT_EQ(m_viewer->openTimeline().finished().back().outcome, DocumentOpenPerformance::Outcome::failed);

    settle();
    EXPECT_EQ(shownText(), "two words");
    EXPECT_EQ(m_viewer->loadedURL(), b);
    EXPECT_EQ(m_host.stats, DocumentReadingStats{2});
    EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::text);

    // A folder, an image or a web page reads nothing and stays idle; the open is superseded.
    const int readsBefore = m_reads->count(m_reads->documents, b);
    for (const fs::path& other : {m_folder.path(), write("p.png", "png"), write("w.html", "<p>x</p>")}) {
        select(other);
        settle();
        EXPECT_EQ(m_viewer->textState().kind, TextState::Kind::idle) << other;
        EXPECT_EQ(m_reads->count(m_reads->documents, other), 0);
    }
    // Passing through the other items must not read the earlier file again either.
    EXPECT_EQ(m_reads->count(m_reads->documents, b), readsBefore);
    EXPECT_EQ(m_viewer->openTimeline().current(), m_folder / "w.html");  // the web view's open
}

TEST_F(DocumentViewerControllerTest, OnlyTheSelectedFilesLoadIsApplied) {
    const fs::path a = write("a.txt", "first");
    const fs::path b = write("b.txt", "second");
    m_viewer->appear();
    // The gate closes before the flag is set, so a read that sees the flag can't slip through an
    // open gate.
    m_reads->documentGate.close();
    m_reads->holdDocuments = true;
    select(a);
    // Waits until A's read is really under way; otherwise the next selection could come before
    // there was anything to overtake.
    ASSERT_TRUE(m_reads->documentGate.waitForArrivals(1));
    // Lets B's read pass while A's stays at the gate.
    m_reads->holdDocuments = false;
    select(b);  // A's load is cancelled while it reads
    settle();
    EXPECT_EQ(shownText(), "second");
    m_reads->documentGate.open();  // A's result arrives after B's
    QElapsedTimer clock;
    // There is no event to wait for when a result is dropped, so the loop runs for 100 ms to give
    // A's result time to do harm.
    clock.start();
    while (clock.elapsed() < 100) test::awaitEvents();
    EXPECT_EQ(shownText(), "second");
    EXPECT_EQ(m_viewer->loadedURL(), b);

    // A result that arrives before the host reports the selection's change
    // is dropped by the exact-path test alone.
    m_reads->documentGate.close();
    m_reads->holdDocuments = true;
    select(a);
    // Arrivals add up over the gate's life: A's first read was the first, and B's never came to
    // the gate.
    ASSERT_TRUE(m_reads->documentGate.waitForArrivals(2));
    m_reads->holdDocuments = false;
    // Changes the item without hostChanged(), which select() would have called.
    m_host.item = FileItem::placeholder(b, "b.txt", false, MediaKind::document, false, DocumentRenderer::nativeText);
    m_reads->documentGate.open();
    test::runEventsUntil([this] { return !m_viewer->isBusy(); });
    // A's result is refused because the host now names B, and B's load hasn't begun because nobody
    // has reported the change. The state therefore stays at loading.
    EXPECT_EQ(m_viewer->textState().kind, TextState::Kind::loading);
    EXPECT_FALSE(m_viewer->loadedURL());
    m_viewer->hostChanged();
    settle();
    EXPECT_EQ(shownText(), "second");

    // Another spelling of the same file is a new selection with its own load.
    select(m_folder / "." / "b.txt");
    // The selection is compared by spelling: a path with a "." element differs from the plain one,
    // though both lead to the same file.
    EXPECT_EQ(m_viewer->textState().kind, TextState::Kind::loading);
    settle();
    EXPECT_EQ(shownText(), "second");
    EXPECT_EQ(m_viewer->loadedURL(), m_folder / "." / "b.txt");

    // Nothing selected: nothing loads, nothing shows.
    selectNothing();
    settle();
    EXPECT_EQ(m_viewer->textState().kind, TextState::Kind::idle);
    EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::nothing);
}

TEST_F(DocumentViewerControllerTest, ARetrievalRecordHoldsTheLoadUntilItStopsNamingTheFile) {
    const fs::path a = write("a.md", "cloud words");
    m_viewer->appear();
    m_reads->documentGate.close();
    m_reads->holdDocuments = true;
    select(a);
    ASSERT_TRUE(m_reads->documentGate.waitForArrivals(1));
    // The record starts naming the file (through another spelling) while it reads.
    m_host.retrieval = ViewerRetrievalState{m_folder / "sub" / ".." / "a.md", ViewerRetrievalState::Status::retrieving};
    m_viewer->hostChanged();
    m_reads->holdDocuments = false;
    m_reads->documentGate.open();
    settle();
    // The read finished with good text, but the record appeared in the meantime, so the result
    // must not be shown.
    EXPECT_NE(m_viewer->textState().kind, TextState::Kind::loaded);
    // The record spells the path with "sub/..", so unlike a selection it is matched after the path
    // is normalised.
    EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::retrievalOverlay);
    EXPECT_EQ(m_reads->count(m_reads->documents, a), 1);

    // A failed retrieval still names the file. Only the record's removal lets the load start, not
    // a change of its status.
    m_host.retrieval->status = ViewerRetrievalState::Status::failed;
    m_viewer->hostChanged();
    settle();
    EXPECT_EQ(m_reads->count(m_reads->documents, a), 1);

    m_textStates.clear();
    m_host.retrieval.reset();
    m_viewer->hostChanged();
    EXPECT_EQ(m_viewer->textState().kind, TextState::Kind::loading);
    settle();
    EXPECT_EQ(shownText(), "cloud words");
    // One read whose result was dropped and one after the record went away.
    EXPECT_EQ(m_reads->count(m_reads->documents, a), 2);
    EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::text);
}

TEST_F(DocumentViewerControllerTest, TheSizeLimitHoldsAtAndPastEightMebibytes) {
    const fs::path at = write("at.txt", std::string(std::size_t(kTextDocumentSizeLimit), 'a'));
    const fs::path past = write("past.txt", std::string(std::size_t(kTextDocumentSizeLimit) + 1, 'a'));
    m_viewer->appear();
    select(at);
    settle();
    // A file of exactly the limit loads in full, so the limit is inclusive; one byte more fails.
    EXPECT_EQ(shownText().size(), kTextDocumentSizeLimit);
    select(past);
    settle();
    EXPECT_EQ(m_viewer->textState(),
              TextState::failed(DocumentPreviewError::tooLarge(kTextDocumentSizeLimit).errorDescription()));
    // A first load that fails names no file, whereas a failed reload in the watch keeps the path.
    EXPECT_FALSE(m_viewer->loadedURL());
    ASSERT_FALSE(m_viewer->openTimeline().finished().empty());
    EXPECT_EQ(m_viewer->openTimeline().finished().back(),
              (DocumentOpenTimeline::Record{past, DocumentOpenPerformance::Outcome::failed}));

    // A missing file reads in the user's words.
    select(m_folder / "gone.txt");
    settle();
    EXPECT_EQ(m_viewer->textState(),
              TextState::failed("This file isn’t available right now. It may have been moved or deleted."));
}

TEST_F(DocumentViewerControllerTest, TheWatchReloadsOnANewStampOnlyAndNeverShowsLoading) {
    const fs::path path = write("notes\xE9.txt", "version one");  // not a UTF-8 name
    // A fixed time, so that an edit counts as new only when the test moves the time or changes the
    // size.
    touch(path, 1'000'000);
    m_viewer->appear();
    select(path);
    settle();
    ASSERT_EQ(shownText(), "version one");
    m_textStates.clear();

    tick();  // an equal stamp: no read
    EXPECT_EQ(m_reads->count(m_reads->documents, path), 1);
    // One stamp was read with the load and one by the tick.
    EXPECT_EQ(m_reads->count(m_reads->revisions, path), 2);

    write(path.filename().string(), "version two");  // rewritten in place, the same size
    // Both texts are 11 bytes long, so the date alone tells the two versions apart.
    touch(path, 1'000'005);
    tick();
    EXPECT_EQ(shownText(), "version two");
    // A single loaded entry: the old text stays up until the new one replaces it, with no loading
    // state between.
    EXPECT_EQ(m_textStates, (std::vector{TextState::Kind::loaded}));
    EXPECT_EQ(m_host.stats, DocumentReadingStats{2});

    write(path.filename().string(), "v3");  // another size under the same date
    // The date stays the same while the size goes from 11 to 2 bytes, so the stamp has to include
    // the size.
    touch(path, 1'000'005);
    tick();
    EXPECT_EQ(shownText(), "v3");

    // Grown past the limit: the failure, with the file still named.
    write(path.filename().string(), std::string(std::size_t(kTextDocumentSizeLimit) + 1, 'x'));
    tick();
    EXPECT_EQ(m_viewer->textState().kind, TextState::Kind::failed);
    EXPECT_EQ(m_viewer->loadedURL(), path);
    // Trimmed back: the stamp read before the failure differs, so it recovers.
    write(path.filename().string(), "trimmed");
    tick();
    EXPECT_EQ(shownText(), "trimmed");
    EXPECT_EQ(m_textStates, (std::vector{TextState::Kind::loaded, TextState::Kind::loaded, TextState::Kind::failed,
                                         TextState::Kind::loaded}));

    // Deleted: no stamp, the content stays.
    fs::remove(path);
    const int reads = m_reads->count(m_reads->documents, path);
    // Two ticks, so that neither the first stamp that can't be read nor a repeat of it starts a
    // load or clears the text.
    tick();
    tick();
    EXPECT_EQ(shownText(), "trimmed");
    EXPECT_EQ(m_reads->count(m_reads->documents, path), reads);

    // Leaving the screen ends the watch and clears the inspector's part.
    m_viewer->disappear();
    // No timer is left waiting, so the watch can't fire after the screen is gone.
    EXPECT_EQ(m_timer->pending(), 0u);
    EXPECT_FALSE(m_host.stats);
    EXPECT_FALSE(m_viewer->openTimeline().current());
}

TEST_F(DocumentViewerControllerTest, AHungStampReadNeverBlocksTheMainThreadOrRunsTwice) {
    const fs::path path = write("share.txt", "on a dead mount");
    m_viewer->appear();
    select(path);
    settle();
    ASSERT_TRUE(m_viewer->textState().isLoaded());
    const int before = m_reads->count(m_reads->revisions, path);

    m_reads->revisionGate.close();
    m_reads->holdRevisions = true;
    // Advances the timer directly, because tick() would wait for the read that is being held.
    m_timer->advance(DocumentViewerController::kChangeWatchInterval);
    ASSERT_TRUE(m_reads->revisionGate.waitForArrivals(1));
    // The main thread goes on with its events while the stat hangs.
    bool fired = false;
    // A zero timer fires only if the event loop still turns, which shows that the held read isn't
    // on the main thread.
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(test::runEventsUntil([&] { return fired; }));
    EXPECT_TRUE(m_viewer->isBusy());

    // Later ticks, and a new watch for the same file, start no second read.
    m_reads->holdRevisions = false;
    // The flag is off by now, so new stamp reads go through while the first one stays at the gate.
    select(write("other.txt", "x"));
    // Waits for the text and not with settle(), since the held read keeps the controller busy.
    test::runEventsUntil([this] { return shownText() == "x"; });
    select(path);
    test::runEventsUntil([this] { return shownText() == "on a dead mount"; });
    const int afterReselect = m_reads->count(m_reads->revisions, path);  // the load's own stamp read
    // While one stamp read for this file is outstanding, the watch skips its turn, even though the
    // file was left and selected again.
    for (int i = 0; i < 3; ++i) m_timer->advance(DocumentViewerController::kChangeWatchInterval);
    test::awaitEvents();
    EXPECT_EQ(m_reads->count(m_reads->revisions, path), afterReselect);
    // The two are the held read and the one made by the second load.
    EXPECT_EQ(afterReselect, before + 2);

    m_reads->revisionGate.open();
    settle();
    tick();
    // Once the held read has returned, the watch works again with one read a tick.
    EXPECT_EQ(m_reads->count(m_reads->revisions, path), afterReselect + 1);
}

TEST_F(DocumentViewerControllerTest, WordsAreCountedForTextRichTextAndMarkdownOnly) {
    const struct {
        const char* name;
        const char* bytes;
        // An empty value means that no count is expected for the format.
        std::optional<std::int64_t> words;
    } cases[] = {
        {"a.txt", "one two three", 3},
        {"a.md", "# Head\n\n*two* words", 3},
        {"a.rtf", "{\\rtf1\\ansi {\\b bold} plain text}", 3},
        {"a.json", "{\"a\": \"b c d\"}", std::nullopt},
        {"a.jsonl", "{\"a\": 1}\n", std::nullopt},
        {"a.xml", "<a>b c</a>", std::nullopt},
        {"a.csv", "a,b\n1,2\n", std::nullopt},
    };
    m_viewer->appear();
    for (const auto& c : cases) {
        select(write(c.name, c.bytes));
        settle();
        ASSERT_TRUE(m_viewer->textState().isLoaded()) << c.name << " " << m_viewer->textState().message;
        // Turns absent statistics into an empty optional, so that "no count" and "a count of zero"
        // stay different results.
        EXPECT_EQ(m_host.stats ? std::optional(m_host.stats->words) : std::nullopt, c.words) << c.name;
    }

    // A count that arrives after the selection moved on is dropped.
    const fs::path big = write("big.txt", std::string(4'000'000, 'w').append(" end"));
    select(big);
    while (!m_viewer->textState().isLoaded()) test::awaitEvents();
    // The loop above stops as soon as the text is loaded, without settle(), because settle() would
    // also wait for the word count that has to be overtaken here.
    selectNothing();
    settle();
    EXPECT_FALSE(m_host.stats);
}

TEST_F(DocumentViewerControllerTest, FactsArriveOffThreadAndTheAddressOnlyForTheFileStillShown) {
    const fs::path link = write("Home.URL", "[InternetShortcut]\nURL=https://example.org/home\n");
    m_viewer->appear();
    select(link);
    // Right after the selection no facts are there yet, so the view is blank and shows no notice
    // it might have to take back.
    EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::blank);
    settle();
    ASSERT_TRUE(m_viewer->fileFacts());
    EXPECT_EQ(m_viewer->fileFacts()->launchKind, FileLaunchKind::link);  // classified by its lower-cased extension
    EXPECT_EQ(m_viewer->fileFacts()->linkAddress, "https://example.org/home");
    const auto choice = m_viewer->contentChoice();
    EXPECT_EQ(choice.kind, DocumentContentChoice::Kind::addressNotice);
    EXPECT_EQ(choice.linkAddress, "https://example.org/home");

    // An address read still running when the selection moves on is dropped.
    const fs::path second = write("b.url", "[InternetShortcut]\nURL=https://example.org/b\n");
    m_reads->addressGate.close();
    m_reads->holdAddresses = true;
    select(second);
    // The facts come back through the event loop before the address read starts.
    ASSERT_TRUE(test::runEventsUntil([this] { return m_reads->addressGate.waitForArrivals(1, 0ms); }));
    const fs::path script = write("run.sh", "#!/bin/sh\n");
    m_reads->holdAddresses = false;
    select(script);
    // Waits for the script's own facts; the held address read still keeps the controller busy, so
    // settle() would not return.
    test::runEventsUntil([&] { return m_viewer->fileFacts() && m_viewer->fileFacts()->url == script; });
    m_reads->addressGate.open();  // the late address meets the script's facts
    settle();
    ASSERT_TRUE(m_viewer->fileFacts());
    // The script has 10 bytes with its line end, and the empty address shows that the late result
    // wasn't put into another file's facts.
    EXPECT_EQ(*m_viewer->fileFacts(),
              (SelectedFileFacts{script, FileLaunchKind::runsWhenOpened, false, std::nullopt, "shell script · 10 bytes"}));
    EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::unsupportedNotice);

    // No address for an over-long file or an over-long address.
    const std::string header = "[InternetShortcut]\nURL=https://example.org/\n";
    // Padded with line ends to 65,537 bytes, one more than 64 KiB. The address stands at the
    // start, so the size alone rules the file out.
    const fs::path huge = write("huge.url", header + std::string(65'537 - header.size(), '\n'));
    // The address is 14 + 2,040 = 2,054 characters in a small file, so here its own length is what
    // rules it out.
    const fs::path longAddress = write("long.url", "[InternetShortcut]\nURL=https://e.org/" + std::string(2'040, 'a'));
    // Exactly 65,536 bytes: the size limit is inclusive and the address is read.
    const fs::path fits = write("fits.url", header + std::string(65'536 - header.size(), '\n'));
    for (const auto& [path, expected] : std::vector<std::pair<fs::path, std::optional<std::string>>>{
             {huge, std::nullopt}, {longAddress, std::nullopt}, {fits, "https://example.org/"}}) {
        select(path);
        settle();
        ASSERT_TRUE(m_viewer->fileFacts()) << path;
        EXPECT_EQ(m_viewer->fileFacts()->linkAddress, expected) << path;
    }

    // A cloud placeholder link is never read; its notice is the cloud one.
    {
        CloudPlaceholder::ScopedOverride cloud([&](const fs::path& p) { return p == second; });
        // This file was already read once above, so the check is that the count doesn't grow, not
        // that it is zero.
        const int reads = m_reads->count(m_reads->addresses, second);
        select(second);
        settle();
        EXPECT_TRUE(m_viewer->fileFacts()->isCloudPlaceholder);
        EXPECT_EQ(m_reads->count(m_reads->addresses, second), reads);
        EXPECT_EQ(m_viewer->contentChoice().kind, DocumentContentChoice::Kind::cloudNotice);
    }
}

TEST_F(DocumentViewerControllerTest, AFifoNamedLikeAnAddressFileNeverBlocks) {
    const fs::path fifo = m_folder / "x.url";
    // Opening a FIFO to read normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Called on the test's own thread, so a read that waited would hang the whole run.
    EXPECT_FALSE(DocumentViewerController::readLinkAddress(fifo));
    m_viewer->appear();
    select(fifo);
    settle();
    ASSERT_TRUE(m_viewer->fileFacts());
    // The kind comes from the name alone, so the FIFO counts as a link even though it yields no
    // address.
    EXPECT_EQ(m_viewer->fileFacts()->launchKind, FileLaunchKind::link);
    EXPECT_FALSE(m_viewer->fileFacts()->linkAddress);
}

TEST_F(DocumentViewerControllerTest, PreviewReportsApplyOnlyToTheFileShown) {
    const fs::path a = write("a.txt", "a");
    m_viewer->appear();
    select(a);
    settle();
    // A report for another path must leave the open of the selected file running.
    m_viewer->documentShown(m_folder / "other.txt");
    EXPECT_EQ(m_viewer->openTimeline().current(), a);
    m_viewer->documentShown(a);
    // The matching report ends the open, which moves from current to finished.
    EXPECT_FALSE(m_viewer->openTimeline().current());
    EXPECT_EQ(m_viewer->openTimeline().finished().back().outcome, DocumentOpenPerformance::Outcome::shown);
    EXPECT_EQ(m_viewer->shownDocument(), "");  // outside the UI-testing mode

    m_viewer->webPreviewFailed(DocumentPreviewError::rendererTerminated(), m_folder / "other.html");
    EXPECT_FALSE(m_viewer->webFailure());
    m_viewer->anchorInView("intro");
    EXPECT_EQ(m_host.outlineCurrent, DocumentOutline::Target(DocumentOutline::Anchor{"intro"}));
    // An empty anchor clears the host's current outline entry and doesn't keep the last one.
    m_viewer->anchorInView(std::nullopt);
    EXPECT_FALSE(m_host.outlineCurrent);
    // A text link comes without a document, so the controller adds the file it shows. A web link
    // brings its own page path, which is passed on unchanged.
    m_viewer->textLinkActivated(QUrl("#intro"));
    m_viewer->webLinkActivated(QUrl("https://example.org/"), "/d/page.html");
    EXPECT_EQ(m_host.links, (std::vector<std::pair<QUrl, fs::path>>{{QUrl("#intro"), a},
                                                                    {QUrl("https://example.org/"), "/d/page.html"}}));
    m_viewer->imagesShown(3);
    EXPECT_EQ(m_viewer->shownImages(), 3);
}

}  // namespace
}  // namespace tovrin
