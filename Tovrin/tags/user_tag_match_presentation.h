#pragma once
// How a Moment found through tags is shown, and which part of the file a tag
// covers. The least forms that search results read; the tag subsystem owns
// the rest.

#include "Tovrin/tags/user_tag_transcript_decoration.h"

#include <string>
#include <vector>

namespace tovrin {

struct UserTagMatchPresentation {
    std::string snippet;
    std::vector<std::string> tags;
    bool hasTranscript = false;
    std::vector<UserTagTranscriptDecoration> transcriptRows;
    friend bool operator==(const UserTagMatchPresentation&, const UserTagMatchPresentation&) = default;
};

// A time range of the file (in seconds) or the whole file.
struct UserTagExtent {
    enum class Kind { range = 1, wholeFile };
    Kind kind = Kind::wholeFile;
    double startSeconds = 0;  // kind range
    double endSeconds = 0;

    static UserTagExtent wholeFile() { return {}; }
    static UserTagExtent range(double startSeconds, double endSeconds) {
        return {Kind::range, startSeconds, endSeconds};
    }
    bool isWholeFile() const { return kind == Kind::wholeFile; }
    friend bool operator==(const UserTagExtent&, const UserTagExtent&) = default;
};

}  // namespace tovrin
