/*
 * Checks the trace interval that runs from typed text to the first paint of rows answering it.
 * Each case drives keyTyped, rowsPresented and rowsPainted in some order and then reads the begin
 * and end events back from a memory sink. An interval ends as painted only when the last rows
 * presented before a paint are for its own text and not empty; a later key ends an open one as
 * superseded. The last test uses the process-wide trace, which is off.
 */
#include "Tovrin/transcriptsearch/search_typing_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using ::testing::ElementsAreArray;

// "b:<message>" and "e:<message>" of the interval's events, in order.
std::vector<std::string> intervalEvents(const MemoryTraceSink& sink) {
    std::vector<std::string> out;
    for (const auto& event : sink.events()) {
        EXPECT_EQ(event.category, SearchTypingTrace::kCategory);
        EXPECT_EQ(event.name, SearchTypingTrace::kInterval);
        // The phase is a single char; making a string of it first is needed, since adding a char
        // to a literal would be pointer arithmetic.
        out.push_back(std::string(1, event.phase) + ":" + event.message);
    }
    return out;
}

struct TypingCase {
    const char* name;
    std::function<void(SearchTypingTrace&)> steps;
    std::vector<std::string> events;
};

TEST(SearchTypingTraceTest, AnIntervalEndsOnlyWhenRowsAnsweringItsTextArePainted) {
    const std::vector<TypingCase> cases = {
        {"rows of the typed text, painted",
         [](SearchTypingTrace& t) {
             t.keyTyped("  budget ");
             t.rowsPresented("budget", 3);
             t.rowsPainted();
             // The interval ended at the first paint, so this one adds no event.
             t.rowsPainted();
         },
         {"b:budget", "e:painted"}},
        {"a paint before the rows came ends nothing",
         [](SearchTypingTrace& t) {
             t.keyTyped("budget");
             t.rowsPainted();
         },
         {"b:budget"}},
        {"the rows of the text before, kept while its search runs, are not its rows",
         [](SearchTypingTrace& t) {
             t.keyTyped("budge");
             t.rowsPresented("budge", 4);
             // The rows of "budge" were presented but not painted, so its interval ends as
             // superseded and not as painted.
             t.keyTyped("budget");
             t.rowsPresented("budge", 4);
             t.rowsPainted();
             t.rowsPresented("", 4);
             t.rowsPainted();
         },
         {"b:budge", "e:superseded", "b:budget"}},
        {"no rows for the text: nothing painted of it",
         [](SearchTypingTrace& t) {
             t.keyTyped("budget");
             // Zero rows leave nothing on screen to answer the text, so the paint that follows
             // does not end the interval.
             t.rowsPresented("budget", 0);
             t.rowsPainted();
         },
         {"b:budget"}},
        {"rows answered, then replaced by rows of another query before the paint",
         [](SearchTypingTrace& t) {
             t.keyTyped("budget");
             t.rowsPresented("budget", 2);
             // The latest presentation counts: the earlier match for "budget" is forgotten once
             // rows of "memo" replace it.
             t.rowsPresented("memo", 2);
             t.rowsPainted();
         },
         {"b:budget"}},
        {"a cleared field ends the interval and opens none",
         [](SearchTypingTrace& t) {
             t.keyTyped("b");
             // Spaces trim to nothing, so this acts as a cleared field, and the rows of "b" that
             // come later find no open interval.
             t.keyTyped("   ");
             t.rowsPresented("b", 1);
             t.rowsPainted();
         },
         {"b:b", "e:superseded"}},
        {"the next key after a painted row opens the next interval",
         [](SearchTypingTrace& t) {
             t.keyTyped("memo");
             t.rowsPresented("memo", 1);
             t.rowsPainted();
             t.keyTyped("memos");
             t.rowsPresented("memos", 1);
             t.rowsPainted();
         },
         {"b:memo", "e:painted", "b:memos", "e:painted"}},
    };
    for (const auto& c : cases) {
        // A new sink and trace for each case, so no open interval or event carries over to the
        // next.
        auto sink = std::make_shared<MemoryTraceSink>();
        SearchTypingTrace trace(sink);
        c.steps(trace);
        EXPECT_THAT(intervalEvents(*sink), ElementsAreArray(c.events)) << c.name;
    }
}

TEST(SearchTypingTraceTest, EndsAreOneIntervalsAndThePendingTextIsTrimmed) {
    auto sink = std::make_shared<MemoryTraceSink>();
    SearchTypingTrace trace(sink);
    trace.keyTyped(" kalo mi ");
    EXPECT_EQ(trace.pendingText(), "kalo mi");
    trace.rowsPresented("kalo mi", 1);
    trace.rowsPainted();
    EXPECT_EQ(trace.pendingText(), std::nullopt);
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 2u);
    // The shared id is what ties an end to its begin. The timestamps may be equal, as both events
    // can fall in the same microsecond.
    EXPECT_EQ(events[0].id, events[1].id);
    EXPECT_LE(events[0].timestampUs, events[1].timestampUs);
}

TEST(SearchTypingTraceTest, WithTracingOffNothingIsKept) {
    // The suite runs without TOVRIN_TRACE: the process's trace is off.
    SearchTypingTrace& shared = SearchTypingTrace::shared();
    ASSERT_FALSE(shared.enabled());
    shared.keyTyped("budget");
    EXPECT_EQ(shared.pendingText(), std::nullopt);
}

}  // namespace
}  // namespace tovrin
