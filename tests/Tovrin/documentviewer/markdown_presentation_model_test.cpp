// The Markdown presentation model over the real renderer with a counting
// parse: the opening of a long source before the whole, none for a short
// one, a size change that parses nothing, superseded renders dropped through
// the scheduler, the image step only with a location, a render that
// outlives its model and its performance; and the opening excerpt's rules as
// a table of cases.
#include "tests/support/event_wait.h"
#include "tests/support/markdown_render_fixtures.h"
#include "tests/support/qt_test_environment.h"

#include "Tovrin/documentrendering/markdown_renderer.h"
#include "Tovrin/documentviewer/markdown_presentation_model.h"
#include "Tovrin/documentviewer/markdown_render_scheduler.h"

#include <QGuiApplication>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_markdown_presentation_tests")

using namespace tovrin;

namespace {

MarkdownRenderStyle styleAt(double size) { return test::fixedFontStyle(size); }

// A parse that can be held until released, per source length.
class ParseGate {
public:
    // Only one length is held at a time, so a second call replaces the first. Sources of any other
    // length go straight through, which lets an excerpt be parsed while its whole source waits.
    void hold(qsizetype length) {
        std::lock_guard lock(m_mutex);
        m_held = length;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            // No string has a negative size, so every waiting parse now finds that its length
            // differs and goes on.
            m_held = -1;
        }
        m_changed.notify_all();
    }
    // Blocks the calling thread while its length is the held one. The condition is checked under
    // the lock before sleeping, so a release that comes first is not missed.
    void pass(qsizetype length) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_held != length; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_held = -1;
};

// The parse and image hooks may run on the launcher's threads, so the parse count is atomic and
// the image list has a mutex. Both hooks capture the fixture, which must therefore outlive every
// render it starts.
class MarkdownPresentationModelTest : public ::testing::Test {
protected:
    MarkdownPresentationModel::Operations operations() {
        MarkdownPresentationModel::Operations ops;
        ops.parse = [this](QStringView source) {
            // The gate comes before the count, so a held parse is not yet in m_parses.
            m_gate.pass(source.size());
            ++m_parses;
            return MarkdownDocument::parse(source);
        };
        // Leaves the document as it is and records the path, so m_embedded gets one entry for each
        // image step that ran.
        ops.embedImages = [this](QTextDocument&, const std::filesystem::path& document) {
            std::lock_guard lock(m_embedMutex);
            m_embedded.push_back(document);
        };
        return ops;
    }

    // The sources of `rendered` and `opening` at each change, in order.
    void recordChanges(MarkdownPresentationModel& model) {
        // Reads the model when the signal arrives, so each entry shows the state after the change.
        // A dash stands for a value that was cleared.
        QObject::connect(&model, &ObservableObject::changed, [this, &model](PropertyId id) {
            if (id == MarkdownPresentationProperty::rendered)
                m_changes.push_back("rendered " + (model.rendered() ? std::to_string(model.rendered()->source.size()) : "-"));
            else
                m_changes.push_back("opening " + (model.opening() ? std::to_string(model.opening()->source.size()) : "-"));
        });
    }

    // Turns the event loop until the completion callback has run, so the model's state can be read
    // straight afterwards. Without a url the render has no image step.
    bool renderAndWait(MarkdownPresentationModel& model, const QString& source, double size,
                       std::optional<std::filesystem::path> url = std::nullopt) {
        bool done = false;
        model.render(source, styleAt(size), std::move(url), size, {}, [&] { done = true; });
        return test::runEventsUntil([&] { return done; });
    }

    std::vector<std::string> intervalNames() const {
        std::vector<std::string> names;
        // Begin events only, in recorded order. An interval that is still open is listed too,
        // which is how a test can tell that a render has started.
        for (const auto& event : m_sink->events())
            if (event.phase == 'b') names.push_back(event.name);
        return names;
    }

    std::shared_ptr<MemoryTraceSink> m_sink = std::make_shared<MemoryTraceSink>();
    // Built from m_sink, so it must stay declared after it.
    DocumentOpenPerformance m_performance{m_sink};
    ParseGate m_gate;
    std::atomic<int> m_parses{0};
    std::mutex m_embedMutex;
    std::vector<std::filesystem::path> m_embedded;
    std::vector<std::string> m_changes;
    // Two at a time let one parse stand at the gate while another finishes; the test of the
    // superseded render depends on that.
    TaskLauncher m_launcher{2};  // last: joins the work before the rest goes
};

}  // namespace

