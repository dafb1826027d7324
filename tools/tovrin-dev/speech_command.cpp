// tovrin-dev commands for the speech engine: the locale catalogue and its
// resolution, the model status, recognition of one audio file or chunk (with
// the PocketSphinx recogniser or a scripted one), window extraction and the
// stale-file sweep of the private temporary folder.
#include "command_registry.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "Tovrin/transcription/transcription.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

std::shared_ptr<SpeechRecognizer> recognizerFrom(const Arguments& a) {
    const std::string choice = a.value("recognizer").value_or("pocketsphinx");
    if (choice == "pocketsphinx") return PocketSphinxRecognizer::shared();
    if (choice.rfind("script:", 0) == 0) {
        const std::string path = choice.substr(7);
        std::ifstream in(path);
        if (!in) throw CommandError("cannot read the recogniser script " + path);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        try {
            return std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::scriptFromJson(json::parse(text)));
        } catch (const std::exception& e) {
            throw CommandError("the recogniser script " + path + " is not valid: " + e.what());
        }
    }
    throw CommandError("--recognizer is pocketsphinx or script:FILE");
}

SpeechAnalyzerEngine engineFrom(const Arguments& a) {
    SpeechAnalyzerEngine::Configuration config;
    if (auto root = a.value("model-root")) config.modelRoot = *root;
    if (auto preference = a.value("preference")) {
        config.localePreference = [value = *preference] { return std::optional<std::string>(value); };
    }
    if (auto locale = a.value("locale")) config.currentLocale = [value = *locale] { return value; };
    if (auto folder = a.value("temp-folder")) config.temporaryFolder = std::filesystem::path(*folder);
    config.recognizer = recognizerFrom(a);
    return SpeechAnalyzerEngine(config);
}

std::string onlyPositional(const Arguments& a, const char* what) {
    if (a.positional().size() != 1) throw CommandError(std::string("expected exactly one ") + what);
    return a.positional().front();
}

Json segmentsJson(const std::vector<TranscriptSegment>& segments) {
    Json list = Json::array();
    for (const auto& s : segments) {
        list.push_back({{"index", s.index}, {"startSeconds", s.startSeconds}, {"durationSeconds", s.durationSeconds}, {"text", s.text}});
    }
    return list;
}

// Requests stop after a delay unless the work finished first.
class CancelTimer {
public:
    CancelTimer(std::stop_source& source, std::optional<std::int64_t> afterMs) {
        if (!afterMs) return;
        m_thread = std::thread([this, &source, ms = *afterMs] {
            std::unique_lock lock(m_lock);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; })) source.request_stop();
        });
    }
    ~CancelTimer() {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;  // guarded by m_lock
    std::thread m_thread;
};

int recognizeCommand(Arguments& a, bool chunk) {
    const std::string audio = onlyPositional(a, "audio file");
    const double offset = a.optionalDouble("offset").value_or(0);
    const auto total = a.optionalDouble("total");
    if (!total) throw CommandError("--total is required");
    const auto engine = engineFrom(a);
    const std::string locale = engine.resolveLocale();
    Json events = Json::array();
    std::mutex eventsLock;
    const TranscriptionProgressHandler progress = [&](const TranscriptionProgressEvent& e) {
        std::lock_guard lock(eventsLock);
        events.push_back(e.toJson());
    };
    std::stop_source stop;
    SpeechAnalyzerEngine::SpeechResult result;
    {
        CancelTimer timer(stop, a.optionalInt("cancel-after"));
        result = chunk ? engine.recognizeChunk(audio, locale, progress, offset, *total, stop.get_token())
                       : engine.recognize(audio, locale, progress, offset, *total, stop.get_token());
    }
    printJson({{"fullText", result.fullText}, {"segments", segmentsJson(result.segments)}, {"events", events}});
    return 0;
}

TOVRIN_DEV_COMMAND("speech locales", "Supported and installed speech locales and the resolved one "
                                     "[--model-root DIR] [--preference ID] [--locale ID]",
                   {}, [](Arguments& a) {
                       const auto engine = engineFrom(a);
                       const std::string resolved = engine.resolveLocale();
                       printJson({{"supported", engine.supportedLocaleIdentifiers()},
                                  {"installed", engine.installedLocaleIdentifiers()},
                                  {"resolved", resolved}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("speech status", "The speech model status of the resolved locale, or null", {}, [](Arguments& a) {
    const auto status = engineFrom(a).assetStatus();
    printJson(status ? Json{{"localeIdentifier", status->localeIdentifier}, {"installed", status->installed}} : Json(nullptr));
    return 0;
});

TOVRIN_DEV_COMMAND("speech prepare", "Resolve the locale, check the model and build the decoder", {}, [](Arguments& a) {
    const auto engine = engineFrom(a);
    engine.prepare();
    printJson({{"prepared", engine.resolveLocale()}});
    return 0;
});

TOVRIN_DEV_COMMAND("speech recognize", "Recognise one audio file: <audio> --offset S --total T "
                                       "[--recognizer pocketsphinx|script:FILE] [--cancel-after MS]",
                   {}, [](Arguments& a) { return recognizeCommand(a, false); });

TOVRIN_DEV_COMMAND("speech recognize-chunk", "Recognise a chunk, repairing an unreadable last second: "
                                             "<file> --offset S --total T [--recognizer ...]",
                   {}, [](Arguments& a) { return recognizeCommand(a, true); });

TOVRIN_DEV_COMMAND("speech extract", "Export a window of a media file to a private M4A: <media> --start S --end E "
                                     "[--total T] [--cancel-after MS]",
                   {}, [](Arguments& a) {
                       const std::string media = onlyPositional(a, "media file");
                       const auto start = a.optionalDouble("start");
                       const auto end = a.optionalDouble("end");
                       if (!start || !end || *end <= *start) throw CommandError("--start and a later --end are required");
                       const auto engine = engineFrom(a);
                       std::stop_source stop;
                       std::filesystem::path chunk;
                       {
                           CancelTimer timer(stop, a.optionalInt("cancel-after"));
                           chunk = engine.extractAudio(media, {}, *start, *end, a.optionalDouble("total").value_or(*end),
                                                       stop.get_token());
                       }
                       printJson({{"path", chunk.string()}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("speech sweep", "Remove day-old chunk files from the private folder [--now EPOCH] [--temp-folder DIR]",
                   {}, [](Arguments& a) {
                       const std::filesystem::path folder = a.value("temp-folder").value_or(
                           TranscriptionTemporaryFolder::privateFolder().string());
                       auto now = std::filesystem::file_time_type::clock::now();
                       if (auto epoch = a.optionalDouble("now")) {
                           const auto sys = std::chrono::system_clock::time_point(
                               std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(*epoch)));
                           now = std::chrono::file_clock::from_sys(sys);
                       }
                       std::set<std::string> before;
                       std::error_code error;
                       for (const auto& e : std::filesystem::directory_iterator(folder, error)) before.insert(e.path().string());
                       SpeechAnalyzerEngine::sweepStaleTemporaryFiles(folder, now, 86400);
                       Json removed = Json::array();
                       for (const auto& path : before) {
                           if (!std::filesystem::exists(path)) removed.push_back(path);
                       }
                       printJson({{"folder", folder.string()}, {"removed", removed}});
                       return 0;
                   });

}  // namespace
