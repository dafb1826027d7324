#pragma once
// The error the outside actions (the command-line and desktop verbs that
// stand in for Shortcuts actions) hand back to their caller when a request
// cannot be carried out.
//
//   try { state.planTranscribeOnce(urls, false); }
//   catch (const TovrinIntentError& error) { reply(error.what()); }   // nothingToTranscribe

#include <stdexcept>

namespace tovrin {

class TovrinIntentError : public std::runtime_error {
public:
    enum class Case { nothingToTranscribe = 1, noTranscript, fileUnavailable };

    explicit TovrinIntentError(Case kind) : std::runtime_error(message(kind)), m_kind(kind) {}
    Case kind() const { return m_kind; }

    // The text a caller shows for the case.
    static const char* message(Case kind) {
        switch (kind) {
        case Case::nothingToTranscribe: return "No selected video or audio files are available to transcribe.";
        case Case::noTranscript: return "The file has no transcript.";
        case Case::fileUnavailable: return "The file is not available.";
        }
        return "The request could not be carried out.";
    }

private:
    Case m_kind;
};

}  // namespace tovrin
