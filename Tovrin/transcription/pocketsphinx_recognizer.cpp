/*
 * Transcribes audio with PocketSphinx, keeping one loaded decoder per acoustic model and reusing
 * it from file to file. An analysis takes the cached decoder, locks it for the whole file,
 * restores its initial cepstral mean and runs the blocks through a DecodingPass. The pass
 * resamples to mono 16-bit samples, splits the stream into utterances at pauses or at a length
 * limit, and groups each utterance's words into results for the callback. Word times count from
 * the start of the stream, so the sample count runs on across utterances. A decoder that reports a
 * failure is dropped from the cache and built again on the next call.
 */
#include "Tovrin/transcription/speech_recognizer.h"

#include "Tovrin/transcription/detail/ffmpeg_support.h"
#include "Tovrin/transcription/detail/speech_logging.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace tovrin {

namespace {

// Gives null when the decoder has no feature object; both callers then leave the mean alone.
cmn_t* cepstralMean(ps_decoder_t* decoder) {
    feat_t* features = ps_get_feat(decoder);
    return features ? features->cmn_struct : nullptr;
}

std::mutex g_sphinxLogLock;  // guards g_sphinxLine
std::string g_sphinxLine;    // a line the library writes in several calls

void forwardSphinxLog(void*, err_lvl_t level, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard lock(g_sphinxLogLock);
    g_sphinxLine += text;
    std::size_t newline;
    // A line is logged only once its newline has arrived, with the level of the call that
    // completed it; an unfinished rest waits in g_sphinxLine.
    while ((newline = g_sphinxLine.find('\n')) != std::string::npos) {
        const std::string line = g_sphinxLine.substr(0, newline);
        g_sphinxLine.erase(0, newline + 1);
        if (line.empty() || level < ERR_WARN) continue;  // debug and info lines are noise
        detail::speechLogger().write(level >= ERR_ERROR ? LogLevel::error : LogLevel::notice, "pocketsphinx: " + line);
    }
}

void routeSphinxLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        err_set_logfp(nullptr);  // the configuration dump writes there directly
        err_set_callback(forwardSphinxLog, nullptr);
    });
}

struct DecodedWord {
    std::string text;
    double startSeconds;
    double endSeconds;
};

// The dictionary marks alternative pronunciations with a number in parentheses, so "read(2)"
// becomes "read". Null gives an empty word, which isFiller then rejects.
std::string baseWord(const char* raw) {
    std::string word(raw ? raw : "");
    if (const auto paren = word.find('('); paren != std::string::npos && !word.empty() && word.back() == ')') {
        word.erase(paren);
    }
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII letters can be.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// Takes the first token of each dictionary line and skips the pronunciation after it. If the file
// cannot be opened, the built-in five remain.
std::set<std::string> loadFillers(const SpeechModel& model) {
    std::set<std::string> fillers{"<s>", "</s>", "<sil>", "[noise]", "[speech]"};
    std::ifstream in(model.noiseDictionary);
    std::string word, rest;
    while (in >> word) {
        std::getline(in, rest);
        fillers.insert(baseWord(word.c_str()));
    }
    return fillers;
}

// Expects a word that has been through baseWord, since the set holds lower-case forms. The
// first-character tests also catch markers that no list names, such as "<unk>".
bool isFiller(const std::string& word, const std::set<std::string>& fillers) {
    return word.empty() || fillers.count(word) > 0 || word.front() == '[' || word.front() == '<' || word.front() == '+';
}

}  // namespace

// The decoder cache. The map's lock covers lookup and building, while each entry's own mutex
// covers decoding, so a long file does not block lookups for other models. Building happens under
// the map's lock, so two callers cannot load the same model twice.
struct PocketSphinxRecognizer::Decoders {
    // Held by shared pointer, so an entry taken out of the map lives on until its last user lets
    // go, and only then is the decoder freed.
    struct Entry {
        std::mutex use;  // one file at a time per decoder
        ps_decoder_t* decoder = nullptr;
        std::set<std::string> fillers;
        std::vector<mfcc_t> initialCepstralMean;  // the decoder's live mean before its first file
        ~Entry() {
            if (decoder) ps_free(decoder);
        }
    };
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Entry>> entries;  // guarded by lock; keyed by acoustic model path

