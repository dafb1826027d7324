/*
 * Plays back prepared recognition results in place of a real recognizer. scriptFromJson checks and
 * builds the script, and analyze picks the results for the current call, optionally reads the
 * audio through, and delivers them one by one with an optional delay. A scripted failure is thrown
 * after the results have gone out. The call counter is the one piece of state changed during
 * analysis, and it has its own lock.
 */
#include "Tovrin/transcription/speech_recognizer.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <chrono>
#include <condition_variable>

namespace tovrin {

namespace {

std::vector<RecognizedResult> resultsFromJson(const Json& results) {
    if (!results.is_array()) throw json::DecodingError("\"results\" is not an array");
    std::vector<RecognizedResult> list;
    for (const Json& item : results) {
        if (!item.is_object()) throw json::DecodingError("a scripted result is not an object");
        RecognizedResult result;
        // A result counts as final unless the script says otherwise.
        result.isFinal = json::optionalBool(item, "final").value_or(true);
        const Json& runs = json::require(item, "runs");
        if (!runs.is_array()) throw json::DecodingError("\"runs\" is not an array");
        for (const Json& run : runs) {
            if (!run.is_object()) throw json::DecodingError("a scripted run is not an object");
            result.runs.push_back({json::requireString(run, "text"), json::optionalNumber(run, "start"),
                                   json::optionalNumber(run, "end")});
        }
        list.push_back(std::move(result));
    }
    return list;
}

}  // namespace

ScriptedSpeechRecognizer::ScriptedSpeechRecognizer(Script script) : m_script(std::move(script)) {}

ScriptedSpeechRecognizer::Script ScriptedSpeechRecognizer::scriptFromJson(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a recogniser script is not an object");
    Script script;
    // A non-null "windows" wins and "results" is then not looked at; otherwise "results" is
    // required.
    if (const auto windows = value.find("windows"); windows != value.end() && !windows->is_null()) {
        if (!windows->is_array()) throw json::DecodingError("\"windows\" is not an array");
        for (const Json& window : *windows) script.windows.push_back(resultsFromJson(window));
    } else {
        script.results = resultsFromJson(json::require(value, "results"));
    }
    script.consumedSeconds = json::optionalNumber(value, "consumedSeconds");
    script.failure = json::optionalString(value, "failure");
    script.readAudio = json::optionalBool(value, "readAudio").value_or(false);
    script.resultDelaySeconds = json::optionalNumber(value, "resultDelaySeconds").value_or(0);
    // Written as a negation so that NaN is rejected too.
    if (!(script.resultDelaySeconds >= 0) || script.resultDelaySeconds > 3600)
        throw json::DecodingError("\"resultDelaySeconds\" is not between 0 and 3600");
    return script;
}

void ScriptedSpeechRecognizer::prepare(const SpeechModel&) {}

std::optional<double> ScriptedSpeechRecognizer::analyze(AudioFileReader& audio, const SpeechModel&,
                                                        std::stop_token stop,
                                                        const std::function<void(const RecognizedResult&)>& onResult) {
    int call = 0;
    {
        std::lock_guard lock(m_lock);
        // Counted on entry, so calls that are later cancelled or fail also use up a window.
        call = m_analyzeCount++;
    }
    static const std::vector<RecognizedResult> kNothing;
    // With two windows, calls 0 and 1 get their own and the third gets the empty list. That list
    // is static because results is a reference to it.
    const auto& results = m_script.windows.empty() ? m_script.results
                          : static_cast<std::size_t>(call) < m_script.windows.size() ? m_script.windows[call]
                                                                                     : kNothing;
    std::optional<double> consumed = m_script.consumedSeconds;
    if (m_script.readAudio) {
        AudioBuffer block;
        while (audio.framePosition() < audio.lengthFrames()) {
            checkCancellation(stop);
            if (audio.read(block, 4096) == 0) break;
        }
        // The position actually reached replaces the scripted value: 48000 frames at 16000 a
        // second give 3 seconds. If nothing was read, the scripted value stands.
        if (audio.framePosition() > 0) consumed = static_cast<double>(audio.framePosition()) / audio.sampleRate();
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (m_script.beforeResult) m_script.beforeResult(i);
        if (m_script.resultDelaySeconds > 0) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate is never true, so the wait ends only by timeout or a stop request; the
            // check that follows tells the two apart.
            wake.wait_for(lock, stop, std::chrono::duration<double>(m_script.resultDelaySeconds), [] { return false; });
        }
        checkCancellation(stop);
        onResult(results[i]);
    }
    if (m_script.failure) throw SpeechRecognitionError(*m_script.failure);
    return consumed;
}

int ScriptedSpeechRecognizer::analyzeCount() const {
    std::lock_guard lock(m_lock);
    return m_analyzeCount;
}

}  // namespace tovrin
