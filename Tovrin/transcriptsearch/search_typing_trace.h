#pragma once
// The time from a key in the search field to the first result row of its
// text on screen, as the trace interval "SearchKeystrokeToFirstRow" on the
// category "SearchPerformance" (beside the controller's "TranscriptSearch"
// interval, which begins after the debounce wait and carries the same text).
// The begin event's message is the trimmed text; the end's is "painted", or
// "superseded" when another key (or a cleared field) came first.
//
//   auto& trace = SearchTypingTrace::shared();
//   trace.keyTyped(field->text().toStdString());        // the field's textEdited
//   trace.rowsPresented(search.isSearching() ? "" : search.requestedQuery(), rows);
//   trace.rowsPainted();                                 // after a result list's viewport painted
//
// A row counts once the rows presented answer the text typed (the
// controller's query of that text has published) and a list showing them
// has painted. shared() writes to the process's TOVRIN_TRACE sink; with
// tracing off every call costs one atomic load. Main thread only.

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

class SearchTypingTrace {
public:
    static constexpr std::string_view kSubsystem = "com.tovrin.mac";
    static constexpr std::string_view kCategory = "SearchPerformance";
    static constexpr std::string_view kInterval = "SearchKeystrokeToFirstRow";
    static constexpr std::string_view kPainted = "painted";
    static constexpr std::string_view kSuperseded = "superseded";

    // The process's one, made on first use.
    static SearchTypingTrace& shared();
    // One writing to `sink` whether or not TOVRIN_TRACE is set (tests, tools).
    explicit SearchTypingTrace(std::shared_ptr<TraceSink> sink);

    bool enabled() const { return m_signposter.enabled(); }

    // The field's text after a key edited it: begins the interval of its
    // trimmed text (none for blank text), ending the one still open.
    void keyTyped(std::string_view text);
    // The results view presented rowCount rows answering this query (empty:
    // rows of no settled query, such as those kept while a search runs).
    void rowsPresented(std::string_view answeredQuery, std::int64_t rowCount);
    // A list of the presented rows painted: ends the open interval when they answer its text.
    void rowsPainted();

    // The trimmed text whose interval is open, if any.
    const std::optional<std::string>& pendingText() const { return m_pending; }

private:
    SearchTypingTrace();
    void end(std::string_view message);

    Signposter m_signposter;
    std::optional<std::string> m_pending;
    SignpostIntervalState m_interval;
    bool m_answered = false;
};

}  // namespace tovrin
