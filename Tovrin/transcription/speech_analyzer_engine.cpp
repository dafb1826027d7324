/*
 * Resolves the locale and its speech model, and turns one audio file into timed text. recognize
 * looks up the installed model, lets the recogniser prepare it, opens the audio and passes each
 * result to a ResultCollection, which shifts times within the file to times within the media and
 * reports progress. The constructor replaces an absent locale source or recogniser with a default,
 * so the methods below call currentLocale and the recogniser unchecked. No model is kept in the
 * engine: each lookup goes through a catalogue newly built from the model root.
 */
#include "Tovrin/transcription/speech_analyzer_engine.h"

#include "Tovrin/transcription/detail/speech_logging.h"
#include "Tovrin/transcription/transcript_intelligence_capability.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "Tovrin/transcription/transcription_temporary_folder.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace tovrin {

TranscriptDocument Transcribing::transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>&,
                                            const TranscriptionProgressHandler& progress, const TranscriptCheckpoint&,
                                            std::stop_token stop) {
    if (progress) progress({TranscriptionWorkStage::preparing, 0, std::nullopt, std::nullopt});
    return transcribePlain(media, stop);
}

namespace {

// Position 0 of the media maps to 0.02 and its end to 0.95, so halfway reads 0.02 + 0.93 × 0.5 =
// 0.485.
constexpr double kStartFraction = 0.02;
constexpr double kEndFraction = 0.95;
// Least rise in the fraction before add sends another event. With a band of 0.93, that is about
// 3.2 s of a 600 s file.
constexpr double kReportStep = 0.005;

std::string systemLocaleName() {
    return QLocale::system().bcp47Name().toStdString();
}

// Text of nothing but whitespace comes back empty, which add uses to discard a result. Whitespace
// between words stays as it is.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(first, last - first + 1);
}

// Turns the recogniser's results into segments as they arrive.
class ResultCollection {
public:
    // lastReportedFraction is what the caller has already reported, so the first event from add
    // must lie a full step above it.
    ResultCollection(const TranscriptionProgressHandler& progress, double timeOffset, double totalDuration,
                     double lastReportedFraction)
        : m_progress(progress), m_timeOffset(timeOffset), m_totalDuration(totalDuration),
          m_lastReported(lastReportedFraction) {}

    void add(const RecognizedResult& result) {
        // Interim results leave no trace: text, running end and progress move on final results
        // only.
        if (!result.isFinal) return;
        std::string raw;
        std::optional<double> start, end;
        for (const auto& run : result.runs) {
            raw += run.text;
            // A run counts towards the times only when it has both ends, but its text is kept
            // either way. Runs at 1.0–1.5 and 1.5–2.25 give a segment of 1.0–2.25.
            if (run.startSeconds && run.endSeconds) {
                start = start ? std::min(*start, *run.startSeconds) : *run.startSeconds;
                end = end ? std::max(*end, *run.endSeconds) : *run.endSeconds;
            }
        }
        std::string text = trimmed(raw);
        if (text.empty()) return;
        // Without a timed run both ends fall back to the end of the previous segment, giving a
        // segment of zero length there. The max on the next line keeps the duration from going
        // negative.
        double startSeconds = start.value_or(m_runningEnd);
        double endSeconds = std::max(startSeconds, end.value_or(m_runningEnd));
        const double absoluteStart = startSeconds + m_timeOffset;
        const double absoluteEnd = endSeconds + m_timeOffset;
        const double fraction = SpeechAnalyzerEngine::progressFraction(absoluteEnd, m_totalDuration);
        // Compared with the last reported fraction, not the last seen one, so small advances add
        // up: after 0.02, a result at 0.024 is silent and one at 0.026 is reported.
        if (fraction - m_lastReported >= kReportStep) {
            if (m_progress) m_progress({TranscriptionWorkStage::recognizing, fraction, absoluteEnd, m_totalDuration});
            m_lastReported = fraction;
        }
        TranscriptSegment segment;
        segment.index = static_cast<std::int64_t>(m_result.segments.size());
        segment.startSeconds = absoluteStart;
        segment.durationSeconds = absoluteEnd - absoluteStart;
        segment.text = text;
        m_result.segments.push_back(std::move(segment));
        m_texts.push_back(std::move(text));
        // Kept relative to the file, without m_timeOffset. The offset is added to every segment
        // above, so storing absoluteEnd here would count it twice for the next untimed result.
        m_runningEnd = endSeconds;
    }

