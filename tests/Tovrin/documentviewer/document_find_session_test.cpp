// The find session of a document window on a fake clock: the debounce, the
// query limit, stepping with wrap, the status texts of both modes, focus
// handed back, and the resets on a new document.
#include "Tovrin/documentviewer/document_find_session.h"

#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"

#include <gtest/gtest.h>

#include <map>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using EvaluationKind = DocumentSearchEvaluation::Kind;
using WebPhase = WebDocumentFindController::Phase;

// Windows and views as plain objects: a view's window is the object it was placed in.
class SessionResponders final : public DocumentFindResponders {
public:
    QObject* keyWindow() const override { return key; }
    QObject* firstResponder(QObject* window) const override {
        const auto it = focus.find(window);
        return it == focus.end() ? nullptr : it->second;
    }
    // A responder with no entry is its own window, which is how a plain window object answers. An
    // entry holding nullptr means the view left its window, so a missing entry and a null one must
    // stay distinct.
    QObject* windowOf(QObject* responder) const override {
        const auto it = placed.find(responder);
        return it == placed.end() ? responder : it->second;
    }
    // Counts every call, even one that sets the focus already held, so a test can tell focus left
    // alone from focus set to the same object.
    void makeFirstResponder(QObject* window, QObject* responder) override {
        focus[window] = responder;
        ++focusMoves;
    }

    QObject* key = nullptr;
    std::map<QObject*, QObject*> focus;
    std::map<QObject*, QObject*> placed;  // view -> window; nullptr: removed from its window
    int focusMoves = 0;
};

// Records each search and answers before find returns, so no event loop is needed: once the
// debounce has passed, the web status can be read at once.
class SessionFindTarget final : public WebDocumentFindTarget {
public:
    void find(const QString& query, bool backwards, std::function<void(bool)> done) override {
        queries.push_back(query);
        directions.push_back(backwards);
        done(found);
    }
    // Set it before the clock is advanced, as find reads it at the moment it is called.
    bool found = false;
    std::vector<QString> queries;
    std::vector<bool> directions;
};

class DocumentFindSessionTest : public ::testing::Test {
protected:
    // The session and its web controller share one fake timer, so a single advance moves both
    // debounces.
    DocumentFindSessionTest() {
        timers = std::make_shared<test::FakeDelayTimer>();
        responders = std::make_shared<SessionResponders>();
        auto web = std::make_shared<WebDocumentFindController>(timers);
        session = std::make_unique<DocumentFindSession>(
            DocumentFindSession::Services{timers, nullptr, responders, web});
    }

    // The document is set first, then its text. The loaded document is a local, so the pointer
    // passed on is valid only during the call.
    void bindNative(const QString& text) {
        session->setDocument("/docs/notes.txt", DocumentRenderer::nativeText);
        const auto document = LoadedTextDocument::plain(text);
        session->updateNativeText(&document);
    }
    // The debounce passes and the evaluation comes back.
    void settle() {
        timers->advance(DocumentFindSession::kDebounce);
        // Advancing the clock is not enough, as the result arrives through the event loop. A
        // failed ASSERT here leaves settle but not the calling test.
        ASSERT_TRUE(test::runEventsUntil([&] { return !session->isSearching(); }));
    }
    // A new web document begins in the loading phase, so the idle phase has to be set after
    // setDocument; set earlier, it would be lost to the reset.
    void bindLiteral() {
        session->setDocument("/docs/page.html", DocumentRenderer::isolatedWeb);
        session->web().setWebView(target);
        session->web().setReady(true);
        session->web().setPhase(WebPhase::idle);
    }

    std::shared_ptr<test::FakeDelayTimer> timers;
    std::shared_ptr<SessionResponders> responders;
    std::shared_ptr<SessionFindTarget> target = std::make_shared<SessionFindTarget>();
    std::unique_ptr<DocumentFindSession> session;
};

// Each change of the query restarts the debounce: when the count is checked to be zero, 219 ms
// have passed since the first query but only 119 ms since the last. The three queries cost one
// evaluation.
TEST_F(DocumentFindSessionTest, ABurstOfTypingIsEvaluatedOnceForTheLastQuery) {
    bindNative("alpha beta\nalpha\ngamma");
    session->setQuery("a");
    timers->advance(50ms);
    session->setQuery("al");
    timers->advance(50ms);
    session->setQuery("gamma");
    EXPECT_TRUE(session->isSearching());
    EXPECT_EQ(session->statusText(), "Searching\u2026");
    EXPECT_FALSE(session->canStep());
    timers->advance(119ms);
    test::awaitEvents(20);
    EXPECT_EQ(session->evaluationCount(), 0);
    settle();
    EXPECT_EQ(session->evaluationCount(), 1);
    ASSERT_EQ(session->ranges().size(), 1u);
    // gamma starts at 17, after "alpha beta" with its line break (11 units) and "alpha" with its
    // own (6), and is 5 units long.
    EXPECT_EQ(session->ranges()[0], (SearchQuerySourceRange{17, 5}));
    EXPECT_EQ(session->statusText(), "1 of 1");

    // A result that the typing overtook is dropped and searched again.
    session->setQuery("alpha");
    timers->advance(DocumentFindSession::kDebounce);
    // Set after alpha's debounce has passed but before the event loop has run, so alpha's result
    // comes back for a query that is no longer current.
    session->setQuery("beta");
    // The overtaken evaluation is counted too, yet publishes no ranges; the session stays
    // searching because the clock has not yet reached the end of beta's debounce.
    ASSERT_TRUE(test::runEventsUntil([&] { return session->evaluationCount() == 2; }));
    EXPECT_TRUE(session->isSearching());
    EXPECT_TRUE(session->ranges().empty());
    settle();
    EXPECT_EQ(session->ranges(), (std::vector<SearchQuerySourceRange>{{6, 4}}));
}

