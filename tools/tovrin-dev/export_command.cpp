// Clip export from outside: the stored export options, one range or several
// ranges of a file through the production worker, and the render size of
// re-encoded exports. Failures exit 1 with "<case>: <message>" on standard
// error; a failed export removes the file it was writing.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/clipexport/clipexport.h"
#include "Tovrin/clipexport/worker/clip_export_worker.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QSettings>
#include <QString>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

Json optionsJson(const ClipExportOptions& options) {
    return {{"mode", clipExportModeRawValue(options.mode)},
            {"modeTitle", clipExportModeTitle(options.mode)},
            {"paddingSeconds", options.paddingSeconds},
            {"writesSidecar", options.writesSidecar},
            {"stripsIdentifyingMetadata", options.stripsIdentifyingMetadata}};
}

// Only these two lower-case words pass: True, 1 and an empty value are refused. The caller's name
// for the option leads the error.
bool parseBool(const std::string& text, const std::string& what) {
    if (text == "true") return true;
    if (text == "false") return false;
    throw CommandError(what + " is true or false: " + text);
}

// S-E: a start and an end in seconds, the end after the first '-' past the start's sign.
ClipRange parseRange(const std::string& text) {
    // The search starts at index 1, so a leading minus stays with the start: -2-5 splits at index
    // 2 into -2 and 5, and 3--1 gives 3 and -1. An empty text finds no dash and is refused.
    const auto dash = text.find('-', 1);
    if (dash == std::string::npos) throw CommandError("a range is START-END: " + text);
    return {parseDouble(text.substr(0, dash), "START"), parseDouble(text.substr(dash + 1), "END")};
}

// The list keeps the typed order and any repeats, and exportComposition receives it that way. One
// part that cannot be read throws and drops the whole list.
std::vector<ClipRange> parseRanges(const std::string& text) {
    std::vector<ClipRange> ranges;
    for (const auto& part : splitCommas(text)) ranges.push_back(parseRange(part));
    return ranges;
}

ClipExportMode parseMode(const std::string& text) {
    if (auto mode = clipExportModeFromRawValue(text)) return *mode;
    throw CommandError("--mode is fast or webPlayback: " + text);
}

// Body of both export range and export composition; the flag decides which worker call runs. The
// arguments and the output path are checked before the worker is made, so a refusal up to there
// has written nothing.
int runExport(Arguments& a, bool composition) {
    const std::string source = a.required("source");
    const std::vector<ClipRange> ranges = parseRanges(a.required("ranges"));
    // The test also refuses an empty list for a single range, which ranges.front() below depends
    // on.
    if (!composition && ranges.size() != 1) throw CommandError("export range takes one range; export composition joins several");
    const ClipExportMode mode = parseMode(a.required("mode"));
    // An unknown name gives an empty result, which must be ruled out before *container is used
    // below.
    const auto container = ClipExportOutputContainer::named(a.required("container"));
    if (!container) throw CommandError("--container is mov, mp4, m4v or m4a");
    const std::string out = a.required("out");
    const bool strip = a.has("strip");
    // A source file is never an output.
    if (clipExportProtectedPaths({source}).count(standardizedClipExportPath(out)))
        throw CommandError("protectedSource: " + ClipExportFailure::protectedSourceDescription(clipExportFileName(out)));
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // existing. The check must stay ahead of the export: the handler below removes out on failure,
    // and would otherwise delete a file that was there before the command ran.
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(out, ignored)))
        throw CommandError("mediaWrite: " + out + " already exists");
    const ClipExportWorker worker = ClipExportWorker::production();
    // Nothing in this command requests a stop; the source is here to supply the token the worker's
    // calls take.
    std::stop_source stop;
    try {
        if (composition)
            worker.exportComposition(source, ranges, mode, *container, strip, out, stop.get_token());
        else
            worker.exportRange(source, ranges.front(), mode, *container, strip, out, stop.get_token());
    } catch (const std::exception& e) {
        // This form of remove reports through the error code, so a file that was never created, or
        // one that cannot be removed, does not replace the export's own error.
        std::filesystem::remove(out, ignored);
        throw CommandError(mergeFailureCaseName(e) + ": " + e.what());
    }
    Json rangesJson = Json::array();
    for (const auto& range : ranges) rangesJson.push_back({{"start", range.start}, {"end", range.end}});
    printJson({{"output", out},
               {"mode", clipExportModeRawValue(mode)},
               {"container", container->fileType},
               {"strip", strip},
               {"ranges", rangesJson}});
    return 0;
}

