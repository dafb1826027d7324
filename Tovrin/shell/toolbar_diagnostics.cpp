/*
 * Turns facts about a toolbar into one line of text, sends it to the log and keeps a copy without
 * the window number in a bounded queue. Both texts are made in record(), which builds the
 * description once; toolbarChanged() only adds a fixed event name and the old toolbar's
 * description.
 */
#include "Tovrin/shell/toolbar_diagnostics.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <cstdio>

namespace tovrin {

namespace {

const Logger& toolbarDiagnosticsLog() {
    static const Logger log(kAppLogSubsystem, "Toolbar");
    return log;
}

const char* toolbarItemHostingWord(ToolbarItemHosting hosting) {
    switch (hosting) {
    case ToolbarItemHosting::noview: return "noview";
    case ToolbarItemHosting::detached: return "detached";
    case ToolbarItemHosting::hosted: return "hosted";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "noview";
}

}  // namespace

std::string toolbarDescription(const std::optional<ToolbarFacts>& toolbar) {
    if (!toolbar) return "none";
    // Two hexadecimal digits for each byte and the terminator, so 17 characters where an address
    // has 8 bytes: no address is cut.
    char identity[2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(identity, sizeof identity, "%llx", static_cast<unsigned long long>(toolbar->identity));
    std::string text = identity;
    text += toolbar->isVisible ? " visible=true" : " visible=false";
    // The trailing blank is written without items too, so an empty toolbar ends in "items=0 ".
    text += " items=" + std::to_string(toolbar->items.size()) + " ";
    for (std::size_t i = 0; i < toolbar->items.size(); ++i) {
        if (i > 0) text += ",";
        text += toolbar->items[i].identifier + "[" + toolbarItemHostingWord(toolbar->items[i].hosting) + "]";
    }
    return text;
}

ToolbarDiagnostics::ToolbarDiagnostics(QObject* parent) : QObject(parent) {}

ToolbarDiagnostics& ToolbarDiagnostics::shared() {
    // Never deleted, so it outlives the static objects destroyed at exit.
    static ToolbarDiagnostics* instance = new ToolbarDiagnostics;
    return *instance;
}

void ToolbarDiagnostics::record(std::string_view event, const std::optional<ToolbarWindowFacts>& window,
                                std::string_view detail) {
    const long long number = window ? window->number : -1;
    const std::string description = toolbarDescription(window ? window->toolbar : std::nullopt);
    std::string line(event);
    line += " window=" + std::to_string(number) + " toolbar=" + description + " ";
    line += detail;
    toolbarDiagnosticsLog().write(LogLevel::notice, line);
    std::string entry(event);
    entry += " toolbar=" + description + " ";
    entry += detail;
    m_recent.push_back(std::move(entry));
    while (m_recent.size() > kRecentLimit) m_recent.pop_front();
    // Sent after trimming, so a listener that reads recent() finds at most 40 entries, the new one
    // last.
    emit changed();
}

void ToolbarDiagnostics::toolbarChanged(const ToolbarWindowFacts& window, const std::optional<ToolbarFacts>& previous) {
    record("window.toolbar changed", window, "previous=" + toolbarDescription(previous));
}

std::string ToolbarDiagnostics::newest() const { return m_recent.empty() ? std::string() : m_recent.back(); }

}  // namespace tovrin
