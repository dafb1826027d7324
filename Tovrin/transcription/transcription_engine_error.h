#pragma once
// The speech engine's own failures, each with the text the user sees.
//
//   throw TranscriptionEngineError::localeUnsupported("de-DE");
//   catch (const TranscriptionEngineError& e) { e.kind(); e.what(); }

#include <optional>
#include <stdexcept>
#include <string>

namespace tovrin {

class TranscriptionEngineError : public std::runtime_error {
public:
    enum class Kind { localeUnsupported = 1, speechAssetsUnavailable, audioExtractionUnavailable, noAudioTrack };

    static TranscriptionEngineError localeUnsupported(const std::string& localeIdentifier);
    static TranscriptionEngineError speechAssetsUnavailable(const std::string& localeIdentifier);
    static TranscriptionEngineError audioExtractionUnavailable();
    static TranscriptionEngineError noAudioTrack();

    Kind kind() const { return m_kind; }
    // The BCP 47 identifier of the two locale cases.
    const std::optional<std::string>& localeIdentifier() const { return m_localeIdentifier; }
    std::string description() const { return what(); }

    friend bool operator==(const TranscriptionEngineError& a, const TranscriptionEngineError& b) {
        return a.m_kind == b.m_kind && a.m_localeIdentifier == b.m_localeIdentifier;
    }

private:
    TranscriptionEngineError(Kind kind, std::optional<std::string> localeIdentifier, const std::string& description)
        : std::runtime_error(description), m_kind(kind), m_localeIdentifier(std::move(localeIdentifier)) {}

    Kind m_kind;
    std::optional<std::string> m_localeIdentifier;
};

}  // namespace tovrin
