/*
 * Matches locale names in their various spellings to the model folders under a root directory.
 * Folder names and callers' candidates pass through the same parser, so both sides compare as
 * lower-case language plus upper-case region. One directory scan builds the model list, and the
 * other catalogue queries filter that list. A folder with a fitting name counts as supported,
 * while being installed also depends on its files.
 */
#include "Tovrin/transcription/speech_model_catalogue.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <unistd.h>

namespace tovrin {
namespace {

// Empty text fails here, although std::all_of alone would accept it. The cast matters because the
// ctype predicates are undefined for negative char values.
bool allOf(std::string_view text, int (*predicate)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) { return predicate(static_cast<unsigned char>(c)) != 0; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The error_code overload turns a failed lookup into false instead of an exception.
bool isReadableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

struct ParsedLocale {
    std::string language;
    std::optional<std::string> region;
};

// Accepts a language, an optional four-letter script and an optional region, in that order.
// "zh_Hant_TW.UTF-8" loses its codeset, splits into zh, Hant and TW, and yields language "zh" with
// region "TW". "C" and "POSIX" fail on the language length.
std::optional<ParsedLocale> parseLocale(std::string_view candidate) {
    // POSIX names carry a codeset or modifier: "en_US.UTF-8", "de_DE@euro".
    if (const auto cut = candidate.find_first_of(".@"); cut != std::string_view::npos) candidate = candidate.substr(0, cut);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Empty pieces are kept, so "en-" gives "en" and "", and the empty piece is later refused as a
    // region.
    while (true) {
        const auto next = candidate.find_first_of("-_", start);
        parts.push_back(candidate.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        if (next == std::string_view::npos) break;
        start = next + 1;
    }
    if (parts.empty() || parts.size() > 3) return std::nullopt;
    const auto language = parts[0];
    if (language.size() < 2 || language.size() > 3 || !allOf(language, std::isalpha)) return std::nullopt;
    ParsedLocale parsed{lower(language), std::nullopt};
    std::size_t index = 1;
    if (index < parts.size() && parts[index].size() == 4 && allOf(parts[index], std::isalpha)) ++index;  // script
    if (index < parts.size()) {
        const auto region = parts[index];
        const bool alpha = region.size() == 2 && allOf(region, std::isalpha);
        const bool numeric = region.size() == 3 && allOf(region, std::isdigit);
        if (!alpha && !numeric) return std::nullopt;
        parsed.region = upper(region);
        ++index;
    }
    // A part left over rejects the whole name: "en-US-posix" stops at index 2 of 3.
    if (index != parts.size()) return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<std::string> canonicalLocaleIdentifier(std::string_view candidate) {
    const auto parsed = parseLocale(candidate);
    if (!parsed) return std::nullopt;
    return parsed->region ? parsed->language + "-" + *parsed->region : parsed->language;
}

bool SpeechModel::isInstalled() const {
    // The noise dictionary is not among the checks, so a model without one still counts as
    // installed.
    static constexpr const char* kAcousticFiles[] = {"mdef", "feat.params", "means", "variances", "transition_matrices"};
    for (const char* name : kAcousticFiles) {
        if (!isReadableFile(acousticModel / name)) return false;
    }
    return isReadableFile(languageModel) && isReadableFile(dictionary);
}

SpeechModelCatalogue::SpeechModelCatalogue(std::filesystem::path root) : m_root(std::move(root)) {}

std::filesystem::path SpeechModelCatalogue::defaultRoot() {
    return "/usr/share/pocketsphinx/model";
}

std::vector<SpeechModel> SpeechModelCatalogue::models() const {
    std::vector<SpeechModel> found;
    std::error_code error;
    // A missing or unreadable root gives an empty list rather than an exception.
    std::filesystem::directory_iterator it(m_root, error);
    if (error) return found;
    for (const auto& entry : it) {
        std::error_code typeError;
        if (!entry.is_directory(typeError)) continue;
        const std::string name = entry.path().filename().string();
        const auto parsed = parseLocale(name);
        // An entry names both language and region, with a hyphen as on disk.
        if (!parsed || !parsed->region || name.find('-') == std::string::npos) continue;
        SpeechModel model;
        model.localeIdentifier = parsed->language + "-" + *parsed->region;
        // Paths keep the folder's own spelling, since file names can be case-sensitive: "en-us"
        // has identifier "en-US" but the dictionary "cmudict-en-us.dict".
        model.acousticModel = entry.path() / name;
        model.languageModel = entry.path() / (name + ".lm.bin");
        model.dictionary = entry.path() / ("cmudict-" + name + ".dict");
        model.noiseDictionary = model.acousticModel / "noisedict";
        found.push_back(std::move(model));
    }
    // Directory order is unspecified, so sorting decides which region a bare language resolves to.
    // Duplicates stay in scan order.
    std::stable_sort(found.begin(), found.end(), [](const SpeechModel& a, const SpeechModel& b) {
        return a.localeIdentifier < b.localeIdentifier;
    });
    return found;
}

std::vector<std::string> SpeechModelCatalogue::supportedLocaleIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& m : models()) ids.push_back(m.localeIdentifier);
    return ids;
}

std::vector<std::string> SpeechModelCatalogue::installedLocaleIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& m : models()) {
        if (m.isInstalled()) ids.push_back(m.localeIdentifier);
    }
    return ids;
}

// Needs a region to find anything: "en" stays "en", which equals no entry's identifier. When no
// duplicate is complete, the first incomplete one is returned, so callers should still check
// isInstalled().
std::optional<SpeechModel> SpeechModelCatalogue::model(std::string_view localeIdentifier) const {
    const auto wanted = canonicalLocaleIdentifier(localeIdentifier);
    if (!wanted) return std::nullopt;
    std::optional<SpeechModel> fallback;
    for (auto& m : models()) {
        if (m.localeIdentifier != *wanted) continue;
        // Of duplicate entries (e.g. "en-us" and "en-US"), prefer one that is complete.
        if (m.isInstalled()) return m;
        if (!fallback) fallback = m;
    }
    return fallback;
}

std::optional<std::string> SpeechModelCatalogue::supportedLocale(std::string_view candidate) const {
    const auto parsed = parseLocale(candidate);
    if (!parsed) return std::nullopt;
    for (const auto& id : supportedLocaleIdentifiers()) {
        const auto entry = parseLocale(id);
        if (!entry || entry->language != parsed->language) continue;
        // With both "en-GB" and "en-US" present, "en" returns "en-GB", the first in sorted order,
        // even if its files are incomplete.
        if (!parsed->region || parsed->region == entry->region) return id;
    }
    return std::nullopt;
}

}  // namespace tovrin
