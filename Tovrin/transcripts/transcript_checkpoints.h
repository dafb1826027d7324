#pragma once
// Reading back the checkpoints a transcription run keeps beside the media. A
// run appends each finished window to a journal instead of rewriting the
// sidecar, so the sidecar of a partial transcript is its base and the journal
// holds the windows after it: TranscriptSidecar::load applies them, and every
// reader of a partial transcript sees its last finished window.
//
//   auto replayed = TranscriptCheckpoints::replay(base, TranscriptCheckpoints::journalPath(media, Target::sidecar));
//   replayed.document;            // the base with the journal's windows applied
//   replayed.validJournalBytes;   // where the next line goes
//
// A journal line is one compact JSON object: the window it continues from and
// ends at ("from", "through"), how many segments and characters of full text
// of the previous checkpoint it keeps ("keep", "textKeep"), the rest
// ("window" without its full text, "textTail"). A torn line, or one that does
// not continue the document from the same media revision, ends the journal
// there. Stateless; any thread.

#include "Tovrin/transcripts/transcript_document.h"

#include <cstdint>
#include <filesystem>

namespace tovrin {

struct TranscriptCheckpointReplay {
    TranscriptDocument document;
    std::int64_t validJournalBytes = 0;  // where the last whole line applied or passed over ends
    int windows = 0;                     // lines applied
};

class TranscriptCheckpoints {
public:
    enum class Target {
        sidecar = 1,  // the sidecar itself; the index follows every window
        replacement,  // a complete sidecar stays in place until publication
    };

    // ".<name>.transcript.journal", ".<name>.transcript.replacement.json" and
    // ".<name>.transcript.replacement.journal" beside the media.
    static std::filesystem::path journalPath(const std::filesystem::path& media, Target target);
    static std::filesystem::path replacementPath(const std::filesystem::path& media);

    // The base with the journal's windows that continue it applied in order;
    // a base that is not partial takes none. Leading lines that end where the
    // base does or before are passed over, so replaying a document that was
    // read with its journal gives it unchanged, with the same journal end. The journal is read with the
    // sidecar's own checks (no link, a regular file, bounded).
    static TranscriptCheckpointReplay replay(TranscriptDocument base, const std::filesystem::path& journal);
    // A partial sidecar's document with its journal applied.
    static TranscriptDocument applied(TranscriptDocument sidecar, const std::filesystem::path& media);
};

}  // namespace tovrin
