#pragma once
// The one log sink. Each call writes one line under a subsystem and category:
// to the systemd journal (fields TOVRIN_SUBSYSTEM, TOVRIN_CATEGORY; priority
// from the level) and, when TOVRIN_LOG_STDERR=1, to standard error as
// "<category> <level> <line>". Thread-safe; lines are never interleaved.
//
//   Logger log("com.tovrin.mac", "App");
//   log.write(LogLevel::error, "Failure code=...");
//
// Tests can install a capture with LogSink::setCapture.

#include <functional>
#include <string>
#include <string_view>

namespace tovrin {

enum class LogLevel { debug = 1, info, notice /* the platform's "default" */, error, fault };

const char* logLevelName(LogLevel level);  // "debug","info","default","error","fault"

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string line;
};

namespace LogSink {
void write(std::string_view subsystem, std::string_view category, LogLevel level, std::string_view line);
// Replaces the journal/stderr outputs with a capture (nullptr restores them). For tests.
void setCapture(std::function<void(const LogRecord&)> capture);
}  // namespace LogSink

inline constexpr const char* kAppLogSubsystem = "com.tovrin.mac";

class Logger {
public:
    Logger(std::string subsystem, std::string category)
        : m_subsystem(std::move(subsystem)), m_category(std::move(category)) {}
    void write(LogLevel level, std::string_view line) const {
        LogSink::write(m_subsystem, m_category, level, line);
    }
    const std::string& subsystem() const { return m_subsystem; }
    const std::string& category() const { return m_category; }

private:
    std::string m_subsystem;
    std::string m_category;
};

}  // namespace tovrin
