#pragma once
// A generated transcript for the benchmarks: segments of twelve words each,
// 2.5 s apart, at least minSegments of them and at least about targetBytes
// of sidecar JSON; seed varies the words.
//
//   const TranscriptDocument d = bench::generatedTranscript(500, 0, i);

#include "Tovrin/transcripts/transcript_document.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tovrin::bench {

inline TranscriptDocument generatedTranscript(std::size_t minSegments, std::size_t targetBytes, std::int64_t seed = 0) {
    static const char* words[] = {"transcript", "segment", "the", "camera", "archive", "interview", "and", "light", "sound", "of"};
    TranscriptDocument d;
    d.engine = "whisper.cpp";
    d.sourceURL = "/Media/Interviews/generated.mov";
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.processingSeconds = 12.5;
    std::size_t approx = 0;
    double t = 0;
    for (std::int64_t i = 0; std::size_t(i) < minSegments || approx < targetBytes; ++i) {
        std::string text;
        for (int w = 0; w < 12; ++w) {
            if (w) text += ' ';
            text += words[(i * 7 + w * 3 + seed) % 10];
        }
        approx += text.size() + 150;  // keys, numbers and indentation per segment
        d.segments.push_back({i, t, 2.25, 0.875f, std::move(text)});
        t += 2.5;
    }
    d.durationSeconds = t + 1;
    d.fullText = "generated";
    return d;
}

}  // namespace tovrin::bench
