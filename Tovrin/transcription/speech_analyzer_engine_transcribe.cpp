// The whole-file transcription: windows, the resume rule and the seam merge.
#include "Tovrin/transcription/speech_analyzer_engine.h"

#include "Tovrin/transcription/detail/media_probe.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "Tovrin/transcription/transcription_temporary_folder.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace tovrin {

namespace {

// Splits at runs of whitespace, so empty or blank text gives no words.
std::vector<QString> wordsOf(const std::string& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    std::vector<QString> words;
    for (const QString& piece : QString::fromStdString(text).split(whitespace, Qt::SkipEmptyParts)) words.push_back(piece);
    return words;
}

// The form in which words are compared: "(Don't," becomes "don't", since only punctuation at the
// two ends is stripped. A word made of punctuation alone becomes empty, and two such words compare
// equal.
QString normalised(const QString& word) {
    qsizetype first = 0;
    qsizetype last = word.size();
    while (first < last && word.at(first).isPunct()) ++first;
    while (last > first && word.at(last - 1).isPunct()) --last;
    return word.mid(first, last - first).toLower();
}

// Joins the words in their original spelling, not the normalised one. Starting at words.size()
// gives empty text.
std::string joined(const std::vector<QString>& words, std::size_t from) {
    QString text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) text += QLatin1Char(' ');
        text += words[i];
    }
    return text.toStdString();
}

std::string fullTextOf(const std::vector<TranscriptSegment>& segments) {
    std::string text;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) text += ' ';
        text += segments[i].text;
    }
    return text;
}

bool withinSeconds(SystemTime a, SystemTime b, double tolerance) {
    return std::abs(std::chrono::duration<double>(a - b).count()) <= tolerance;
}

// The state one call carries into every document it assembles.
struct CallState {
    std::string sourcePath;
    std::string languageCode;
    SystemTime createdAt;
    double durationSeconds = 0;
    // A steady clock, so setting the system time does not distort the duration. It covers this
    // call only, not the earlier calls behind a resumed transcript.
    std::chrono::steady_clock::time_point startedAt;
    std::string assetID;
    TranscriptSourceRevision revision;

    // Builds a full snapshot of the transcript so far, used for checkpoints and the final result
    // alike, so the two differ in state, failure code, end point and elapsed time but not in
    // identity.
    TranscriptDocument document(const std::vector<TranscriptSegment>& segments, TranscriptCompletion::State state,
                                double finalizedThroughSeconds) const {
        TranscriptDocument doc;
        doc.schemaVersion = 4;
        doc.engine = kSpeechEngineIdentifier;
        doc.sourceURL = sourcePath;
        doc.languageCode = languageCode;
        doc.createdAt = createdAt;
        doc.durationSeconds = durationSeconds;
        doc.processingSeconds =
            std::max(0.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count());
        doc.fullText = fullTextOf(segments);
        doc.segments = segments;
        doc.assetID = assetID;
        TranscriptCompletion completion;
        completion.state = state;
        completion.finalizedThroughSeconds = finalizedThroughSeconds;
        if (state == TranscriptCompletion::State::partial) completion.failureCode = SpeechAnalyzerEngine::kPartialFailureCode;
        // A later call compares this revision with the file it finds, to decide whether the
        // partial may be resumed.
        completion.sourceRevision = revision;
        doc.completion = completion;
        return doc;
    }
};

}  // namespace

