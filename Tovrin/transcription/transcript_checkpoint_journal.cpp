#include "Tovrin/transcription/transcript_checkpoint_journal.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>

namespace tovrin {

namespace {

double through(const TranscriptDocument& document) { return document.effectiveCompletion().finalizedThroughSeconds; }

std::int64_t sizeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

[[noreturn]] void fail(const std::filesystem::path& path) { throw std::system_error(errno, std::generic_category(), path.string()); }

// How many leading characters a and b share, compared a block at a time: the
// full text of a long run is hundreds of kilobytes and changes only at its end.
std::size_t commonPrefix(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kBlock = 512;
    std::size_t at = 0;
    while (at + kBlock <= n && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
    while (at < n && a[at] == b[at]) ++at;
    return at;
}

}  // namespace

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

TranscriptCheckpointJournal::Saved TranscriptCheckpointJournal::save(TranscriptDocument head, const TranscriptDocument& content) {
    if (m_last) {
        // saveNext moves the last checkpoint's segments out before it reads content's.
        if (&content == &*m_last) return saveNext(std::move(head), TranscriptDocument(content));
        return saveNext(std::move(head), content);
    }
    Saved saved;
    head.segments = content.segments;
    head.fullText = content.fullText;
    if ((saved.invalid = head.validate())) return saved;
    rewriteBase(head);
    saved.baseRewritten = true;
    m_last = std::move(head);
    m_indexed = m_target == Target::sidecar;
    return saved;
}

TranscriptCheckpointJournal::Saved TranscriptCheckpointJournal::saveNext(TranscriptDocument head,
                                                                          const TranscriptDocument& content) {
    TranscriptDocument& last = *m_last;
    const auto keep = static_cast<std::size_t>(
        std::mismatch(last.segments.begin(), last.segments.end(), content.segments.begin(), content.segments.end()).first -
        last.segments.begin());
    const std::size_t textKeep = commonPrefix(last.fullText, content.fullText);
    const double lastThrough = through(last);

    // The new checkpoint takes over the last one's segments and text; what it
    // drops of them goes back if the save fails, so the next save still
    // continues what is on disk.
    TranscriptDocument& next = head;
    next.segments = std::move(last.segments);
    next.fullText = std::move(last.fullText);
    const auto cut = next.segments.begin() + static_cast<std::ptrdiff_t>(keep);
    std::vector<TranscriptSegment> dropped(std::make_move_iterator(cut), std::make_move_iterator(next.segments.end()));
    next.segments.erase(cut, next.segments.end());
    std::string droppedText = next.fullText.substr(textKeep);
    next.fullText.resize(textKeep);
    struct Undo {
        TranscriptDocument& last;
        TranscriptDocument& next;
        std::vector<TranscriptSegment>& dropped;
        std::string& droppedText;
        std::size_t keep;
        std::size_t textKeep;
        bool done = false;
        ~Undo() {
            if (done) return;
            next.segments.resize(keep);
            next.segments.insert(next.segments.end(), std::make_move_iterator(dropped.begin()),
                                 std::make_move_iterator(dropped.end()));
            next.fullText.resize(textKeep);
            next.fullText += droppedText;
            last.segments = std::move(next.segments);
            last.fullText = std::move(next.fullText);
        }
    } undo{last, next, dropped, droppedText, keep, textKeep};
    next.segments.insert(next.segments.end(), content.segments.begin() + static_cast<std::ptrdiff_t>(keep),
                         content.segments.end());
    next.fullText.append(content.fullText, textKeep);

    Saved saved;
    // The kept segments passed when the last checkpoint was saved.
    if ((saved.invalid = next.validate(keep, lastThrough))) return saved;
    saved.baseRewritten = !append(next, keep, textKeep);
    if (m_indexed) saved.keptSegments = keep;
    undo.done = true;
    m_last = std::move(next);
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

bool TranscriptCheckpointJournal::append(TranscriptDocument& document, std::size_t keep, std::size_t textKeep) {
    // The window alone, coded without copying the segments it keeps: a copy
    // of the whole document per window would make the checkpoints quadratic.
    Json window;
    {
        std::vector<TranscriptSegment> all = std::move(document.segments);
        std::string text = std::move(document.fullText);
        struct Restore {
            TranscriptDocument& document;
            std::vector<TranscriptSegment>& all;
            std::string& text;
            ~Restore() {
                document.segments = std::move(all);
                document.fullText = std::move(text);
            }
        } restore{document, all, text};
        document.segments.assign(all.begin() + static_cast<std::ptrdiff_t>(keep), all.end());
        document.fullText.clear();
        window = document.toJson();
    }
    Json record = {{"from", through(*m_last)},
                   {"through", through(document)},
                   {"keep", keep},
                   {"textKeep", textKeep},
                   {"textTail", document.fullText.substr(textKeep)},
                   {"window", std::move(window)}};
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
