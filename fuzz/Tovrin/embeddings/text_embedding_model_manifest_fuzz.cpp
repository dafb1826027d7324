// The manifest of a text-embedding model folder the user installs: any bytes
// as "model.json" are read or refused with a sentence; a manifest it accepts
// keeps every field in range, and written back out it reads as the same one.
// Input: the manifest's bytes.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "Tovrin/torchscript/model_folder.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <algorithm>
#include <fstream>
#include <string>

using namespace tovrin;

namespace {

// Truncation matters because each run writes model.json twice: the second text may be shorter than
// the first, and leftover bytes would end up in the manifest that is read again.
void write(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    TOVRIN_FUZZ_CHECK(out.good());
}

// Narrows isSha256Hex by ruling out the digits A to F, so a digest with "ab" in it can pass where
// the same one with "AB" fails.
bool isLowerHex(const std::string& text) {
    return isSha256Hex(text) && std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

// The script and the tokenizer's kind are written as constants, not taken from the manifest, so
// same() has nothing to compare for them. The keys must stay those the reader looks up, or the
// second read fails.
Json manifestJson(const TextEmbeddingModelManifest& manifest) {
    return {{"identifier", manifest.identifier},
            {"revision", manifest.revision},
            {"dimension", manifest.dimension},
            {"maximumSequenceLength", manifest.maximumSequenceLength},
            {"script", "latin"},
            {"tokenizer",
             {{"kind", "wordpiece"},
              {"lowercase", manifest.tokenizer.lowercase},
              {"stripAccents", manifest.tokenizer.stripAccents},
              {"unknownToken", manifest.tokenizer.unknownToken},
              {"classToken", manifest.tokenizer.classToken},
              {"separatorToken", manifest.tokenizer.separatorToken}}},
            {"modelSHA256", manifest.modelSHA256}};
}

// Compares field by field: a new manifest field has to be added both here and in manifestJson, or
// its loss on the way through JSON goes unnoticed.
bool same(const TextEmbeddingModelManifest& a, const TextEmbeddingModelManifest& b) {
    return a.identifier == b.identifier && a.revision == b.revision && a.dimension == b.dimension &&
           a.maximumSequenceLength == b.maximumSequenceLength && a.tokenizer.lowercase == b.tokenizer.lowercase &&
           a.tokenizer.stripAccents == b.tokenizer.stripAccents && a.tokenizer.unknownToken == b.tokenizer.unknownToken &&
           a.tokenizer.classToken == b.tokenizer.classToken && a.tokenizer.separatorToken == b.tokenizer.separatorToken &&
           a.modelSHA256 == b.modelSHA256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::filesystem::path folder = fuzz::temporaryFolder();
    write(folder / "model.json", input.rest());
    const auto read = readTextEmbeddingModelManifest(folder);
    if (const auto* refusal = std::get_if<std::string>(&read)) {
        TOVRIN_FUZZ_CHECK(!refusal->empty() && refusal->back() == '.');
        return 0;
    }
    // A reference into read, which stays alive beside again so that the two manifests can be
    // compared at the end.
    const auto& manifest = std::get<TextEmbeddingModelManifest>(read);
    TOVRIN_FUZZ_CHECK(!manifest.identifier.empty() && manifest.identifier.find('|') == std::string::npos);
    // The class and separator tokens take two places of a sequence, so 3 is the least length that
    // leaves room for one token of text.
    TOVRIN_FUZZ_CHECK(manifest.revision >= 0 && manifest.dimension >= 1 && manifest.maximumSequenceLength >= 3);
    TOVRIN_FUZZ_CHECK(!manifest.tokenizer.unknownToken.empty() && !manifest.tokenizer.classToken.empty() &&
                      !manifest.tokenizer.separatorToken.empty());
    TOVRIN_FUZZ_CHECK(isLowerHex(manifest.modelSHA256));

    // Strings that are not UTF-8 cannot be written back as JSON; the rest must read again unchanged.
    std::string text;
    try {
        text = manifestJson(manifest).dump();
    } catch (const Json::type_error&) {
        return 0;
    }
    write(folder / "model.json", text);
    const auto again = readTextEmbeddingModelManifest(folder);
    const auto* reread = std::get_if<TextEmbeddingModelManifest>(&again);
    // A refusal leaves reread null, and the check fails on that before same() would dereference
    // it.
    TOVRIN_FUZZ_CHECK(reread && same(*reread, manifest));
    return 0;
}
