// tovrin-dev commands for the speech engine: the locale catalogue and its
// resolution, the model status, recognition of one audio file or chunk (with
// the PocketSphinx recogniser or a scripted one), window extraction, the
// stale-file sweep of the private temporary folder, whole-file transcription
// with checkpoints and resume, the time estimator and batch outcomes.
#include "command_registry.h"
#include "recognizer_option.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "Tovrin/transcription/transcription.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Exposes the speech engine as small commands that each print one JSON value on success. The
// engine commands build a fresh SpeechAnalyzerEngine with engineFrom, where an absent option
// leaves the configuration's default, then run an operation and print its result; the sweep calls
// the engine's static function instead. The eta and outcomes commands need no engine object: they
// decode JSON, run one calculation and encode the answer. Cancellation goes through a stop_source,
// set by CancelTimer after a delay or by transcribe after a number of checkpoints.
SpeechAnalyzerEngine engineFrom(const Arguments& a, std::function<void(double, double)> windowPlanned = {}) {
    SpeechAnalyzerEngine::Configuration config;
    config.windowPlanned = std::move(windowPlanned);
    if (auto root = a.value("model-root")) config.modelRoot = *root;
    if (auto preference = a.value("preference")) {
        // The lambda keeps its own copy of the text, since the engine may call it after this
        // function has returned.
        config.localePreference = [value = *preference] { return std::optional<std::string>(value); };
    }
    if (auto locale = a.value("locale")) config.currentLocale = [value = *locale] { return value; };
    if (auto folder = a.value("temp-folder")) config.temporaryFolder = std::filesystem::path(*folder);
    if (auto window = a.optionalDouble("window-seconds")) {
        // Written as a negation so that NaN is refused along with 0 and negative numbers.
        if (!(*window > 0)) throw CommandError("--window-seconds is a positive number");
        config.windowSeconds = *window;
    }
    config.recognizer = recognizerFrom(a);
    return SpeechAnalyzerEngine(config);
}

