// Transcript sidecars as they arrive from other machines: the strict JSON
// reader and the document checks, the caption exports of every document that
// decodes, and the round trip: decode, encode, decode gives the same document.
// Input: the sidecar's bytes.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/transcripts/transcript_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace tovrin;

namespace {

std::vector<std::string> blocks(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\n\n", start)) != std::string::npos; start = at + 2)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

std::string secondLine(const std::string& block) {
    const std::size_t first = block.find('\n');
    if (first == std::string::npos) return {};
    return block.substr(first + 1, block.find('\n', first + 1) - first - 1);
}

// Every cue of the captions is a block of its own, numbered, with a timing
// line; nothing from the document's text can start a block or a cue.
void checkCaptions(const TranscriptDocument& document) {
    const bool partial = document.effectiveCompletion().state == TranscriptCompletion::State::partial;
    static const std::regex subRipTiming(R"(\d{2,}:\d{2}:\d{2},\d{3} --> \d{2,}:\d{2}:\d{2},\d{3})");
    static const std::regex webVTTTiming(R"(\d{2,}:\d{2}:\d{2}\.\d{3} --> \d{2,}:\d{2}:\d{2}\.\d{3})");

    const std::string srt = exportData(document, TranscriptExportFormat::srt);
    TOVRIN_FUZZ_CHECK(!srt.empty() && srt.back() == '\n');
    const auto subRip = blocks(srt.substr(0, srt.size() - 1));
    TOVRIN_FUZZ_CHECK(subRip.size() == std::max<std::size_t>(1, document.segments.size() + (partial ? 1 : 0)));
    if (!document.segments.empty() || partial)
        for (std::size_t i = 0; i < subRip.size(); ++i) {
            TOVRIN_FUZZ_CHECK(subRip[i].rfind(std::to_string(i + 1) + "\n", 0) == 0);
            TOVRIN_FUZZ_CHECK(std::regex_match(secondLine(subRip[i]), subRipTiming));
        }

    const std::string vtt = exportData(document, TranscriptExportFormat::webVTT);
    TOVRIN_FUZZ_CHECK(vtt.rfind("WEBVTT", 0) == 0 && vtt.back() == '\n');
    const auto webVTT = blocks(vtt.substr(0, vtt.size() - 1));
    TOVRIN_FUZZ_CHECK(webVTT.front() == "WEBVTT");
    std::size_t cues = 0;
    for (const auto& segment : document.segments) cues += webVTTCueText(segment.text).empty() ? 0 : 1;
    TOVRIN_FUZZ_CHECK(webVTT.size() == 1 + (partial ? 1 : 0) + cues);
    for (std::size_t i = 1; i < webVTT.size(); ++i) {
        if (partial && i == 1) {
            TOVRIN_FUZZ_CHECK(webVTT[i].rfind("NOTE ", 0) == 0 && webVTT[i].find("-->") == std::string::npos);
            continue;
        }
        TOVRIN_FUZZ_CHECK(std::regex_match(secondLine(webVTT[i]), webVTTTiming));
        TOVRIN_FUZZ_CHECK(webVTT[i].find("-->", webVTT[i].find('\n', webVTT[i].find('\n') + 1)) == std::string::npos);
    }
}

std::optional<TranscriptDocument> decoded(std::string_view bytes) {
    try {
        return TranscriptDocument::decode(bytes);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto checked = TranscriptSidecar::decodeAndValidate(bytes);
    const std::optional<TranscriptDocument> document = decoded(bytes);
    TOVRIN_FUZZ_CHECK(!checked.ok() || (document && *document == checked.value() && !document->validate()));
    if (!document) return 0;

    checkCaptions(*document);
    std::string encoded;
    try {
        encoded = encodeTranscriptJson(*document);
    } catch (const TranscriptEncodingError&) {
        return 0;  // a number that is not finite has no JSON form
    }
    TOVRIN_FUZZ_CHECK(exportData(*document, TranscriptExportFormat::json) == encoded);

    // Dates keep whole seconds, so the first read may lose fractions; from
    // then on nothing changes.
    const std::optional<TranscriptDocument> again = decoded(encoded);
    TOVRIN_FUZZ_CHECK(again.has_value());
    TOVRIN_FUZZ_CHECK(encodeTranscriptJson(*again) == encoded);
    TOVRIN_FUZZ_CHECK(decoded(encodeTranscriptJson(*again)) == again);
    TOVRIN_FUZZ_CHECK(again->validate() == document->validate());
    TOVRIN_FUZZ_CHECK(TranscriptSidecar::decodeAndValidate(encoded).ok() == checked.ok());
    return 0;
}