TEST_F(DocumentFindSessionTest, StepsWrapAtBothEndsAndStatusCountsFromOne) {
    QString text;
    // Zero padding gives word00 to word11, so the query word matches twelve times.
    for (int i = 0; i < 12; ++i) text += QStringLiteral("word%1 ").arg(i, 2, 10, QChar('0'));
    bindNative(text);
    session->setQuery("word");
    settle();
    ASSERT_EQ(session->ranges().size(), 12u);
    EXPECT_EQ(session->statusText(), "1 of 12");
    // True steps backwards: 1 wraps to 12. Three forward steps then go to 1, 2 and 3, nine more
    // reach 12, and the next wraps to 1.
    session->step(true);
    EXPECT_EQ(session->statusText(), "12 of 12");
    session->step(false);
    session->step(false);
    session->step(false);
    EXPECT_EQ(session->statusText(), "3 of 12");
    EXPECT_EQ(session->activeRange(), session->ranges()[2]);
    for (int i = 0; i < 9; ++i) session->step(false);
    EXPECT_EQ(session->statusText(), "12 of 12");
    session->step(false);
    EXPECT_EQ(session->statusText(), "1 of 12");
}

TEST_F(DocumentFindSessionTest, BooleanStatusTexts) {
    bindNative("alpha beta\ngamma");
    EXPECT_EQ(session->statusText(), "Type text, a phrase, or a Boolean query.");
    struct Row {
        const char* query;
        QString status;
        bool error;
        bool canStep;
    };
    // NOT delta holds for the document but has no place in the text to show, so it reads Match and
    // cannot be stepped, unlike beta OR gamma with its two ranges. The error texts are taken from
    // the parser and the diagnostic themselves.
    const Row rows[] = {
        {"NOT delta", "Match", false, false},
        {"delta", "No matches", false, false},
        {"alpha AND", QString::fromStdString(CanonicalSearchQueryParser::parse("alpha AND").message()), true, false},
        {"name:alpha", QString::fromStdString(*SearchQueryDiagnostic::message(
                           DocumentSearchEvaluation::evaluate("name:alpha", QString("x"), DocumentRenderer::nativeText)
                               .evaluation.diagnostic())),
         true, false},
        {"beta OR gamma", "1 of 2", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        session->setQuery(row.query);
        settle();
        // Two of the expected texts are computed; if one came out empty, the comparison below
        // could pass with nothing shown.
        EXPECT_FALSE(row.status.isEmpty());
        EXPECT_EQ(session->statusText(), row.status);
        EXPECT_EQ(session->statusIsError(), row.error);
        EXPECT_EQ(session->canStep(), row.canStep);
    }
}

TEST_F(DocumentFindSessionTest, AQueryOverTheLimitIsNeverSearchedInEitherMode) {
    bindNative(QString(5000, QChar('a')));
    // 4,096 units exactly, one of them written as a pair outside the basic plane.
    std::string atLimit(4094, 'a');
    // The character takes four bytes in UTF-8 but two units in UTF-16, so 4094 + 2 = 4096 units
    // while the string has 4098 bytes: the limit counts units, not bytes.
    atLimit += "\xF0\x9F\x98\x80";
    session->setQuery(atLimit);
    EXPECT_TRUE(session->isSearching());
    settle();
    EXPECT_EQ(session->evaluationCount(), 1);
    EXPECT_FALSE(session->statusIsError());

    // One unit more, 4097, is refused at once, without a debounce or a Searching state.
    session->setQuery(atLimit + "a");
    EXPECT_FALSE(session->isSearching());
    EXPECT_EQ(session->statusText(), "Use a shorter search.");
    EXPECT_TRUE(session->statusIsError());
    EXPECT_TRUE(session->ranges().empty());
    EXPECT_FALSE(session->canStep());
    // Goes well past the debounce, so a search scheduled after all would raise the count above 1.
    timers->advance(1s);
    test::awaitEvents(20);
    EXPECT_EQ(session->evaluationCount(), 1);

    // The same limit has to hold in front of the web target, which must not receive the long query
    // at all.
    bindLiteral();
    session->setQuery(atLimit + "a");
    timers->advance(1s);
    EXPECT_TRUE(target->queries.empty());
    EXPECT_EQ(session->statusText(), "Use a shorter search.");
    EXPECT_TRUE(session->statusIsError());
    EXPECT_FALSE(session->canStep());
}

TEST_F(DocumentFindSessionTest, LiteralModeFollowsTheWebFind) {
    bindLiteral();
    EXPECT_TRUE(session->isLiteral());
    EXPECT_EQ(session->statusText(), "Type literal text.");
    struct Row {
        const char* query;
        bool found;
        const char* status;
    };
    // The operator hint is not given for sandwich, where "and" sits inside a word, but And2 gets
    // it despite its case and the digit, and so does a lone opening curly quote. The row that
    // finds a match comes last, because the step after the loop needs one.
    const Row rows[] = {
        {"sandwich", false, "No matching text. This document may contain only images."},
        {"tea And2 cake", false,
         "No matching text. Find here looks for the exact text typed, so AND, OR, NOT and quotes are not operators."},
        {"\u201Cquoted", false,
         "No matching text. Find here looks for the exact text typed, so AND, OR, NOT and quotes are not operators."},
        {"river", true, "Match found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        target->found = row.found;
        session->setQuery(row.query);
        EXPECT_EQ(session->statusText(), "Searching\u2026");
        timers->advance(WebDocumentFindController::kDebounce);
        EXPECT_EQ(session->statusText(), row.status);
        EXPECT_FALSE(session->statusIsError());
    }
    // Literal searches go through the web target, so the native evaluator has not run.
    EXPECT_EQ(session->evaluationCount(), 0);
    ASSERT_TRUE(session->canStep());
    session->step(true);
    timers->advance(WebDocumentFindController::kDebounce);
    EXPECT_EQ(target->directions.back(), true);

    session->web().markFailed();
    EXPECT_EQ(session->statusText(), "Find could not finish. Reopen the document to try again.");
    EXPECT_TRUE(session->statusIsError());
    EXPECT_FALSE(session->canStep());
}

TEST_F(DocumentFindSessionTest, ANewDocumentOrModeResetsAndTheSameOneKeepsEverything) {
    QObject window, view;
    responders->key = &window;
    responders->focus[&window] = &view;
    responders->placed[&view] = &window;
    bindNative("alpha beta");
    session->present();
    session->setQuery("beta");
    settle();
    ASSERT_EQ(session->ranges().size(), 1u);

    session->setDocument("/docs/notes.txt", DocumentRenderer::nativeText);
    EXPECT_TRUE(session->isPresented());
    EXPECT_EQ(session->query(), "beta");
    EXPECT_EQ(session->ranges().size(), 1u);

    // The same text again changes nothing; a new one searches the query again from the first match.
    const auto same = LoadedTextDocument::plain("alpha beta");
    // A separate object with equal text, so the comparison has to go by content, not by address.
    session->updateNativeText(&same);
    EXPECT_FALSE(session->isSearching());
    const auto longer = LoadedTextDocument::plain("beta alpha beta");
    session->updateNativeText(&longer);
    EXPECT_TRUE(session->isSearching());
    settle();
    EXPECT_EQ(session->statusText(), "1 of 2");

    // The same URL as a web document: closed and cleared, focus left alone.
    responders->focus[&window] = nullptr;
    session->setDocument("/docs/notes.txt", DocumentRenderer::isolatedWeb);
    EXPECT_FALSE(session->isPresented());
    EXPECT_EQ(session->query(), "");
    EXPECT_TRUE(session->ranges().empty());
    EXPECT_EQ(session->evaluation().kind(), EvaluationKind::empty);
    EXPECT_FALSE(session->nativeText());
    EXPECT_EQ(session->returnWindow(), nullptr);
    // The window had no focus before the reset, so handing it back would have shown up as a call,
    // and none was made.
    EXPECT_EQ(responders->focusMoves, 0);
    EXPECT_EQ(session->web().phase(), WebPhase::loading);
}

TEST_F(DocumentFindSessionTest, DismissHandsFocusBackToTheViewOrElseItsWindow) {
    QObject window, other, view;
    responders->key = &window;
    responders->focus[&window] = &view;
    responders->placed[&view] = &window;
    bindNative("alpha");
    session->present();
    const auto firstRequest = session->focusRequest();
    // Presenting again only asks for focus again; the remembered window stays.
    responders->key = &other;
    // The key window is now other. A second present raises the request counter by one but must not
    // overwrite the return window.
    session->present();
    EXPECT_EQ(session->focusRequest(), firstRequest + 1);
    EXPECT_EQ(session->returnWindow(), &window);

    responders->focus[&window] = nullptr;
    session->dismiss(true);
    EXPECT_EQ(responders->focus[&window], &view);
    EXPECT_FALSE(session->isPresented());
    EXPECT_EQ(session->returnWindow(), nullptr);

    // The view left its window meanwhile: the window itself takes focus.
    responders->key = &window;
    responders->focus[&window] = &view;
    session->present();
    // The view is removed only after present has remembered it, so dismiss must look up its window
    // again.
    responders->placed[&view] = nullptr;
    session->dismiss(true);
    // A null responder stands for the window itself; the entry was the view before, so the change
    // is visible.
    EXPECT_EQ(responders->focus[&window], nullptr);
    EXPECT_EQ(responders->focusMoves, 2);
}

}  // namespace
}  // namespace tovrin