    // Moves the collected result out, so call it once, after the last add.
    SpeechAnalyzerEngine::SpeechResult finish() {
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            if (i > 0) m_result.fullText += ' ';
            m_result.fullText += m_texts[i];
        }
        return std::move(m_result);
    }

private:
    // Held by reference: the handler must outlive the collection.
    const TranscriptionProgressHandler& m_progress;
    double m_timeOffset;
    double m_totalDuration;
    double m_lastReported;
    double m_runningEnd = 0;
    std::vector<std::string> m_texts;
    SpeechAnalyzerEngine::SpeechResult m_result;
};

// The flag is shared by the whole process, so the first engine built decides which folder is
// swept. A later engine with another temporary folder starts no sweep.
void sweepOncePerProcess(const std::optional<std::filesystem::path>& configured) {
    static std::once_flag once;
    std::call_once(once, [&] {
        std::filesystem::path folder;
        try {
            folder = configured ? *configured : TranscriptionTemporaryFolder::privateFolder();
        } catch (const TranscriptionTemporaryFolderError& error) {
            // Returning normally marks the sweep as done. An exception leaving this lambda would
            // instead reach the engine's constructor and leave the flag open for another try.
            detail::speechLogger().write(LogLevel::error, error.what());
            return;
        }
        SpeechAnalyzerEngine::sweepStaleTemporaryFiles(folder, std::filesystem::file_time_type::clock::now(), 86400);
    });
}

}  // namespace

SpeechAnalyzerEngine::SpeechAnalyzerEngine() : SpeechAnalyzerEngine(Configuration{}) {}

SpeechAnalyzerEngine::SpeechAnalyzerEngine(Configuration configuration) : m_configuration(std::move(configuration)) {
    // A window that does not advance would never finish a file.
    if (!(m_configuration.windowSeconds > 0) || !std::isfinite(m_configuration.windowSeconds)) {
        throw std::invalid_argument("the transcription window must be a positive number of seconds");
    }
    if (!m_configuration.currentLocale) m_configuration.currentLocale = systemLocaleName;
    // The language the Engine settings chose, read at each use: a choice made
    // while Tovrin runs applies to the next file.
    if (!m_configuration.localePreference)
        m_configuration.localePreference = &TranscriptIntelligenceCapability::storedLocalePreference;
    if (!m_configuration.recognizer) m_configuration.recognizer = PocketSphinxRecognizer::shared();
    // Left empty when nothing is configured. extractAudio and recognizeChunk then ask for the
    // private folder at each use, so an error in finding it surfaces there and not in the
    // constructor.
    if (m_configuration.temporaryFolder) m_temporaryFolder = *m_configuration.temporaryFolder;
    sweepOncePerProcess(m_configuration.temporaryFolder);
}

const Signposter& SpeechAnalyzerEngine::signposter() const {
    return m_configuration.signposter ? *m_configuration.signposter : detail::speechSignposter();
}

std::vector<std::string> SpeechAnalyzerEngine::supportedLocaleIdentifiers() const {
    return catalogue().supportedLocaleIdentifiers();
}

std::vector<std::string> SpeechAnalyzerEngine::installedLocaleIdentifiers() const {
    return catalogue().installedLocaleIdentifiers();
}

// Tries the stored preference, then the current locale, then en_US, and takes the first one the
// catalogue supports. Supported does not mean installed: installedModel can still throw for the
// locale returned here.
std::string SpeechAnalyzerEngine::resolveLocale() const {
    const auto models = catalogue();
    std::vector<std::string> candidates;
    if (m_configuration.localePreference) {
        if (auto stored = m_configuration.localePreference(); stored && *stored != kAutomaticLocalePreference) {
            candidates.push_back(*stored);
        }
    }
    const std::string current = m_configuration.currentLocale();
    candidates.push_back(current);
    candidates.push_back(kFallbackLocaleIdentifier);
    for (const auto& candidate : candidates) {
        // Returns the catalogue's own identifier, not the candidate's spelling; assetStatus later
        // looks for exactly this string among the installed ones.
        if (auto supported = models.supportedLocale(candidate)) return *supported;
    }
    // Names the current locale even when a stored preference was tried first, and uses its raw
    // text if it has no canonical form.
    throw TranscriptionEngineError::localeUnsupported(canonicalLocaleIdentifier(current).value_or(current));
}

