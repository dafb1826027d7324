/*
 * Parses a process's start time out of its /proc stat line and compares it with a noted one, so a
 * reused id is not mistaken for the earlier process.
 */
#include "TovrinIntelligenceCore/foundation/process_start_time.h"

#include <fstream>
#include <sstream>
#include <string>

namespace tovrin {

std::optional<std::uint64_t> processStartTime(long pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // The command name may hold blanks and parentheses; fields resume after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // For "4711 (a) b) S 1 ..." the remaining text begins at S, which is field 3, hence the loop's
    // first index.
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        if (index != 22) continue;
        // Nineteen digits reach at most 9999999999999999999, which fits in 64 unsigned bits, so
        // stoull cannot overflow.
        if (field.empty() || field.size() > 19 || field.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoull(field);
    }
    return std::nullopt;
}

bool isProcessAlive(long pid, std::optional<std::uint64_t> startTime) {
    const auto running = processStartTime(pid);
    return running && (!startTime || *startTime == *running);
}

}  // namespace tovrin
