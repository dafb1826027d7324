#pragma once
// Collects every log line written while it lives, in place of the journal and
// standard error.
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <mutex>
#include <vector>

namespace tovrin::test {

class LogCapture {
public:
    LogCapture() {
        LogSink::setCapture([this](const LogRecord& record) {
            std::lock_guard lock(m_mutex);
            m_records.push_back(record);
        });
    }
    ~LogCapture() { LogSink::setCapture(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

}  // namespace tovrin::test
