/*
 * Rebuilds the newest state of a partial transcript by folding journal lines, in file order, into
 * the base document. The loop in replay first passes over lines the base already covers, then
 * hands the others to apply, which builds the next document aside and swaps it in only once it
 * validates. A refused line therefore leaves the document as it was and ends the loop. Nothing
 * here writes to disk.
 */
#include "Tovrin/transcripts/transcript_checkpoints.h"

#include "Tovrin/transcripts/detail/sidecar_reading.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <string_view>

namespace tovrin {

namespace {

// Cuts kSuffix off the sidecar's file name by length alone, so the name must end in it. A sidecar
// named "clip" plus kSuffix and the suffix ".transcript.journal" give ".clip.transcript.journal"
// in the sidecar's folder.
std::filesystem::path besideMedia(const std::filesystem::path& media, std::string_view suffix) {
    const auto sidecar = TranscriptSidecar::url(media);
    const std::string name = sidecar.filename().string();
    const std::string stem = name.substr(0, name.size() - std::string_view(TranscriptSidecar::kSuffix).size());
    return sidecar.parent_path() / ("." + stem + std::string(suffix));
}

// Applies one journal line to document; false when it does not continue it.
bool apply(TranscriptDocument& document, std::string_view line) {
    try {
        const Json record = json::parse(line);
        const TranscriptCompletion before = document.effectiveCompletion();
        // Compared exactly, with no tolerance: a line written from 30.0 continues only a document
        // finalized through 30.0.
        if (record.at("from").get<double>() != before.finalizedThroughSeconds) return false;
        const auto keep = record.at("keep").get<std::size_t>();
        const auto textKeep = record.at("textKeep").get<std::size_t>();
        // Must come before the joins below: an iterator past the last segment is undefined, and
        // substr throws past the end. textKeep counts bytes of the string.
        if (keep > document.segments.size() || textKeep > document.fullText.size()) return false;
        TranscriptDocument next = TranscriptDocument::fromJson(record.at("window"));
        const TranscriptCompletion after = next.effectiveCompletion();
        if (after.state != TranscriptCompletion::State::partial) return false;
        // A line a run of another revision left (its journal reset was lost) is no continuation of this one.
        if (after.revisionID != before.revisionID || after.sourceRevision != before.sourceRevision) return false;
        // With 10 segments, a keep of 8 and 3 in the window, the result has 11: the last two old
        // ones are replaced.
        std::vector<TranscriptSegment> segments(document.segments.begin(),
                                                document.segments.begin() + static_cast<std::ptrdiff_t>(keep));
        segments.insert(segments.end(), next.segments.begin(), next.segments.end());
        next.segments = std::move(segments);
        next.fullText = document.fullText.substr(0, textKeep) + record.at("textTail").get<std::string>();
        // Checks the joined document rather than the window alone, so the seam between kept and
        // new segments is covered too.
        if (next.validate()) return false;
        document = std::move(next);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A line that cannot be read counts as not covered; replay then gives it to apply, which refuses
// it and ends the journal.
bool endsAtOrBefore(std::string_view line, const TranscriptDocument& document) {
    try {
        const Json record = json::parse(line);
        return record.at("through").get<double>() <= document.effectiveCompletion().finalizedThroughSeconds;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::filesystem::path TranscriptCheckpoints::journalPath(const std::filesystem::path& media, Target target) {
    return besideMedia(media, target == Target::sidecar ? ".transcript.journal" : ".transcript.replacement.journal");
}

std::filesystem::path TranscriptCheckpoints::replacementPath(const std::filesystem::path& media) {
    return besideMedia(media, ".transcript.replacement.json");
}

TranscriptCheckpointReplay TranscriptCheckpoints::replay(TranscriptDocument base, const std::filesystem::path& journal) {
    TranscriptCheckpointReplay result{std::move(base), 0, 0};
    if (result.document.effectiveCompletion().state != TranscriptCompletion::State::partial) return result;
    auto read = detail::readSidecarFile(journal, {});
    if (!read) return result;
    const std::string& bytes = read.value();
    std::size_t at = 0;
    for (;;) {
        const auto end = bytes.find('\n', at);
        if (end == std::string::npos) break;  // torn: the run died while appending
        const auto line = std::string_view(bytes).substr(at, end - at);
        // Lines the document already holds (it was read with them, or is a newer base) are passed over.
        if (result.windows == 0 && endsAtOrBefore(line, result.document)) {
        } else if (apply(result.document, line)) {
            // From here on no line is passed over: each later one must apply or it ends the
            // replay.
            ++result.windows;
        } else {
            break;
        }
        // Steps past the newline: a first line of 10 bytes gives 11. A refused line breaks out
        // earlier and is not counted.
        at = end + 1;
        result.validJournalBytes = static_cast<std::int64_t>(at);
    }
    return result;
}

TranscriptDocument TranscriptCheckpoints::applied(TranscriptDocument sidecar, const std::filesystem::path& media) {
    return replay(std::move(sidecar), journalPath(media, Target::sidecar)).document;
}

}  // namespace tovrin