// The viewer's controller owns the performance it hands its model and goes
// while a render may still run: the render ends on what it took with it.
TEST_F(MarkdownPresentationModelTest, ARenderThatOutlivesItsModelAndItsPerformanceStillEnds) {
    const QString source = QStringLiteral("# Left behind\n\nThe render is still held when the viewer goes.\n");
    // Held before the render is asked for; otherwise the parse could finish while the model still
    // lives.
    m_gate.hold(source.size());
    {
        // Declared before the model so that it is destroyed after it: the model is given a
        // reference to it.
        auto performance = std::make_unique<DocumentOpenPerformance>(m_sink);
        MarkdownPresentationModel model(m_launcher, operations(), *performance);
        model.render(source, styleAt(13), std::filesystem::path("/notes/left.md"), 13);
        // Without this wait the model could go before the render had begun, and nothing would be
        // left to outlive it.
        ASSERT_TRUE(test::runEventsUntil([&] { return !intervalNames().empty(); }));  // the render began
    }
    m_gate.release();
    const auto ended = [this] {
        int count = 0;
        for (const auto& event : m_sink->events())
            count += event.phase == 'e' && event.name == MarkdownPresentationModel::kRenderInterval;
        return count;
    };
    // The trace sink is shared, so it can still show the end of the interval after the performance
    // object is gone.
    ASSERT_TRUE(test::runEventsUntil([&] { return ended() == 1; }));
    // The image step comes after the parse, so it ran when the model no longer existed, with the
    // path the render had taken along.
    EXPECT_EQ(m_embedded, std::vector<std::filesystem::path>{"/notes/left.md"});
}

