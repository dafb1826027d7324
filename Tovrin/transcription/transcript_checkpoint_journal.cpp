#include "Tovrin/transcription/transcript_checkpoint_journal.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tovrin {

namespace {

std::filesystem::path besideMedia(const std::filesystem::path& media, std::string_view suffix) {
    const auto sidecar = TranscriptSidecar::url(media);
    const std::string name = sidecar.filename().string();
    const std::string stem = name.substr(0, name.size() - std::string_view(TranscriptSidecar::kSuffix).size());
    return sidecar.parent_path() / ("." + stem + std::string(suffix));
}

double through(const TranscriptDocument& document) { return document.effectiveCompletion().finalizedThroughSeconds; }

std::int64_t sizeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

[[noreturn]] void fail(const std::filesystem::path& path) { throw std::system_error(errno, std::generic_category(), path.string()); }

// Applies one journal line to document; false when it does not continue it.
bool apply(TranscriptDocument& document, std::string_view line) {
    try {
        const Json record = json::parse(line);
        if (record.at("from").get<double>() != through(document)) return false;
        const auto keep = record.at("keep").get<std::size_t>();
        const auto textKeep = record.at("textKeep").get<std::size_t>();
        if (keep > document.segments.size() || textKeep > document.fullText.size()) return false;
        TranscriptDocument next = TranscriptDocument::fromJson(record.at("window"));
        std::vector<TranscriptSegment> segments(document.segments.begin(), document.segments.begin() + keep);
        segments.insert(segments.end(), next.segments.begin(), next.segments.end());
        next.segments = std::move(segments);
        next.fullText = document.fullText.substr(0, textKeep) + record.at("textTail").get<std::string>();
        if (next.validate() || next.effectiveCompletion().state != TranscriptCompletion::State::partial) return false;
        document = std::move(next);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::filesystem::path TranscriptCheckpointJournal::journalPath(const std::filesystem::path& media, Target target) {
    return besideMedia(media, target == Target::sidecar ? ".transcript.journal" : ".transcript.replacement.journal");
}

std::filesystem::path TranscriptCheckpointJournal::replacementPath(const std::filesystem::path& media) {
    return besideMedia(media, ".transcript.replacement.json");
}

TranscriptCheckpointJournal::Replayed TranscriptCheckpointJournal::replay(TranscriptDocument base,
                                                                          const std::filesystem::path& journal) {
    Replayed result{std::move(base), 0, 0};
    if (result.document.effectiveCompletion().state != TranscriptCompletion::State::partial) return result;
    std::string bytes;
    if (readFile(journal, bytes)) return result;
    std::size_t at = 0;
    for (;;) {
        const auto end = bytes.find('\n', at);
        if (end == std::string::npos) break;  // torn: the run died while appending
        if (!apply(result.document, std::string_view(bytes).substr(at, end - at))) break;
        at = end + 1;
        result.validJournalBytes = static_cast<std::int64_t>(at);
        ++result.windows;
    }
    return result;
}

std::optional<TranscriptCheckpointJournal::Replayed> TranscriptCheckpointJournal::readReplacement(
    const std::filesystem::path& media) {
    auto loaded = TranscriptSidecar::loadFile(replacementPath(media));
    if (!loaded) return std::nullopt;
    return replay(std::move(loaded).value(), journalPath(media, Target::replacement));
}

void TranscriptCheckpointJournal::removeAll(const std::filesystem::path& media) noexcept {
    std::error_code ignored;
    std::filesystem::remove(journalPath(media, Target::sidecar), ignored);
    std::filesystem::remove(journalPath(media, Target::replacement), ignored);
    std::filesystem::remove(replacementPath(media), ignored);
}

TranscriptCheckpointJournal::TranscriptCheckpointJournal(std::filesystem::path media, Target target,
                                                         std::optional<Replayed> resumed, Step step)
    : m_media(std::move(media)), m_target(target), m_step(std::move(step)) {
    if (!resumed) return;
    m_last = std::move(resumed->document);
    m_baseBytes = sizeOf(target == Target::sidecar ? TranscriptSidecar::url(m_media) : replacementPath(m_media));
    m_journalBytes = resumed->validJournalBytes;
}

TranscriptCheckpointJournal::Saved TranscriptCheckpointJournal::save(const TranscriptDocument& document) {
    Saved saved;
    if (!m_last) {
        rewriteBase(document);
        saved.baseRewritten = true;
    } else {
        const auto& last = *m_last;
        const auto keep = static_cast<std::size_t>(
            std::mismatch(last.segments.begin(), last.segments.end(), document.segments.begin(), document.segments.end())
                .first -
            last.segments.begin());
        const auto textKeep = static_cast<std::size_t>(
            std::mismatch(last.fullText.begin(), last.fullText.end(), document.fullText.begin(), document.fullText.end())
                .first -
            last.fullText.begin());
        saved.baseRewritten = !append(document, keep, textKeep);
        if (m_indexed) saved.keptSegments = keep;
    }
    m_last = document;
    m_indexed = m_target == Target::sidecar;
    return saved;
}

void TranscriptCheckpointJournal::rewriteBase(const TranscriptDocument& document) {
    if (m_target == Target::sidecar) {
        writeBase(document);
    } else {
        if (auto error = writeFileAtomically(replacementPath(m_media), encodeTranscriptJson(document)))
            throw std::system_error(error, replacementPath(m_media).string());
    }
    if (m_step) m_step("base-written");
    // Every line of the old journal ends at or before the new base: reading skips them even if this unlink is lost.
    const auto journal = journalPath(m_media, m_target);
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) fail(journal);
    if (m_step) m_step("journal-reset");
    m_baseBytes = sizeOf(m_target == Target::sidecar ? TranscriptSidecar::url(m_media) : replacementPath(m_media));
    m_journalBytes = 0;
}

bool TranscriptCheckpointJournal::append(const TranscriptDocument& document, std::size_t keep, std::size_t textKeep) {
    TranscriptDocument window = document;
    window.segments.erase(window.segments.begin(), window.segments.begin() + static_cast<std::ptrdiff_t>(keep));
    window.fullText.clear();
    Json record = {{"from", through(*m_last)},
                   {"through", through(document)},
                   {"keep", keep},
                   {"textKeep", textKeep},
                   {"textTail", document.fullText.substr(textKeep)},
                   {"window", window.toJson()}};
    const std::string line = json::encodeCompact(record) + "\n";
    // Past the base's size the journal would cost more to read and keep than a new base.
    if (m_journalBytes + static_cast<std::int64_t>(line.size()) > m_baseBytes) {
        rewriteBase(document);
        return false;
    }
    const auto journal = journalPath(m_media, m_target);
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) fail(journal);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A torn line a killed run left ends the journal; the next line goes where it began.
    if (::ftruncate(fd, m_journalBytes) != 0 || ::lseek(fd, m_journalBytes, SEEK_SET) < 0) fail(journal);
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(journal);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fdatasync(fd) != 0) fail(journal);
    m_journalBytes += static_cast<std::int64_t>(line.size());
    if (m_step) m_step("journal-appended");
    return true;
}

}  // namespace tovrin