// Refuses none as well as two or more, so a stray extra word is an error and is not silently
// ignored.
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
    // The source is held by reference and must outlive the timer, so callers declare it outside
    // the timer's block. Without a delay no thread is started and the destructor has nothing to
    // join.
    CancelTimer(std::stop_source& source, std::optional<std::int64_t> afterMs) {
        if (!afterMs) return;
        m_thread = std::thread([this, &source, ms = *afterMs] {
            std::unique_lock lock(m_lock);
            // The condition is tested before waiting, so work that ended early is noticed even if
            // its notification came first. wait_for returns false only when the time ran out with
            // m_finished still false, and only then is a stop requested.
            if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; })) source.request_stop();
        });
    }
    ~CancelTimer() {
        {
            // The inner block releases the lock before the join. Held any longer, it would keep
            // the thread from leaving its wait, and the join would not return.
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        // Once joined, the timer can no longer touch the source, which may then be destroyed.
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;  // guarded by m_lock
    // Assigned in the constructor's body, when the lock and the condition its thread uses already
    // exist.
    std::thread m_thread;
};

// One body for both recognise commands; chunk picks the engine call. A missing --offset means 0,
// but --total has no default.
int recognizeCommand(Arguments& a, bool chunk) {
    const std::string audio = onlyPositional(a, "audio file");
    const double offset = a.optionalDouble("offset").value_or(0);
    const auto total = a.optionalDouble("total");
    if (!total) throw CommandError("--total is required");
    const auto engine = engineFrom(a);
    const std::string locale = engine.resolveLocale();
    Json events = Json::array();
    // Guards events, so the progress handler may be called from a thread other than this one.
    std::mutex eventsLock;
    const TranscriptionProgressHandler progress = [&](const TranscriptionProgressEvent& e) {
        std::lock_guard lock(eventsLock);
        events.push_back(e.toJson());
    };
    std::stop_source stop;
    SpeechAnalyzerEngine::SpeechResult result;
    {
        // Lives only as long as the recognition. The end of the block wakes and joins it, also
        // when an exception passes through, so a long --cancel-after does not hold up the output
        // of a short file.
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
    // If this throws, nothing is printed, so a printed locale stands for a preparation that went
    // through.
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
                       // Equal values are refused too: a window has to have some length.
                       if (!start || !end || *end <= *start) throw CommandError("--start and a later --end are required");
                       const auto engine = engineFrom(a);
                       std::stop_source stop;
                       std::filesystem::path chunk;
                       {
                           CancelTimer timer(stop, a.optionalInt("cancel-after"));
                           // Without --total the window's end serves as the total: --start 10
                           // --end 25 passes 25.
                           chunk = engine.extractAudio(media, {}, *start, *end, a.optionalDouble("total").value_or(*end),
                                                       stop.get_token());
                       }
                       // The chunk is left to the caller; this command does not delete it.
                       printJson({{"path", chunk.string()}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("speech sweep", "Remove day-old chunk files from the private folder [--now EPOCH] [--temp-folder DIR]",
                   {}, [](Arguments& a) {
                       const std::filesystem::path folder = a.value("temp-folder").value_or(
                           TranscriptionTemporaryFolder::privateFolder().string());
                       auto now = std::filesystem::file_time_type::clock::now();
                       if (auto epoch = a.optionalDouble("now")) {
                           // The epoch is in seconds and may have a fraction. File times run on a
                           // clock of their own, hence the conversion below. A later --now makes
                           // fresh files count as old without changing their times.
                           const auto sys = std::chrono::system_clock::time_point(
                               std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(*epoch)));
                           now = std::chrono::file_clock::from_sys(sys);
                       }
                       // A set, so the removed paths print in sorted order.
                       std::set<std::string> before;
                       std::error_code error;
                       // With the error code, a folder that cannot be opened gives an empty
                       // listing and not an exception.
                       for (const auto& e : std::filesystem::directory_iterator(folder, error)) before.insert(e.path().string());
                       // The age limit is in seconds: 24 × 60 × 60 = 86400.
                       SpeechAnalyzerEngine::sweepStaleTemporaryFiles(folder, now, 86400);
                       Json removed = Json::array();
                       for (const auto& path : before) {
                           // Removal is worked out by comparison: a path that was listed before
                           // the sweep and is gone after it counts as removed.
                           if (!std::filesystem::exists(path)) removed.push_back(path);
                       }
                       printJson({{"folder", folder.string()}, {"removed", removed}});
                       return 0;
                   });

// Whole-file transcription. Checkpoints go to DIR as checkpoint-001.json …
// in the order the engine hands them over.
TOVRIN_DEV_COMMAND("transcribe", "Transcribe a media file window by window: <media> [--resume FILE] "
                                 "[--checkpoints DIR] [--recognizer pocketsphinx|script:FILE] [--locale ID] "
                                 "[--cancel-after-window K] [--window-seconds S]",
                   {}, [](Arguments& a) {
                       const std::string media = onlyPositional(a, "media file");
                       std::optional<TranscriptDocument> previous;
                       if (auto resume = a.value("resume")) {
                           std::string bytes;
                           // An error code converts to false on success, so this branch is the
                           // failure.
                           if (auto error = readFile(*resume, bytes)) {
                               throw CommandError("cannot read " + *resume + ": " + error.message());
                           }
                           try {
                               // Decoded before the engine is built, so an unusable --resume file
                               // ends the command before any work starts.
                               previous = TranscriptDocument::decode(bytes);
                           } catch (const std::exception& e) {
                               throw CommandError(*resume + " is not a transcript document: " + e.what());
                           }
                       }
                       const auto folder = a.value("checkpoints");
                       const auto cancelAfter = a.optionalInt("cancel-after-window");
                       if (cancelAfter && *cancelAfter < 1) throw CommandError("--cancel-after-window is at least 1");

                       Json windows = Json::array();
                       Json events = Json::array();
                       Json written = Json::array();
                       // The callback writes to windows by reference, so windows is declared
                       // before the engine and outlives it.
                       auto engine = engineFrom(a, [&](double start, double end) {
                           windows.push_back({{"start", start}, {"end", end}});
                       });
                       std::stop_source stop;
                       // Counts the checkpoints of this run, with or without --checkpoints,
                       // because --cancel-after-window and the cancel message need the number even
                       // if no files are written.
                       std::int64_t count = 0;
                       const TranscriptCheckpoint checkpoint = [&](const TranscriptDocument& partial) {
                           ++count;
                           if (folder) {
                               char name[32];
                               // Padding to three digits keeps the names in order when sorted, up
                               // to 999: 7 gives checkpoint-007.json and 1000 gives
                               // checkpoint-1000.json.
                               std::snprintf(name, sizeof name, "checkpoint-%03lld.json", static_cast<long long>(count));
                               const auto path = std::filesystem::path(*folder) / name;
                               if (auto error = writeFileAtomically(path, encodeTranscriptJson(partial), {0600, 0700})) {
                                   throw CommandError("cannot write " + path.string() + ": " + error.message());
                               }
                               written.push_back(path.string());
                           }
                           // Comes after the write, so --cancel-after-window 2 leaves
                           // checkpoint-001.json and checkpoint-002.json on disk. This is only a
                           // request; the run ends when the engine acts on the token.
                           if (cancelAfter && count >= *cancelAfter) stop.request_stop();
                       };
                       const TranscriptionProgressHandler progress = [&](const TranscriptionProgressEvent& e) {
                           events.push_back(e.toJson());
                       };
                       TranscriptDocument document;
                       try {
                           // Without --resume, previous is empty and there is no earlier
                           // transcript to go on from.
                           document = engine.transcribe(media, previous, progress, checkpoint, stop.get_token());
                       } catch (const CancellationError&) {
                           // A cancelled run prints no JSON, so its windows and events are lost;
                           // checkpoint files already written stay.
                           throw CommandError("transcription cancelled after " + std::to_string(count) + " window(s)");
                       }
                       printJson({{"document", document.toJson()}, {"windows", windows}, {"checkpoints", written},
                                  {"events", events}});
                       return 0;
                   });

// An estimator given inline ("{...}") or as a file.
Json jsonArgument(const std::string& value) {
    // The very first character decides. A leading space before the brace makes the value a file
    // name, and an empty value goes to the file branch as well.
    if (!value.empty() && value.front() == '{') {
        try {
            return json::parse(value);
        } catch (const std::exception& e) {
            throw CommandError(std::string("not JSON: ") + e.what());
        }
    }
    return readJsonFile(value);
}

// Reads the estimator from the option. If the option is absent, required decides between an error
// and the default estimator for this speed.
TranscriptionETAEstimator estimatorArgument(const Arguments& a, double speed, bool required) {
    const auto text = a.value("estimator");
    if (!text) {
        if (required) throw CommandError("--estimator is required");
        return TranscriptionETAEstimator::defaultEstimator(speed);
    }
    try {
        // A CommandError from jsonArgument is not caught here and keeps its own message; only JSON
        // of the wrong shape is reworded.
        return TranscriptionETAEstimator::fromJson(jsonArgument(*text));
    } catch (const json::DecodingError& e) {
        throw CommandError(std::string("--estimator is not an estimator: ") + e.what());
    }
}

double speedArgument(const Arguments& a) {
    const double speed = a.optionalDouble("speed").value_or(SpeechAnalyzerEngine::kNominalRealtimeSpeed);
    // The negated test catches 0, negative numbers and NaN; isfinite catches infinity, which would
    // pass it.
    if (!(speed > 0) || !std::isfinite(speed)) throw CommandError("--speed is a positive number");
    return speed;
}

// Takes the name without dashes, as the lookup needs it; the message adds them.
double requiredDouble(const Arguments& a, const char* name) {
    const auto value = a.optionalDouble(name);
    if (!value) throw CommandError(std::string("--") + name + " is required");
    return *value;
}

TOVRIN_DEV_COMMAND("eta estimate", "Remaining-time estimate: --media S [--done F] [--estimator JSON|FILE] [--speed R]",
                   {}, [](Arguments& a) {
                       const double speed = speedArgument(a);
                       // The speed has to be read first, because the default estimator is built
                       // from it.
                       const auto estimator = estimatorArgument(a, speed, false);
                       const auto estimate =
                           estimator.estimate(requiredDouble(a, "media"), a.optionalDouble("done").value_or(0), speed);
                       // Having no estimate is an answer and not a failure, so it prints null and
                       // exits 0.
                       if (!estimate) {
                           printJson(nullptr);
                           return 0;
                       }
                       Json out = estimate->toJson();
                       out["displayText"] = estimate->displayText();
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("eta sample", "Fold one successful file into an estimator: --media S --processing P "
                                 "--estimator JSON|FILE [--speed R]",
                   {}, [](Arguments& a) {
                       const double speed = speedArgument(a);
                       // Required here, unlike in the estimate command: the sample is folded into
                       // a given estimator and not into the default one.
                       auto estimator = estimatorArgument(a, speed, true);
                       estimator.recordSample(requiredDouble(a, "media"), requiredDouble(a, "processing"), speed);
                       printJson(estimator.toJson());
                       return 0;
                   });

Json arrayFile(const Arguments& a) {
    Json list = readJsonFile(onlyPositional(a, "JSON file"));
    // An object has to be refused here, since the callers' loops would otherwise run over its
    // values as if they were items.
    if (!list.is_array()) throw CommandError("the file does not hold a JSON array");
    return list;
}

TOVRIN_DEV_COMMAND("outcomes summary", "Summary line of a batch: FILE (array of outcomes) --total N", {}, [](Arguments& a) {
    std::vector<TranscriptionItemOutcome> outcomes;
    const Json list = arrayFile(a);
    // Given by the caller and not taken from the list's length, so the total may also cover files
    // that have no outcome.
    const std::int64_t total = a.requiredInt("total");
    try {
        // One item that does not decode fails the whole command; no summary is printed for the
        // others.
        for (const auto& item : list) outcomes.push_back(decodeTranscriptionItemOutcome(item));
    } catch (const json::DecodingError& e) {
        throw CommandError(std::string("not an outcome: ") + e.what());
    }
    printJson({{"summaryText", TranscriptionItemOutcome::summaryText(outcomes, total)}});
    return 0;
});

TOVRIN_DEV_COMMAND("outcomes fraction", "Weighted completion of a batch: FILE (array of "
                                        "{id, estimatedWorkSeconds?, completionFraction})",
                   {}, [](Arguments& a) {
                       std::vector<TranscriptionBatchWorkItem> items;
                       try {
                           // The loop keeps the returned array alive until it ends. A CommandError
                           // from arrayFile passes the catch below with its own message.
                           for (const auto& item : arrayFile(a)) {
                               // Thrown as a DecodingError so that the catch below gives it the
                               // same wording as a missing field.
                               if (!item.is_object()) throw json::DecodingError("an item is not an object");
                               // Of the three fields only estimatedWorkSeconds may be absent; a
                               // missing id or completionFraction ends the command.
                               items.push_back({json::requireString(item, "id"),
                                                json::optionalNumber(item, "estimatedWorkSeconds"),
                                                json::requireNumber(item, "completionFraction")});
                           }
                       } catch (const json::DecodingError& e) {
                           throw CommandError(std::string("not a batch item: ") + e.what());
                       }
                       const auto fraction = TranscriptionBatchWorkItem::overallFraction(items);
                       // A missing fraction prints as null, which keeps it apart from a batch that
                       // stands at 0.
                       printJson({{"overallFraction", fraction ? Json(*fraction) : Json(nullptr)}});
                       return 0;
                   });

}  // namespace
