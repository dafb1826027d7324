#pragma once
// A transcript made from plain texts, one 2 s segment each, a segment every
// `every` seconds, indexed into a real transcript store.
#include "Tovrin/transcripts/transcripts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

inline void indexTexts(TranscriptStore& store, const std::string& file, const std::string& folder,
                       const std::vector<std::string>& texts, double every = 10.0) {
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    document.durationSeconds = every * double(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        document.segments.push_back({std::int64_t(i), every * double(i), 2.0, std::nullopt, texts[i]});
    store.indexTranscript(file, folder, document, SystemTime{}, SystemTime{}, document.effectiveCompletion());
}

}  // namespace tovrin::test
