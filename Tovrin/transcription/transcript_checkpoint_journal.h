#pragma once
// The checkpoints of one transcription run, written so that their bytes grow
// with the transcript rather than with its square: each finished window is
// appended to a journal beside the media, and the base document (the sidecar,
// or the replacement file while a complete sidecar is being replaced) is
// rewritten only when the journal has grown past it. Reading back applies the
// journal's windows to the base, so a run killed at any moment resumes from
// its last finished window.
//
//   TranscriptCheckpointJournal run(media, TranscriptCheckpointJournal::Target::sidecar, resumed);
//   const auto saved = run.save(partial);        // journal line, or a new base
//   auto partial = TranscriptCheckpointJournal::replay(base, TranscriptCheckpointJournal::journalPath(media, target));
//
// The journal's lines and how they are read back: TranscriptCheckpoints. A
// torn line ends the journal there. One run per media file at a time
// (the work queue's claim); not thread-safe.

#include "Tovrin/transcripts/transcripts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

class TranscriptCheckpointJournal {
public:
    using Target = TranscriptCheckpoints::Target;
    using Replayed = TranscriptCheckpointReplay;

    static std::filesystem::path journalPath(const std::filesystem::path& media, Target target) {
        return TranscriptCheckpoints::journalPath(media, target);
    }
    static std::filesystem::path replacementPath(const std::filesystem::path& media) {
        return TranscriptCheckpoints::replacementPath(media);
    }
    static Replayed replay(TranscriptDocument base, const std::filesystem::path& journal) {
        return TranscriptCheckpoints::replay(std::move(base), journal);
    }
    // The replacement file with its journal, when it is there and decodes.
    static std::optional<Replayed> readReplacement(const std::filesystem::path& media);
    // Removes the journals and the replacement file (after publication).
    static void removeAll(const std::filesystem::path& media) noexcept;

    struct Saved {
        bool baseRewritten = false;
        // Segments of the previous checkpoint this one kept; nothing when the
        // index must be written whole (the run's first checkpoint).
        std::optional<std::size_t> keptSegments;
        // The rule the checkpoint breaks, checked as the sidecar is; nothing was written.
        std::optional<TranscriptSidecarError> invalid;
    };
    // Points of a save, for tests that kill the process between them.
    using Step = std::function<void(std::string_view step)>;

    // resumed: what the run continues (as replay gave it), if anything; a run
    // that continues nothing writes a new base at its first checkpoint.
    TranscriptCheckpointJournal(std::filesystem::path media, Target target, std::optional<Replayed> resumed = std::nullopt,
                                Step step = {});

    Target target() const { return m_target; }
    // Saves head (a document's fields without its segments and full text,
    // withoutContent()) with the segments and full text of content. Only what
    // differs from the last checkpoint is copied, checked and coded, so a
    // checkpoint costs its window rather than the whole transcript. Throws
    // std::system_error for the journal and the replacement file, and
    // whatever writeBase throws; the previous checkpoint stays readable and
    // stays the one the next save continues.
    Saved save(TranscriptDocument head, const TranscriptDocument& content);
    Saved save(const TranscriptDocument& document) { return save(document.withoutContent(), document); }
    // The last saved checkpoint; only after a save or a resumed start.
    const TranscriptDocument& last() const { return *m_last; }

    // Writes the base document (the sidecar through its own checks, or the
    // replacement file); set by the capability.
    std::function<void(const TranscriptDocument&)> writeBase;

private:
    void rewriteBase(const TranscriptDocument& document);
    // False when the line would outgrow the base, which is rewritten instead.
    bool append(TranscriptDocument& document, std::size_t keep, std::size_t textKeep);
    // The checkpoint after the last one: head, the last one's kept segments
    // and text (moved out of it), then content's window.
    Saved saveNext(TranscriptDocument head, const TranscriptDocument& content);

    std::filesystem::path m_media;
    Target m_target;
    Step m_step;
    std::optional<TranscriptDocument> m_last;  // the last saved checkpoint
    bool m_indexed = false;                    // the index was written whole by this run
    std::int64_t m_baseBytes = 0;
    std::int64_t m_journalBytes = 0;
};

}  // namespace tovrin
