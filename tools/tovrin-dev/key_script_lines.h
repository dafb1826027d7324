#pragma once
// The key scripts of the viewers' key maps (image keys, video keys): their
// lines with words, "#" comments and blank lines skipped, and the modifier
// words after a key.
//
//   forEachKeyScriptLine(in, path, [&](const KeyScriptLine& line) {
//       ... line.words[0] ...              // a bad line: throw CommandError("...: " + line.where)
//       addModifierWords(press, line, "video keys");
//   });

#include "command_registry.h"

#include "Tovrin/viewerchrome/viewer_key_rows.h"

#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin::dev {

struct KeyScriptLine {
    int number = 0;
    std::string text;                // as read
    std::vector<std::string> words;  // at least one
    std::string where;               // "PATH:NUMBER: TEXT", for errors
};

template <typename Visit>
void forEachKeyScriptLine(std::istream& in, const std::string& path, const Visit& visit) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty() || w[0].starts_with('#')) continue;
        const std::string where = path + ":" + std::to_string(number) + ": " + line;
        visit(KeyScriptLine{number, line, std::move(w), where});
    }
}

// The words after the key: ctrl, alt, meta and shift; another word is an
// error of `command` ("video keys: not a modifier: ...").
inline void addModifierWords(ViewerKeyPress& press, const KeyScriptLine& line, const std::string& command) {
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        if (word == "ctrl") press.modifiers.ctrl = true;
        else if (word == "alt") press.modifiers.alt = true;
        else if (word == "meta") press.modifiers.meta = true;
        else if (word == "shift") press.modifiers.shift = true;
        else throw CommandError(command + ": not a modifier: " + line.where);
    }
}

}  // namespace tovrin::dev
