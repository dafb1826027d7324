#pragma once
// The speech models on this computer and the locale matching over them.
// An entry is a folder "<ll-rr>/" under the root holding the acoustic model
// folder "<ll-rr>/", "<ll-rr>.lm.bin" and "cmudict-<ll-rr>.dict"; "en-us"
// is the locale "en-US". Every call reads the disk afresh.
//
//   SpeechModelCatalogue catalogue(SpeechModelCatalogue::defaultRoot());
//   catalogue.supportedLocale("en_GB");  // nullopt: region must match
//   catalogue.supportedLocale("en");     // "en-US"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct SpeechModel {
    std::string localeIdentifier;  // BCP 47, "en-US"
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;
    std::filesystem::path noiseDictionary;  // inside the acoustic model; may be absent

    // Every file the decoder needs is present and readable.
    bool isInstalled() const;
    friend bool operator==(const SpeechModel&, const SpeechModel&) = default;
};

// A candidate locale in canonical BCP 47 form ("en_us.UTF-8" → "en-US"),
// or nothing for "C", "POSIX", empty or unparsable text. Script subtags are dropped.
std::optional<std::string> canonicalLocaleIdentifier(std::string_view candidate);

class SpeechModelCatalogue {
public:
    explicit SpeechModelCatalogue(std::filesystem::path root);
    static std::filesystem::path defaultRoot();  // /usr/share/pocketsphinx/model

    const std::filesystem::path& root() const { return m_root; }

    // Every entry, sorted by identifier (duplicates kept).
    std::vector<SpeechModel> models() const;
    std::vector<std::string> supportedLocaleIdentifiers() const;
    std::vector<std::string> installedLocaleIdentifiers() const;
    std::optional<SpeechModel> model(std::string_view localeIdentifier) const;

    // The supported locale equivalent to a candidate: "_" is "-", case does
    // not matter, language and region must both match; a language alone takes
    // the first supported locale of that language.
    std::optional<std::string> supportedLocale(std::string_view candidate) const;

private:
    std::filesystem::path m_root;
};

}  // namespace tovrin
