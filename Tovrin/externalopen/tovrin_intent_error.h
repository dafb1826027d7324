#pragma once
// The error the outside actions ("Transcribe Once", "Get Transcript", "Open
// in Tovrin", here command-line verbs) hand back to their caller when a
// request cannot be carried out, with the text the caller shows.
//
//   try { state.planTranscribeOnce(urls, false); }
//   catch (const TovrinIntentError& error) { reply(error.what()); }   // nothingToTranscribe
//   TovrinIntentError::noTranscript("clip.mov").what();  // "clip.mov has no transcript yet. Transcribe it first."

#include <stdexcept>
#include <string>

namespace tovrin {

class TovrinIntentError : public std::runtime_error {
public:
    enum class Case { nothingToTranscribe = 1, noTranscript, fileUnavailable };

    // nothingToTranscribe or fileUnavailable; noTranscript takes its file's name below.
    explicit TovrinIntentError(Case kind) : TovrinIntentError(kind, {}) {}
    // The file name with its extension.
    static TovrinIntentError noTranscript(std::string fileName) { return TovrinIntentError(Case::noTranscript, std::move(fileName)); }

    Case kind() const { return m_kind; }
    // The file's name for noTranscript, else empty.
    const std::string& fileName() const { return m_fileName; }

    // The text a caller shows for the case (the name goes first for noTranscript).
    static std::string message(Case kind, const std::string& fileName = {}) {
        switch (kind) {
        case Case::nothingToTranscribe:
            return "None of the files can be transcribed. Choose audio or video files, or allow replacing existing "
                   "transcripts.";
        case Case::noTranscript: return fileName + " has no transcript yet. Transcribe it first.";
        case Case::fileUnavailable: return "The file is not available on this computer.";
        }
        return "The request could not be carried out.";
    }
    // "nothingToTranscribe", "noTranscript", "fileUnavailable".
    static const char* rawValue(Case kind) {
        switch (kind) {
        case Case::nothingToTranscribe: return "nothingToTranscribe";
        case Case::noTranscript: return "noTranscript";
        case Case::fileUnavailable: return "fileUnavailable";
        }
        return "unknown";
    }

    // Equal cases, and for noTranscript equal names.
    friend bool operator==(const TovrinIntentError& a, const TovrinIntentError& b) {
        return a.m_kind == b.m_kind && (a.m_kind != Case::noTranscript || a.m_fileName == b.m_fileName);
    }

private:
    TovrinIntentError(Case kind, std::string fileName)
        : std::runtime_error(message(kind, fileName)), m_kind(kind),
          m_fileName(kind == Case::noTranscript ? std::move(fileName) : std::string()) {}

    Case m_kind;
    std::string m_fileName;
};

}  // namespace tovrin
