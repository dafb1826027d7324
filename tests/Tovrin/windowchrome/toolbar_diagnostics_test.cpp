// The toolbar log: descriptions of toolbars, the entry and log line of each
// event, the 40 newest kept, and a replaced toolbar's "previous=".
#include "Tovrin/shell/toolbar_diagnostics.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

// Hands plain toolbar facts to the diagnostics and follows them to their ends: the description
// text, the entries read through newest() and recent(), the changed signal and the captured log
// lines. The description is built from an optional toolbar and becomes the "toolbar=" part of
// entries and log lines alike. Strings are compared whole, so the order of the fields and the
// blanks between them are fixed here too.
TEST(ToolbarDiagnostics, DescribesToolbars) {
    struct Case {
        const char* name;
        std::optional<ToolbarFacts> toolbar;
        std::string expected;
    } cases[] = {
        {"no toolbar", std::nullopt, "none"},
        {"no items: one blank and nothing after it", ToolbarFacts{0xAB, true, {}}, "ab visible=true items=0 "},
        {"each hosting word",
         ToolbarFacts{0x1f00, false,
                      {{"library", ToolbarItemHosting::hosted},
                       {"spacer", ToolbarItemHosting::noview},
                       {"jobs", ToolbarItemHosting::detached}}},
         "1f00 visible=false items=3 library[hosted],spacer[noview],jobs[detached]"},
    };
    for (const auto& c : cases) EXPECT_EQ(toolbarDescription(c.toolbar), c.expected) << c.name;
}

TEST(ToolbarDiagnostics, RecordsEntriesAndLogLines) {
    test::LogCapture capture;
    ToolbarDiagnostics diagnostics;
    int changes = 0;
    QObject::connect(&diagnostics, &ToolbarDiagnostics::changed, [&] { ++changes; });
    EXPECT_EQ(diagnostics.newest(), "");

    diagnostics.record("chrome.attach", std::nullopt, "");
    // The detail text comes last after a blank. An empty detail leaves that blank at the end, so
    // 45 and 44 style entries cannot be compared trimmed.
    EXPECT_EQ(diagnostics.newest(), "chrome.attach toolbar=none ");
    const ToolbarWindowFacts window{31, ToolbarFacts{0x10, true, {{"jobs", ToolbarItemHosting::hosted}}}};
    diagnostics.record("chrome.sheet shows toolbar", window, "");
    EXPECT_EQ(diagnostics.newest(), "chrome.sheet shows toolbar toolbar=10 visible=true items=1 jobs[hosted] ");
    // The window carries the toolbar it has now and the second argument the one it had before,
    // which is why 10 appears after "previous=".
    diagnostics.toolbarChanged(ToolbarWindowFacts{31, std::nullopt}, window.toolbar);
    EXPECT_EQ(diagnostics.newest(),
              "window.toolbar changed toolbar=none previous=10 visible=true items=1 jobs[hosted]");
    diagnostics.toolbarChanged(window, std::nullopt);
    // Cutting after the last blank works because "previous=none" holds no blank itself.
    EXPECT_EQ(diagnostics.newest().substr(diagnostics.newest().rfind(' ') + 1), "previous=none");
    EXPECT_EQ(changes, 4);

    std::vector<std::string> lines;
    // Log lines carry the window number, which the entries leave out; without a window it is -1.
    for (const LogRecord& r : capture.records())
        if (r.category == "Toolbar") {
            EXPECT_EQ(r.level, LogLevel::notice);
            lines.push_back(r.line);
        }
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], "chrome.attach window=-1 toolbar=none ");
    EXPECT_EQ(lines[1], "chrome.sheet shows toolbar window=31 toolbar=10 visible=true items=1 jobs[hosted] ");
}

TEST(ToolbarDiagnostics, KeepsTheFortyNewest) {
    ToolbarDiagnostics diagnostics;
    // 45 events against a limit of 40 push out events 0 to 4, so the oldest kept is 5 and the
    // newest 44.
    for (int i = 0; i < 45; ++i) diagnostics.record("event " + std::to_string(i), std::nullopt, "");
    ASSERT_EQ(diagnostics.recent().size(), ToolbarDiagnostics::kRecentLimit);
    EXPECT_EQ(diagnostics.recent().front(), "event 5 toolbar=none ");
    EXPECT_EQ(diagnostics.newest(), "event 44 toolbar=none ");
}

}  // namespace
}  // namespace tovrin