    std::shared_ptr<Entry> entry(const SpeechModel& model) {
        std::lock_guard guard(lock);
        // The lookup inserts an empty slot for a new path; a null slot means "not built yet", so a
        // call that throws below leaves nothing that a later call could mistake for a decoder.
        auto& slot = entries[model.acousticModel.string()];
        if (slot) return slot;
        if (!model.isInstalled()) throw TranscriptionEngineError::speechAssetsUnavailable(model.localeIdentifier);
        routeSphinxLogging();
        // These options are tied to code elsewhere: the sample rate must equal kSampleRate, the
        // resampler's output rate; 100 frames a second is the divisor in endUtterance; and silence
        // removal drives the speech state that ends utterances.
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm",
                                       model.languageModel.c_str(), "-dict", model.dictionary.c_str(), "-samprate",
                                       "16000", "-frate", "100", "-bestpath", "yes", "-remove_silence", "yes", nullptr);
        ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
        // The decoder holds its own reference to the configuration, so ours is released whether or
        // not ps_init succeeded.
        if (config) cmd_ln_free_r(config);
        if (!decoder) {
            entries.erase(model.acousticModel.string());
            detail::speechLogger().write(LogLevel::error,
                                 "The speech decoder for " + model.localeIdentifier +
                                     " could not be built; reinstalling the package pocketsphinx-en-us may help");
            throw TranscriptionEngineError::speechAssetsUnavailable(model.localeIdentifier);
        }
        auto made = std::make_shared<Entry>();
        made->decoder = decoder;
        made->fillers = loadFillers(model);
        // Copied before any audio is decoded, because decoding changes the live mean.
        if (cmn_t* cmn = cepstralMean(decoder)) {
            made->initialCepstralMean.resize(static_cast<std::size_t>(cmn->veclen));
            cmn_live_get(cmn, made->initialCepstralMean.data());
        }
        slot = made;
        return made;
    }

    // Compares the entry first: another thread may already have replaced the broken one, and that
    // replacement must stay.
    void discard(const SpeechModel& model, const std::shared_ptr<Entry>& broken) {
        std::lock_guard guard(lock);
        auto it = entries.find(model.acousticModel.string());
        if (it != entries.end() && it->second == broken) entries.erase(it);
    }
};

PocketSphinxRecognizer::PocketSphinxRecognizer() : m_decoders(std::make_unique<Decoders>()) {}
PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

std::shared_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::shared() {
    static const auto recognizer = std::make_shared<PocketSphinxRecognizer>();
    return recognizer;
}

// Loads the decoder ahead of the first file; the cache keeps it, so the returned pointer can be
// dropped.
void PocketSphinxRecognizer::prepare(const SpeechModel& model) {
    m_decoders->entry(model);
}

namespace {

// One file's pass through the decoder: resampling, utterance boundaries and
// turning each utterance's words into results.
class DecodingPass {
public:
    // The fillers and the callback are kept by reference, so both must outlive the pass.
    DecodingPass(ps_decoder_t* decoder, const std::set<std::string>& fillers,
                 const std::function<void(const RecognizedResult&)>& onResult)
        : m_decoder(decoder), m_fillers(fillers), m_onResult(onResult) {}

    void start(const AudioFileReader& audio) {
        AVChannelLayout inLayout{}, outLayout = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_default(&inLayout, audio.channelCount());
        SwrContext* raw = nullptr;
        const int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, PocketSphinxRecognizer::kSampleRate,
                                           &inLayout, AV_SAMPLE_FMT_FLTP, static_cast<int>(audio.sampleRate()), 0,
                                           nullptr);
        av_channel_layout_uninit(&inLayout);
        if (rc < 0 || !raw || swr_init(raw) < 0) {
            swr_free(&raw);
            throw SpeechRecognitionError("the audio cannot be resampled for recognition");
        }
        m_resampler.reset(raw);
        // Restarts the stream-wide clock, so it comes once per file and before the first
        // utterance; without it, word times would run on from the previous file.
        ps_start_stream(m_decoder);
        startUtterance();
    }

