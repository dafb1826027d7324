#pragma once
// Why an export failed, in the user's words, when the failure says: a
// source that is gone (named), a disk with no space left or a folder that
// cannot be written (each naming the output's folder). The service's
// failure message is its prefix, ". " and the sentence; without a known
// cause it stays "… The requested output could not be created."
//
//   if (auto cause = exportFailureCause(error)) message = prefix + ". " + cause->sentence;
//
// Plain values; any thread.

#include <exception>
#include <optional>
#include <string>

namespace tovrin {

struct ExportFailureCause {
    enum class Kind { sourceMissing = 1, noSpace, folderNotWritable };
    Kind kind = Kind::sourceMissing;
    std::string sentence;
    std::string recoverySuggestion;
    // A folder that cannot be written is the destination's failure (TVR-EXP-0001).
    bool isDestination() const { return kind == Kind::folderNotWritable; }
};

std::optional<ExportFailureCause> exportFailureCause(const std::exception_ptr& error);

}  // namespace tovrin
