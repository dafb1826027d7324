// tovrin-dev commands of one-time transcription: the pre-check of a
// selection of files, printed as JSON.
//
//   tovrin-dev transcription preflight a.mov b.mp3 [--durations FILE] [--estimator FILE] [--speed R]
//
// --durations: a JSON object from resolved media path to seconds, the
// durations the caller already knows. --estimator: the stored estimator
// JSON (the default estimator of the engine's speed without it).
#include "command_registry.h"

#include "Tovrin/transcription/transcription.h"
#include "Tovrin/transcriptioncoordinator/transcription_selection.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

Json pathsJson(const std::vector<QUrl>& urls) {
    Json out = Json::array();
    for (const auto& url : urls) out.push_back(url.toLocalFile().toStdString());
    return out;
}

KnownMediaDurations durationsFrom(const Arguments& a) {
    KnownMediaDurations known;
    const auto file = a.value("durations");
    // Without the option the map stays empty, which is no error.
    if (!file) return known;
    const Json object = readJsonFile(*file);
    // This check has to precede items(), which also walks arrays and gives their indexes as keys:
    // [12.5] would otherwise be taken as a file named "0" that lasts 12.5 seconds.
    if (!object.is_object()) throw CommandError("--durations names a JSON object from media path to seconds");
    for (const auto& [path, seconds] : object.items()) {
        // The path is named here because the JSON library's own conversion error would not say
        // which entry is at fault. Whole numbers pass as well, so 90 is stored as 90.0, while the
        // string "90" is refused.
        if (!seconds.is_number()) throw CommandError("the duration of " + path + " is not a number");
        known[path] = seconds.get<double>();
    }
    return known;
}

}  // namespace

TOVRIN_DEV_COMMAND("transcription preflight",
                   "Pre-check a selection for one-time transcription: <paths...> [--durations FILE]"
                   " [--estimator FILE] [--speed R]",
                   {}, [](Arguments& a) {
                       // The one speed serves twice: it shapes the default estimator and is passed
                       // again with each estimate. With --estimator the stored estimator replaces
                       // the default one entirely, but --speed still reaches the estimate call.
                       const double speed = a.optionalDouble("speed").value_or(SpeechAnalyzerEngine::kNominalRealtimeSpeed);
                       auto estimator = TranscriptionETAEstimator::defaultEstimator(speed);
                       if (const auto file = a.value("estimator")) {
                           try {
                               estimator = TranscriptionETAEstimator::fromJson(readJsonFile(*file));
                           } catch (const json::DecodingError& e) {
                               // Only a decoding error is reworded to name the file; other
                               // exceptions, such as those for a file that cannot be read, leave
                               // as they are.
                               throw CommandError("the estimator in " + *file + " is not valid: " + e.what());
                           }
                       }
                       std::vector<QUrl> urls;
                       for (const auto& path : a.positional())
                           urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
                       // The callback turns media seconds into a processing estimate. It refers to
                       // the local estimator and speed, so it may be called only while this
                       // command is running.
                       const auto check = preflightTranscriptionSelection(
                           urls, durationsFrom(a), [&](double seconds) { return estimator.estimate(seconds, 0, speed); });
                       // The value stays null when the pre-check gives no range, so the key is
                       // printed either way. displayText is added to the object that the range
                       // writes for itself.
                       Json estimate = nullptr;
                       if (const auto& range = check.estimatedProcessingRange) {
                           estimate = range->toJson();
                           estimate["displayText"] = range->displayText();
                       }
                       printJson(Json{{"eligiblePaths", pathsJson(check.eligibleURLs)},
                                      {"existingTranscriptPaths", pathsJson(check.existingTranscriptURLs)},
                                      {"unavailableCount", check.unavailableCount},
                                      {"unsupportedCount", check.unsupportedCount},
                                      {"knownMediaDurationSeconds", check.knownMediaDurationSeconds},
                                      {"unknownDurationCount", check.unknownDurationCount},
                                      {"estimatedProcessingRange", estimate}});
                       return 0;
                   });