    // Builds one plane pointer per channel, matching the planar float input set up in start. The
    // pointers are used only during this call.
    void feed(const AudioBuffer& block) {
        std::vector<const float*> planes;
        for (const auto& channel : block.channels) planes.push_back(channel.data());
        convertAndProcess(reinterpret_cast<const std::uint8_t**>(planes.data()), static_cast<int>(block.frameCount()));
    }

    // Draining has to come first, or the last samples held in the resampler would miss the final
    // utterance.
    void finish() {
        convertAndProcess(nullptr, 0);  // drains the resampler
        endUtterance();
    }

    // Stops without results: what a cancellation does.
    void abandon() {
        // The flag makes a repeated call harmless: a cancellation abandons the pass before
        // throwing and again in the handler.
        if (m_inUtterance) ps_end_utt(m_decoder);
        m_inUtterance = false;
    }

    std::int64_t samplesFed() const { return m_samplesFed; }

private:
    void convertAndProcess(const std::uint8_t** input, int frames) {
        // An upper bound that includes samples still buffered in the resampler, so one conversion
        // takes everything available.
        const int capacity = swr_get_out_samples(m_resampler.get(), frames);
        if (capacity <= 0) return;
        m_pcm.resize(static_cast<std::size_t>(capacity));
        std::uint8_t* output = reinterpret_cast<std::uint8_t*>(m_pcm.data());
        const int converted = swr_convert(m_resampler.get(), &output, capacity, input, frames);
        if (converted < 0) throw SpeechRecognitionError("the audio cannot be resampled for recognition");
        if (converted == 0) return;
        // The two FALSE flags ask for the search to run now and say that this block is not the
        // whole utterance.
        if (ps_process_raw(m_decoder, m_pcm.data(), static_cast<std::size_t>(converted), FALSE, FALSE) < 0) {
            throw SpeechRecognitionError("the speech decoder failed");
        }
        m_samplesFed += converted;
        // The voice-activity state only moves when silence is being removed;
        // utterances end in a pause, so no word is cut in two. Frames keep
        // counting through the removed silence, so times stay those of the stream.
        const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
        if (inSpeech && !m_speechStarted) {
            m_speechStarted = true;
            // Speech is dated from the start of the block that revealed it: with 48000 samples fed
            // and 4096 in this block, from sample 43904.
            m_speechStartSample = m_samplesFed - converted;
        }
        const double speechSeconds =
            m_speechStarted ? static_cast<double>(m_samplesFed - m_speechStartSample) / PocketSphinxRecognizer::kSampleRate
                            : 0;
        // Ends an utterance at the pause after speech, or in mid-speech at the length limit.
        // Silence before any speech ends nothing, as speechSeconds stays 0.
        if ((!inSpeech && m_speechStarted) || speechSeconds >= PocketSphinxRecognizer::kMaxUtteranceSeconds) {
            endUtterance();
            startUtterance();
        }
    }

    void startUtterance() {
        if (ps_start_utt(m_decoder) < 0) throw SpeechRecognitionError("the speech decoder cannot start");
        m_inUtterance = true;
        m_speechStarted = false;
    }

