#pragma once
// --lemmas FILE, shared by the tag-name matching commands: a JSON object of
// words and their dictionary forms ({"mice": "mouse"}) standing in for a
// lemmatiser. Without it the names vary by the plural rules alone.
#include "command_registry.h"

#include "Tovrin/tags/tag_suggestions.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::dev {

inline std::unique_ptr<TagNameLemmaTable> tagLemmasOption(const Arguments& a) {
    const auto file = a.value("lemmas");
    if (!file) return nullptr;
    const Json table = readJsonFile(*file);
    if (!table.is_object()) throw CommandError(*file + ": expected an object of words and their lemmas");
    std::vector<std::pair<std::string, std::string>> lemmas;
    for (const auto& [word, lemma] : table.items()) {
        if (!lemma.is_string()) throw CommandError(*file + ": the lemma of \"" + word + "\" must be a text");
        lemmas.emplace_back(word, lemma.get<std::string>());
    }
    return std::make_unique<TagNameLemmaTable>(lemmas);
}

}  // namespace tovrin::dev