TOVRIN_DEV_COMMAND("export options",
                   "Print the clip export options stored in the user defaults; --save K=V (mode, paddingSeconds, "
                   "writesSidecar, stripsIdentifyingMetadata) changes them and saves all four first",
                   {}, [](Arguments& a) {
                       const std::filesystem::path file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
                       QSettings defaults(QString::fromStdString(file.string()), QSettings::IniFormat);
                       ClipExportOptions options = ClipExportOptions::load(defaults);
                       // Pairs are applied in the order given, so a later --save for the same key
                       // wins.
                       const auto saves = a.values("save");
                       for (const auto& pair : saves) {
                           // The split is at the first equals sign: mode=fast gives the key mode
                           // and the value fast, and an equals sign further on stays in the value.
                           const auto equals = pair.find('=');
                           if (equals == std::string::npos) throw CommandError("--save is KEY=VALUE: " + pair);
                           const std::string key = pair.substr(0, equals), value = pair.substr(equals + 1);
                           // Changes collect in options. A bad value or an unknown key throws
                           // before the save below, so the stored options stay unchanged even if
                           // earlier pairs were good.
                           if (key == "mode")
                               options.mode = parseMode(value);
                           else if (key == "paddingSeconds")
                               options.paddingSeconds = parseDouble(value, "paddingSeconds");
                           else if (key == "writesSidecar")
                               options.writesSidecar = parseBool(value, "writesSidecar");
                           else if (key == "stripsIdentifyingMetadata")
                               options.stripsIdentifyingMetadata = parseBool(value, "stripsIdentifyingMetadata");
                           else
                               throw CommandError("no export option named " + key);
                       }
                       if (!saves.empty()) {
                           options.save(defaults);
                           // sync writes at once and brings status up to date. Without it
                           // QSettings would write later, and a failed write would not show here.
                           defaults.sync();
                           if (defaults.status() != QSettings::NoError) throw CommandError("the options could not be saved in " + file.string());
                       }
                       Json out = optionsJson(options);
                       out["file"] = file.string();
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("export range",
                   "Export one range of --source F (--ranges S-E) with --mode fast|webPlayback into --container "
                   "mov|mp4|m4v|m4a at --out PATH [--strip]",
                   {"strip"}, [](Arguments& a) { return runExport(a, false); });

TOVRIN_DEV_COMMAND("export composition",
                   "Join the ranges of --source F (--ranges S-E,S-E...) with --mode fast|webPlayback into --container "
                   "mov|mp4|m4v|m4a at --out PATH [--strip]",
                   {"strip"}, [](Arguments& a) { return runExport(a, true); });

TOVRIN_DEV_COMMAND("export render-size", "Print the picture size a re-encoded export of the --source files would have",
                   {}, [](Arguments& a) {
                       std::vector<SupercutWindow> windows;
                       // The range 0 to 0 is a filler, as this command takes no ranges.
                       for (const auto& source : a.values("source")) windows.push_back({source, {0, 0}});
                       // Positional files follow the --source files however they were typed: b.mov
                       // --source a.mov gives a.mov, then b.mov.
                       for (const auto& source : a.positional()) windows.push_back({source, {0, 0}});
                       std::stop_source stop;
                       try {
                           const DisplaySize size = clipExportRenderSize(windows, stop.get_token());
                           printJson({{"width", size.width}, {"height", size.height}});
                       } catch (const std::exception& e) {
                           throw CommandError(mergeFailureCaseName(e) + ": " + e.what());
                       }
                       return 0;
                   });

}  // namespace