std::optional<TranscriptDocument> SpeechAnalyzerEngine::reusablePartial(const TranscriptDocument& partial,
                                                                        const TranscriptSourceRevision& current,
                                                                        double measuredDurationSeconds) {
    const TranscriptCompletion completion = partial.effectiveCompletion();
    if (completion.state != TranscriptCompletion::State::partial) return std::nullopt;
    // A resume point that is no time at all would plan windows from nowhere.
    if (!std::isfinite(completion.finalizedThroughSeconds) || completion.finalizedThroughSeconds < 0) return std::nullopt;
    // A document with a revision ID skips the comparison of file size and dates, but still has to
    // pass the duration test below.
    if (!completion.revisionID) {
        if (!completion.sourceRevision) return std::nullopt;
        const TranscriptSourceRevision& stored = *completion.sourceRevision;
        // The size must match exactly, while both dates may differ by up to 1 s in either
        // direction.
        if (stored.fileSize != current.fileSize || !withinSeconds(stored.modifiedAt, current.modifiedAt, kReuseDateToleranceSeconds) ||
            !withinSeconds(stored.changedAt, current.changedAt, kReuseDateToleranceSeconds)) {
            return std::nullopt;
        }
    }
    // Written as a negated <= so that a NaN measured duration is refused too. A stored 600.0 s
    // accepts a measured 600.4 s and refuses 600.6 s.
    if (!std::isfinite(partial.durationSeconds) ||
        !(std::abs(partial.durationSeconds - measuredDurationSeconds) <= kReuseDurationToleranceSeconds)) {
        return std::nullopt;
    }
    return partial;
}

// Windows overlap, so the start of a new one can repeat words already held. Segments that end by
// the resume point are skipped, and for the others the repeated leading words are cut by comparing
// them with the last words so far.
std::vector<TranscriptSegment> SpeechAnalyzerEngine::mergeSegments(const std::vector<TranscriptSegment>& segmentsSoFar,
                                                                   const std::vector<TranscriptSegment>& windowSegments,
                                                                   double resumeAtSeconds) {
    std::vector<QString> wordList;
    for (const auto& segment : segmentsSoFar) {
        for (auto& word : wordsOf(segment.text)) wordList.push_back(normalised(word));
    }
    std::vector<TranscriptSegment> result = segmentsSoFar;
    for (const auto& w : windowSegments) {
        const double a = w.startSeconds;
        const double b = a + w.durationSeconds;
        // With a resume point of 300, a segment at 298.2–299.5 is already covered and goes, while
        // one at 299.5–302 crosses the point and stays.
        if (b <= resumeAtSeconds + kMergeCutoffSeconds) continue;
        const std::vector<QString> words = wordsOf(w.text);
        // Limiting k to both lengths keeps the unsigned index wordList.size() - k from wrapping;
        // an empty transcript skips the search.
        const std::size_t longest = std::min({kLongestOverlapWords, wordList.size(), words.size()});
        std::size_t dropped = 0;
        // Longest match first, so no repeated word is left behind by a shorter one. After "we will
        // meet on Monday.", the segment "on Monday at nine" fails at k = 4 and 3, matches at 2 and
        // keeps "at nine".
        for (std::size_t k = longest; k >= 1; --k) {
            bool same = true;
            for (std::size_t i = 0; i < k && same; ++i) same = wordList[wordList.size() - k + i] == normalised(words[i]);
            if (same) {
                dropped = k;
                break;
            }
        }
        // Also skips a segment without words, where both numbers are 0.
        if (dropped == words.size()) continue;
        const double previousEnd = result.empty() ? 0 : result.back().endSeconds();
        // Keeps segments in order without overlap. For a segment at 299.5–302, a resume point of
        // 300 and a previous end of 300.25, it starts at 300.25 and lasts 1.75 s. If the previous
        // end lies past b, the length becomes 0.
        const double start = std::max({a, resumeAtSeconds, previousEnd});
        const double end = std::max(b, start);
        TranscriptSegment segment;
        segment.index = static_cast<std::int64_t>(result.size());
        segment.startSeconds = start;
        segment.durationSeconds = end - start;
        segment.confidence = w.confidence;
        segment.text = joined(words, dropped);
        result.push_back(std::move(segment));
        // The next segment is compared with a transcript that ends in these words. The dropped
        // ones are in the list already.
        for (std::size_t i = dropped; i < words.size(); ++i) wordList.push_back(normalised(words[i]));
    }
    return result;
}

TranscriptDocument SpeechAnalyzerEngine::transcribePlain(const std::filesystem::path& media, std::stop_token stop) {
    // An empty handler and checkpoint are fine, as transcribe and the methods it calls test them
    // before use.
    return transcribe(media, std::nullopt, {}, {}, std::move(stop));
}