TEST_F(MarkdownPresentationModelTest, AShortSourceGoesStraightToRendered) {
    MarkdownPresentationModel model(m_launcher, operations(), m_performance);
    recordChanges(model);
    // Below the 65,536 bytes up to which no excerpt is taken, so the render has a single pass.
    const QString source = test::longMarkdown(50'000);
    ASSERT_TRUE(renderAndWait(model, source, 13));
    EXPECT_EQ(m_changes, (std::vector<std::string>{"rendered " + std::to_string(source.size())}));
    EXPECT_FALSE(model.isShowingOpening(source));
    ASSERT_TRUE(model.currentDocument(source));
    // A QTextDocument is a QObject and belongs to one thread, so the render has to hand it over to
    // the model's thread before it is used there.
    EXPECT_EQ(model.currentDocument(source)->textDocument().thread(), model.thread());
    ASSERT_TRUE(model.currentOutline(source));
    EXPECT_EQ(model.currentOutline(source)->entries.front().title, "Survey 1");
    EXPECT_EQ(m_parses, 1);
    EXPECT_EQ(intervalNames(), (std::vector<std::string>{"DocumentMarkdownRender"}));  // no location: no images
    EXPECT_TRUE(m_embedded.empty());
}

TEST_F(MarkdownPresentationModelTest, ALongSourceShowsItsOpeningFirst) {
    MarkdownPresentationModel model(m_launcher, operations(), m_performance);
    recordChanges(model);
    const QString source = test::longMarkdown(300'000);
    const auto excerpt = MarkdownPresentationModel::openingExcerpt(source);
    ASSERT_TRUE(excerpt);
    // The gate goes by length. The excerpt is shorter than the whole, so its parse passes and only
    // the second one waits.
    m_gate.hold(source.size());  // the whole waits until the opening is seen
    bool done = false;
    model.render(source, styleAt(13), "/notes/a.md", 13, {}, [&] { done = true; });
    ASSERT_TRUE(test::runEventsUntil([&] { return model.opening().has_value(); }));
    EXPECT_TRUE(model.isShowingOpening(source));
    // A contents list made from the opening would lack the later headings, so there is none until
    // the whole is rendered.
    EXPECT_EQ(model.currentOutline(source), nullptr);
    // The opening's source field holds the whole source, so its size cannot show what is
    // displayed. The displayed text is compared with a direct render of the excerpt instead.
    EXPECT_EQ(model.currentDocument(source)->plainText().size(),
              MarkdownRenderer::renderDocument(MarkdownDocument::parse(*excerpt), styleAt(13))->toPlainText().size());
    m_gate.release();
    ASSERT_TRUE(test::runEventsUntil([&] { return done; }));
    EXPECT_FALSE(model.isShowingOpening(source));
    EXPECT_FALSE(model.opening());
    const std::string length = std::to_string(source.size());
    // The whole is in place before the opening is cleared, so at no change is there nothing to
    // show. Both lengths are the full source's, since lookups go by the source that was asked for.
    EXPECT_EQ(m_changes, (std::vector<std::string>{"opening " + length, "rendered " + length, "opening -"}));
    // Each pass has its own image interval because a location was given. The names stand in the
    // order in which the intervals began.
    EXPECT_EQ(intervalNames(), (std::vector<std::string>{"DocumentMarkdownOpening", "DocumentMarkdownImages",
                                                         "DocumentMarkdownRender", "DocumentMarkdownImages"}));
    EXPECT_EQ(m_embedded, (std::vector<std::filesystem::path>{"/notes/a.md", "/notes/a.md"}));
}

TEST_F(MarkdownPresentationModelTest, ANewTextSizeParsesNothingAndKeepsTheOutline) {
    MarkdownPresentationModel model(m_launcher, operations(), m_performance);
    const QString source = test::everyMarkdownConstruct();
    ASSERT_TRUE(renderAndWait(model, source, 13));
    // A copy, because the next render replaces the model's value. Holding it also keeps the first
    // document alive, so the new one cannot land at the same address and spoil the comparison
    // below.
    const auto first = *model.rendered();
    ASSERT_TRUE(renderAndWait(model, source, 20));
    EXPECT_EQ(m_parses, 1);
    EXPECT_EQ(model.rendered()->parsed, first.parsed);
    EXPECT_EQ(model.rendered()->outline, first.outline);
    EXPECT_NE(model.rendered()->document.shared(), first.document.shared());
    EXPECT_EQ(model.rendered()->textSize, 20);
    // The same request again has nothing to do; a new location embeds again without parsing.
    ASSERT_TRUE(renderAndWait(model, source, 20));
    ASSERT_TRUE(renderAndWait(model, source, 20, "/notes/b.md"));
    EXPECT_EQ(m_parses, 1);
    // The three earlier renders had no location, so only the last one embeds.
    EXPECT_EQ(m_embedded, (std::vector<std::filesystem::path>{"/notes/b.md"}));
    // Lookups go by source text, so a render of one source is not handed out for another.
    EXPECT_FALSE(model.currentDocument(u"something else"_qs));
}

TEST_F(MarkdownPresentationModelTest, TheSchedulerDropsASupersededRender) {
    MarkdownPresentationModel model(m_launcher, operations(), m_performance);
    recordChanges(model);
    MarkdownRenderScheduler<MarkdownRenderRequest> scheduler;
    int started = 0;
    int finished = 0;
    // The scheduler's stop token is passed on to the model; through it a newer request calls off
    // the older render.
    const auto operation = [&](const MarkdownRenderRequest& request, std::stop_token stop) {
        ++started;
        model.render(request.source, styleAt(request.textSize), request.documentURL, request.textSize, stop,
                     [&] { ++finished; });
    };
    // This source has 13 units and the second has 9, so the gate can hold the one and let the
    // other through.
    const MarkdownRenderRequest first{u"# First\n\nheld"_qs, 13, std::nullopt};
    const MarkdownRenderRequest second{u"# Second\n"_qs, 13, std::nullopt};
    m_gate.hold(first.source.size());
    scheduler.schedule(first, operation);
    scheduler.schedule(first, operation);  // the same request: served already
    EXPECT_EQ(started, 1);
    scheduler.schedule(second, operation);
    EXPECT_EQ(started, 2);
    ASSERT_TRUE(test::runEventsUntil([&] { return finished == 1; }));
    EXPECT_EQ(model.rendered()->source, second.source);
    m_gate.release();
    // A dropped render still calls its completion callback, so the count reaches 2 although the
    // model's document stays the same.
    ASSERT_TRUE(test::runEventsUntil([&] { return finished == 2; }));  // the first lands unseen
    EXPECT_EQ(model.rendered()->source, second.source);
    EXPECT_EQ(m_changes, (std::vector<std::string>{"rendered " + std::to_string(second.source.size())}));

    scheduler.schedule(std::nullopt, operation);
    EXPECT_FALSE(scheduler.current());
    EXPECT_FALSE(scheduler.hasTask());
    // Clearing made the scheduler forget its last request, so the same one is passed on again. The
    // model still holds that render, so the callback comes without a third parse.
    scheduler.schedule(second, operation);  // a new task, which finds nothing to do
    EXPECT_EQ(started, 3);
    ASSERT_TRUE(test::runEventsUntil([&] { return finished == 3; }));
    EXPECT_EQ(m_parses, 2);
}

TEST_F(MarkdownPresentationModelTest, ASizeChangeDuringTheOpeningKeepsItAndParsesTheWholeAgain) {
    MarkdownPresentationModel model(m_launcher, operations(), m_performance);
    const QString source = test::longMarkdown(300'000);
    m_gate.hold(source.size());
    std::stop_source firstTask;
    model.render(source, styleAt(13), std::nullopt, 13, firstTask.get_token());
    ASSERT_TRUE(test::runEventsUntil([&] { return model.opening().has_value(); }));
    // Does by hand what the scheduler does when a new request replaces the running one.
    firstTask.request_stop();
    bool done = false;
    model.render(source, styleAt(15), std::nullopt, 15, {}, [&] { done = true; });
    EXPECT_TRUE(model.isShowingOpening(source));  // no second opening: the first stays on screen
    m_gate.release();
    ASSERT_TRUE(test::runEventsUntil([&] { return done; }));
    EXPECT_EQ(model.rendered()->textSize, 15);
    // A stop request cannot wake a parse that stands at the gate, so the cancelled one still
    // counts once it is released. Its result is not carried over to the new render.
    EXPECT_EQ(m_parses, 3);  // the opening, the cancelled whole, the new whole
}

// The first source is exactly 65,000 + 1 + 535 = 65,536 bytes. It has a blank line late enough to
// end an excerpt, yet gets none, because its size alone rules one out.
TEST(MarkdownOpeningExcerpt, Cases) {
    const QString para = QString(u'a').repeated(999) + u'\n';  // 1,000 bytes a line
    const auto lines = [&](int count) { return para.repeated(count); };
    // Limits are in UTF-8 bytes. The excerpt stops before the first blank line that ends at 32,768
    // or later. In the second case the blank line at 32,000 is too early and the next gives 32,000
    // + 1 + 1,000 = 33,001. In the third it ends at 32,000 + 766 + 2 = 32,768, leaving 32,767. In
    // the fourth the first blank line ends one byte too soon, and the second does not count
    // because it follows another.
    const struct {
        const char* name;
        QString source;
        // Bytes and units part ways in the last case: a line is 499 × 2 + 1 = 999 bytes but 500
        // units. The 33 lines are 32,967 bytes, past the lower limit, and 16,500 units long.
        std::optional<qsizetype> length;  // of the excerpt, in UTF-16 units
    } cases[] = {
        {"at most 65,536 bytes", lines(65) + u"\n"_qs + QString(u'a').repeated(535), std::nullopt},
        {"the first blank line after 32,768 bytes", lines(32) + u"\n"_qs + lines(1) + u"\n"_qs + lines(40), 33'001},
        {"a blank line that ends at exactly 32,768 bytes", lines(32) + QString(u'a').repeated(766) + u"\n\n"_qs + lines(40),
         32'767},
        {"the second of two blank lines never ends it",
         lines(32) + QString(u'a').repeated(765) + u"\n\n\n"_qs + lines(2) + u"\n"_qs + lines(40), 32'766 + 2 + 2'000},
        {"one long paragraph", lines(300), std::nullopt},
        {"a long opening fence", u"```\n"_qs + lines(270) + u"\n```\n\n"_qs + lines(10), std::nullopt},
        {"blank lines inside a fence", u"```\n"_qs + lines(32) + u"\n\n~~~\n\n"_qs + lines(1) + u"```\n\n"_qs + lines(40),
         4 + 32'000 + 2 + 4 + 1 + 1'000 + 4},
        {"an indented fence is no fence", u"    ```\n"_qs + lines(33) + u"\n"_qs + lines(40), 8 + 33'000},
        {"blank lines past 262,144 bytes", lines(263) + u"\n"_qs + lines(10), std::nullopt},
        {"CRLF breaks are two bytes", QString(QString(u'a').repeated(998) + u"\r\n"_qs).repeated(33) + u"\r\n"_qs +
                                           lines(40),
         33'000},
        {"two-byte characters count twice", QString(QString(u'\u00e9').repeated(499) + u'\n').repeated(33) + u"\n"_qs +
                                                lines(40),
         33 * 500},
    };
    // Blank lines inside a fence do not count, and tildes do not close a fence of backticks. The
    // seventh case therefore runs to the closing backticks: 4 + 32,000 + 2 + 4 + 1 + 1,000 + 4 =
    // 33,015.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto excerpt = MarkdownPresentationModel::openingExcerpt(c.source);
        // Ends the test here when only one side has a value, so neither optional is read while
        // empty.
        ASSERT_EQ(excerpt.has_value(), c.length.has_value());
        if (!excerpt) continue;
        EXPECT_EQ(excerpt->size(), *c.length);
        EXPECT_TRUE(c.source.startsWith(*excerpt));
    }
}