// An unknown model and an incomplete one end in the same error. recognize comes through here for
// every file, so a model that is gone by the next window fails that window.
SpeechModel SpeechAnalyzerEngine::installedModel(const std::string& localeIdentifier) const {
    auto model = catalogue().model(localeIdentifier);
    if (!model || !model->isInstalled()) {
        detail::speechLogger().write(LogLevel::error, "The speech model for " + localeIdentifier + " is missing or incomplete in " +
                                                  m_configuration.modelRoot.string() +
                                                  "; the package pocketsphinx-en-us provides en-US");
        throw TranscriptionEngineError::speechAssetsUnavailable(localeIdentifier);
    }
    return *model;
}

void SpeechAnalyzerEngine::ensureAssets(const std::string& localeIdentifier) const {
    // The returned model is dropped; the throw is the check.
    installedModel(localeIdentifier);
}

void SpeechAnalyzerEngine::prepare() const {
    const std::string locale = resolveLocale();
    m_configuration.recognizer->prepare(installedModel(locale));
}

std::optional<SpeechAnalyzerEngine::AssetStatus> SpeechAnalyzerEngine::assetStatus() const {
    std::string locale;
    try {
        locale = resolveLocale();
    } catch (const TranscriptionEngineError&) {
        // Having no usable locale is an answer here, not an error. Other exception types still
        // reach the caller.
        return std::nullopt;
    }
    const auto installed = installedLocaleIdentifiers();
    return AssetStatus{locale, std::find(installed.begin(), installed.end(), locale) != installed.end()};
}

double SpeechAnalyzerEngine::progressFraction(double positionSeconds, double totalSeconds) {
    // A zero, negative or NaN total, and a position that is negative, zero or not finite, all give
    // 0.02. A position past the end is held at 0.95; 150 s of 600 s gives 0.02 + 0.93 × 0.25 =
    // 0.2525.
    if (totalSeconds > 0 && std::isfinite(positionSeconds) && positionSeconds / totalSeconds > 0) {
        return kStartFraction + (kEndFraction - kStartFraction) * std::min(1.0, positionSeconds / totalSeconds);
    }
    return kStartFraction;
}

SpeechAnalyzerEngine::SpeechResult SpeechAnalyzerEngine::recognize(const std::filesystem::path& audioFile,
                                                                   const std::string& localeIdentifier,
                                                                   const TranscriptionProgressHandler& progress,
                                                                   double timeOffset, double totalDuration,
                                                                   std::stop_token stop) const {
    // Reported before the model is checked, so a call that then fails has already sent this event.
    // The same value seeds the collection.
    const double startFraction = progressFraction(timeOffset, totalDuration);
    if (progress) progress({TranscriptionWorkStage::recognizing, startFraction, timeOffset, totalDuration});
    const SpeechModel model = installedModel(localeIdentifier);
    m_configuration.recognizer->prepare(model);
    auto reader = AudioFileReader::open(audioFile);  // its failure leaves nothing started

    const Signposter& trace = signposter();
    auto recognition = trace.beginInterval("Speech recognition");
    ResultCollection collection(progress, timeOffset, totalDuration, startFraction);
    try {
        // The collection takes no lock and finish reads it right after analyze returns, so results
        // must arrive one at a time and before that return.
        m_configuration.recognizer->analyze(*reader, model, stop,
                                            [&](const RecognizedResult& result) { collection.add(result); });
    } catch (...) {
        auto settlement = trace.beginInterval("Cancellation settlement");
        trace.endInterval("Cancellation settlement", settlement);
        trace.endInterval("Speech recognition", recognition);
        throw;
    }
    SpeechResult result = collection.finish();
    // The end comes from the frames in the file, not from the last spoken word, so trailing
    // silence counts. For a file at offset 298 with 4,800,000 frames at 16,000 Hz, 598 is cut to a
    // total of 590.
    const double end =
        std::min(totalDuration, timeOffset + static_cast<double>(reader->lengthFrames()) / reader->sampleRate());
    if (progress) progress({TranscriptionWorkStage::recognizing, progressFraction(end, totalDuration), end, totalDuration});
    trace.endInterval("Speech recognition", recognition);
    return result;
}

}  // namespace tovrin
