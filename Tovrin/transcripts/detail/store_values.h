#pragma once
// Conversions between the transcript database's stored forms and values:
// DOUBLE seconds since 1970 and the DATETIME text of event dates.

#include "Tovrin/database/database.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <chrono>
#include <string>

namespace tovrin::detail {

inline double unixSeconds(SystemTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

inline SystemTime fromUnixSeconds(double seconds) {
    // Rounded: a double of seconds seldom holds the exact nanosecond count.
    return SystemTime(std::chrono::round<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

// A stored DATETIME text; a NULL or foreign text is a mismatch, never a default date.
inline SystemTime requireDatetime(const Statement& row, int column, const char* name) {
    if (row.isNull(column)) throw DatabaseError(20 /* SQLITE_MISMATCH */, 20, std::string("NULL ") + name);
    const std::string text = row.columnText(column);
    auto time = parseDatetimeText(text);
    if (!time) throw DatabaseError(20 /* SQLITE_MISMATCH */, 20, std::string("Cannot read ") + name + " date text " + text);
    return *time;
}

}  // namespace tovrin::detail
