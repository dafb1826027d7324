#pragma once
// The replay scripts of the viewer commands (audio sim, video sim and
// timeline, image load --script): their lines, numbered from 1 and trimmed,
// blank lines and "#" comments skipped; a line's words; and Moment ranges
// written "A-B,C-D" (seconds, a start may be negative).
//
//   runScriptLines(scriptLines(a), [&](const ScriptLine& line) {   // --script FILE, else standard input
//       const auto words = scriptWords(line.text);
//       ... scriptRanges(words[1]) ...   // a bad range: "line 4: a range is START-END, ..."
//   });

#include "command_registry.h"
#include "script_numbers.h"

#include "Tovrin/clipexport/clip_export_options.h"

#include <fstream>
#include <iostream>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin::dev {

struct ScriptLine {
    int number = 0;
    std::string text;
};

inline std::vector<ScriptLine> readScriptLines(std::istream& in) {
    std::vector<ScriptLine> lines;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const auto last = line.find_last_not_of(" \t\r");
        lines.push_back({number, line.substr(first, last - first + 1)});
    }
    return lines;
}

// The lines of FILE; a CommandError when it cannot be read.
inline std::vector<ScriptLine> scriptFileLines(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw CommandError("cannot read the script " + file);
    return readScriptLines(in);
}

// The lines of --script FILE, else of standard input.
inline std::vector<ScriptLine> scriptLines(const Arguments& a) {
    if (const auto script = a.value("script")) return scriptFileLines(*script);
    return readScriptLines(std::cin);
}

// Hands each line to step; a CommandError it throws is told again with the
// line's number ("line 3: usage: seek S").
template <typename Step>
void runScriptLines(const std::vector<ScriptLine>& lines, Step&& step) {
    for (const ScriptLine& line : lines) {
        try {
            step(line);
        } catch (const CommandError& error) {
            throw CommandError("line " + std::to_string(line.number) + ": " + error.what());
        }
    }
}

// Split at spaces and tabs.
inline std::vector<std::string> scriptWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// "10-12,30-31": each range's end follows the first '-' past its start's sign.
inline std::vector<ClipRange> scriptRanges(const std::string& text) {
    std::vector<ClipRange> ranges;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        const auto dash = part.find('-', 1);
        if (dash == std::string::npos) throw CommandError("a range is START-END, not \"" + part + "\"");
        ranges.push_back({scriptFiniteNumber(part.substr(0, dash), "START"), scriptFiniteNumber(part.substr(dash + 1), "END")});
    }
    return ranges;
}

}  // namespace tovrin::dev
