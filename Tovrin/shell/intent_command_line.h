#pragma once
// The outside actions as verbs of the executable, read before anything of
// the application is built:
//
//   tovrin --list-actions                                          the catalogue as JSON
//   tovrin --action transcribe-once [--replace-existing] FILE…     queued in the running Tovrin
//   tovrin --action get-transcript [--format plainText|srt|webVTT|json] [--json] FILE
//   tovrin --action open PATH                                      opened in the library window
//
// "--action" comes first. A "file:" URI is read as a path, any other
// "scheme://" argument is a file without a file URL (no path), anything else
// a path relative to the caller's working folder, sent absolute and
// standardised. "--" ends the options. A wrong word, a missing or extra
// argument or an unknown format is a usage error (exit 2).
//
//   auto line = IntentCommandLine::parse(arguments, std::filesystem::current_path());
//   if (line && line->action == IntentCommandLine::Action::getTranscript) ...
//
// The results and failures as one JSON object each (the shapes below).
// Pure apart from resolving links; any thread.

#include "Tovrin/externalopen/intent_actions.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

class IntentUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IntentCommandLine {
    enum class Action { listActions = 1, transcribeOnce, getTranscript, open };
    Action action = Action::listActions;
    std::vector<IntentFile> files;  // in order; one for get-transcript and open
    bool replaceExisting = false;
    TranscriptIntentFormat format = TranscriptIntentFormat::plainText;
    bool jsonOutput = false;  // get-transcript's --json

    // Nothing when the arguments ask for no action; throws IntentUsageError
    // for a malformed one.
    static std::optional<IntentCommandLine> parse(const std::vector<std::string>& arguments,
                                                  const std::filesystem::path& workingDirectory);
};

// "transcribe-once", "get-transcript", "open", "list-actions".
const char* intentVerbName(IntentCommandLine::Action action);

// {"action":"transcribe-once","ok":true,"value":N,"dialog":"…"}
Json transcribeOnceIntentJson(const TranscribeOnceIntentResult& result);
// {"action":"open","ok":true}
Json openIntentJson();
// {"ok":true,"text":"…"}
Json transcriptTextIntentJson(const std::string& text);
// {"ok":false,"error":"noTranscript|nothingToTranscribe|fileUnavailable","message":"…"}; any other
// error (an export's, a failed start) is "error":"failed" with its description.
Json intentFailureJson(const std::exception_ptr& error);

}  // namespace tovrin
