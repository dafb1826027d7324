#pragma once
// Numbers in the words of a command line or a script line: the whole word,
// or a CommandError naming what it was for.
//
//   const double seconds = scriptFiniteNumber(word, "SECONDS");

#include "command_registry.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

namespace tovrin::dev {

inline std::int64_t scriptWholeNumber(const std::string& text, const char* what) {
    std::size_t used = 0;
    std::int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) throw CommandError(std::string(what) + " is a whole number, not \"" + text + "\"");
    return value;
}

inline double scriptFiniteNumber(const std::string& text, const char* what) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(value))
        throw CommandError(std::string(what) + " is a number, not \"" + text + "\"");
    return value;
}

}  // namespace tovrin::dev
