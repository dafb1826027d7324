/*
 * Sends each log line one of two ways, decided per call under a single mutex: an installed capture
 * takes it alone, otherwise it goes to the journal and, if enabled, to standard error. The
 * capture, the mutex and the stderr switch live in one state object, built on first use.
 */
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <systemd/sd-journal.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace tovrin {

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "default";
}

namespace {

int journalPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

struct SinkState {
    std::mutex mutex;
    std::function<void(const LogRecord&)> capture;  // guarded by mutex
    // Read once, when the state is built, so changing the variable later has no effect.
    bool toStderr = [] {
        const char* v = std::getenv("TOVRIN_LOG_STDERR");
        return v && std::strcmp(v, "1") == 0;
    }();
};

SinkState& sinkState() {
    static SinkState state;  // the process's one log sink
    return state;
}

}  // namespace

void LogSink::write(std::string_view subsystem, std::string_view category, LogLevel level, std::string_view line) {
    SinkState& state = sinkState();
    // Held through the output calls, which keeps lines whole. The capture runs under it too, so it
    // must not log or call setCapture: the mutex is not recursive.
    std::lock_guard lock(state.mutex);
    if (state.capture) {
        state.capture(LogRecord{std::string(subsystem), std::string(category), level, std::string(line)});
        return;
    }
    // The %s formats below need a terminating null, which a string_view may lack; subsystem and
    // category pass their lengths through %.*s instead.
    const std::string message(line);
    sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%d", journalPriority(level), "TOVRIN_SUBSYSTEM=%.*s",
                    static_cast<int>(subsystem.size()), subsystem.data(), "TOVRIN_CATEGORY=%.*s",
                    static_cast<int>(category.size()), category.data(), "SYSLOG_IDENTIFIER=%s",
                    program_invocation_short_name, nullptr);
    if (state.toStderr) {
        std::fprintf(stderr, "%.*s %s %s\n", static_cast<int>(category.size()), category.data(), logLevelName(level),
                     message.c_str());
        std::fflush(stderr);
    }
}

void LogSink::setCapture(std::function<void(const LogRecord&)> capture) {
    SinkState& state = sinkState();
    std::lock_guard lock(state.mutex);
    state.capture = std::move(capture);
}

}  // namespace tovrin
