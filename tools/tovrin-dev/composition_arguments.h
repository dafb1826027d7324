#pragma once
// Shared by the composition commands: numbers, sizes, comma lists, case names, the
// composition test form in a file and the line of a schedule's refusal.
#include "command_registry.h"

#include "Tovrin/composition/composition_test_form.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::dev {

inline double parseDouble(const std::string& text, const std::string& what) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) throw CommandError(what + " is not a number: " + text);
    return value;
}

// A finite number, else CommandError (exit 2) naming the option.
inline double finiteNumber(const std::string& text, const char* option) {
    const double value = parseDouble(text, option);
    if (!std::isfinite(value)) throw CommandError(std::string(option) + " needs a finite number, not " + text, 2);
    return value;
}

// "900x600" or "900×600" as width and height; CommandError (exit 2) naming
// the option otherwise.
inline std::pair<double, double> parseSizeText(const std::string& text, const std::string& option) {
    std::size_t cut = text.find("\u00D7");
    std::size_t width = 2;
    if (cut == std::string::npos) {
        cut = text.find('x');
        width = 1;
    }
    if (cut == std::string::npos) throw CommandError(option + " is W\u00D7H: " + text, 2);
    return {parseDouble(text.substr(0, cut), option + " width"), parseDouble(text.substr(cut + width), option + " height")};
}

inline std::int64_t parseInt(const std::string& text, const std::string& what) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) throw CommandError(what + " is not an integer: " + text);
    return value;
}

inline std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (true) {
        const auto comma = text.find(',', begin);
        parts.push_back(text.substr(begin, comma - begin));
        if (comma == std::string::npos) return parts;
        begin = comma + 1;
    }
}

template <typename E, std::size_t N>
E parseEnum(const std::string& text, const json::EnumNames<E, N>& names, const std::string& what) {
    if (auto value = json::enumFromRaw(text, names)) return *value;
    throw CommandError("unknown " + what + ": " + text);
}

// A schedule's refusal as the one failure line: "invalidRange: <message>",
// with the file name of a source that lacks tracks.
[[noreturn]] inline void refuse(const MediaComposition::ScheduleFailure& failure) {
    std::string line = failure.caseName();
    if (const auto* error = std::get_if<ClipExportError>(&failure.reason)) line += " (" + error->fileName + ")";
    throw CommandError(line + ": " + failure.message());
}

// The composition test form in FILE.
inline MediaComposition readComposition(const std::string& path) {
    try {
        return compositionFromTestJson(readJsonFile(path));
    } catch (const json::DecodingError& e) {
        throw CommandError(path + " is not a composition: " + e.what());
    }
}

}  // namespace tovrin::dev