TranscriptDocument SpeechAnalyzerEngine::transcribe(const std::filesystem::path& media,
                                                    const std::optional<TranscriptDocument>& previousPartial,
                                                    const TranscriptionProgressHandler& progress,
                                                    const TranscriptCheckpoint& checkpoint, std::stop_token stop) {
    checkCancellation(stop);
    CallState call;
    // Taken before the probe, so the processing time includes it.
    call.startedAt = std::chrono::steady_clock::now();
    if (progress) progress({TranscriptionWorkStage::preparing, 0, std::nullopt, std::nullopt});

    const detail::MediaProbe probe = detail::probeMedia(media, stop);
    if (!probe.hasAudioTrack) throw TranscriptionEngineError::noAudioTrack();
    const double duration = probe.durationSeconds;
    call.durationSeconds = duration;
    // Resolved once, so all windows of this call use one language even if the preference changes
    // meanwhile.
    call.languageCode = resolveLocale();
    auto revision = TranscriptSourceRevision::forFile(media);
    if (!revision) throw std::system_error(revision.failure().fileError(), media.string());
    call.revision = revision.value();
    // Made absolute against the working directory and tidied as text only: "/a/../b.m4a" becomes
    // "/b.m4a", and symbolic links are not followed.
    call.sourcePath = std::filesystem::absolute(media).lexically_normal().string();

    std::optional<TranscriptDocument> reused;
    if (previousPartial) reused = reusablePartial(*previousPartial, call.revision, duration);

    std::vector<TranscriptSegment> segments;
    double resumeAt = 0;
    if (reused) {
        segments = reused->segments;
        resumeAt = reused->effectiveCompletion().finalizedThroughSeconds;
    }
    // A resumed transcript keeps its ID and, below, its creation date, so it stays the same
    // document across calls. A partial without an ID gets a new one.
    call.assetID = reused && reused->assetID ? *reused->assetID : Uuid::random().string();
    if (reused) {
        call.createdAt = reused->createdAt;
    } else {
        // Whole seconds, as the sidecar stores them, so a resumed call carries the same date.
        const SystemTime now = m_configuration.now ? m_configuration.now() : std::chrono::system_clock::now();
        call.createdAt = std::chrono::floor<std::chrono::seconds>(now);
    }

    // Nothing is left to read: the partial already reaches the end, or the media has no length.
    // The loop below would otherwise extract a needless window.
    if (resumeAt >= duration - kCompletionToleranceSeconds) {
        return call.document(segments, TranscriptCompletion::State::complete, duration);
    }

    while (true) {
        checkCancellation(stop);
        // For 700 s of media and 300 s windows the windows are 0–300, 298–600 and 598–700. The
        // overlap lets a word cut at the seam be heard whole.
        const double windowStart = std::max(0.0, resumeAt - kWindowOverlapSeconds);
        const double windowEnd = std::min(duration, resumeAt + m_configuration.windowSeconds);
        if (m_configuration.windowPlanned) m_configuration.windowPlanned(windowStart, windowEnd);
        const auto chunk = extractAudio(media, progress, windowStart, windowEnd, duration, stop);
        SpeechResult recognised;
        try {
            recognised = recognizeChunk(chunk, call.languageCode, progress, windowStart, duration, stop);
        } catch (...) {
            // The chunk belongs to this call from the moment extractAudio returns, so it is
            // removed on failure too.
            removeTemporaryFile(chunk);
            throw;
        }
        // Removed before the merge and the checkpoint, so an exception from either leaves no chunk
        // behind.
        removeTemporaryFile(chunk);
        // Needs the resume point this window started from, so it must run before resumeAt moves
        // on.
        segments = mergeSegments(segments, recognised.segments, resumeAt);
        // The end advances by a positive window length each round until it reaches the duration,
        // which ends the loop. A remainder of at most 0.01 s gets no window of its own.
        if (windowEnd >= duration - kCompletionToleranceSeconds) {
            return call.document(segments, TranscriptCompletion::State::complete, windowEnd);
        }
        // Saves windowEnd as the finalized point, from which a later call resumes. If the
        // checkpoint throws, the call ends here.
        if (checkpoint) checkpoint(call.document(segments, TranscriptCompletion::State::partial, windowEnd));
        resumeAt = windowEnd;
    }
}

}  // namespace tovrin