    void endUtterance() {
        if (!m_inUtterance) return;
        // Cleared before the call that can fail, so abandon does not try to end the same utterance
        // again.
        m_inUtterance = false;
        if (ps_end_utt(m_decoder) < 0) throw SpeechRecognitionError("the speech decoder cannot finish");
        // Frames count from the start of the stream, not of the utterance.
        const double fedSeconds = static_cast<double>(m_samplesFed) / PocketSphinxRecognizer::kSampleRate;
        std::vector<DecodedWord> words;
        // ps_seg_next frees the iterator when it reaches the end, so the loop must run through;
        // leaving it early would leak.
        for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
            const std::string word = baseWord(ps_seg_word(seg));
            if (isFiller(word, m_fillers)) {
                continue;
            }
            int startFrame = 0, endFrame = 0;
            ps_seg_frames(seg, &startFrame, &endFrame);
            // An utterance cut in mid-speech shares its boundary frames with the next one.
            const double start = std::clamp(startFrame / 100.0, m_lastWordEndSeconds, fedSeconds);
            // The end frame is inclusive, hence the + 1: frames 120 to 149 give 1.20 to 1.50
            // seconds. The clamp bounds stay in order because earlier ends were themselves clamped
            // to the audio fed by then.
            const double end = std::clamp((endFrame + 1) / 100.0, start, fedSeconds);
            words.push_back({word, start, end});
            m_lastWordEndSeconds = end;
        }
        emitResults(words);
    }

    // Joins neighbouring words into one result until a long enough gap, or until the result has
    // already passed the length limit. That limit is tested before a word is added, so a result
    // can overrun it by its last word.
    void emitResults(const std::vector<DecodedWord>& words) {
        RecognizedResult current;
        double currentStart = 0, currentEnd = 0;
        auto flush = [&] {
            if (current.runs.empty()) return;
            m_onResult(current);
            current.runs.clear();
        };
        for (const auto& word : words) {
            if (!current.runs.empty()) {
                const double gap = word.startSeconds - currentEnd;
                if (gap >= PocketSphinxRecognizer::kResultGapSeconds ||
                    currentEnd - currentStart > PocketSphinxRecognizer::kLongResultSeconds) {
                    flush();
                }
            }
            if (current.runs.empty()) currentStart = word.startSeconds;
            // Later runs carry their own leading space, so joining "hello" and " world" gives the
            // full text.
            current.runs.push_back({current.runs.empty() ? word.text : " " + word.text, word.startSeconds, word.endSeconds});
            currentEnd = word.endSeconds;
        }
        flush();
    }

    ps_decoder_t* m_decoder;
    const std::set<std::string>& m_fillers;
    const std::function<void(const RecognizedResult&)>& m_onResult;
    std::unique_ptr<SwrContext, detail::ResamplerDeleter> m_resampler;
    std::vector<std::int16_t> m_pcm;
    std::int64_t m_samplesFed = 0;
    std::int64_t m_speechStartSample = 0;  // where the current utterance's speech began
    double m_lastWordEndSeconds = 0;
    bool m_inUtterance = false;
    bool m_speechStarted = false;
};

}  // namespace

// Returns the seconds of audio given to the decoder, or nothing if there were none. The callback
// runs on this thread with the decoder locked, so it must not analyze with the same model.
std::optional<double> PocketSphinxRecognizer::analyze(AudioFileReader& audio, const SpeechModel& model,
                                                      std::stop_token stop,
                                                      const std::function<void(const RecognizedResult&)>& onResult) {
    auto entry = m_decoders->entry(model);
    // Declared after entry, so the mutex is released before the last reference can destroy it.
    std::lock_guard use(entry->use);
    // The live cepstral mean adapts to what the decoder heard; each file starts
    // from the same mean, so its words never depend on the file decoded before.
    if (cmn_t* cmn = cepstralMean(entry->decoder); cmn && !entry->initialCepstralMean.empty()) {
        cmn_live_set(cmn, entry->initialCepstralMean.data());
    }
    DecodingPass pass(entry->decoder, entry->fillers, onResult);
    AudioBuffer block;
    try {
        pass.start(audio);
        while (audio.framePosition() < audio.lengthFrames()) {
            if (stop.stop_requested()) {
                pass.abandon();
                throw CancellationError();
            }
            // An empty read ends the loop even if the reported length promises more frames.
            if (audio.read(block, kBlockFrames) == 0) break;
            pass.feed(block);
        }
        pass.finish();
    } catch (const SpeechRecognitionError&) {
        // A decoder in an unknown state is rebuilt on the next call.
        pass.abandon();
        m_decoders->discard(model, entry);
        throw;
    } catch (...) {
        // Cancellation, a read error or an exception from the callback does not call the decoder
        // into question, so it stays cached.
        pass.abandon();
        throw;
    }
    if (pass.samplesFed() == 0) return std::nullopt;
    return static_cast<double>(pass.samplesFed()) / kSampleRate;
}

}  // namespace tovrin
