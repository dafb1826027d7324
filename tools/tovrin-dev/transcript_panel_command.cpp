// transcript panel-replay: the transcript panel's selection model and sidebar
// state over a scripted timeline, with the Moment menus of the file's tagged
// Moments, one JSON record per step.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/transcriptpanel/transcript_panel_replay.h"
#include "Tovrin/viewerchrome/transcript_moment_menu_replay.h"

#include <stdexcept>

namespace tovrin::dev {
namespace {

TOVRIN_DEV_COMMAND("transcript panel-replay",
                   "Replay keys, clicks, loads, find text, corpus changes and Moment menus on a transcript panel: "
                   "--segments FILE.json --script FILE.json",
                   {}, [](Arguments& a) {
                       const Json segments = readJsonFile(a.required("segments"));
                       const Json script = readJsonFile(a.required("script"));
                       ensureCoreApplication();
                       try {
                           TranscriptMomentMenuReplay moments;
                           printJson(runTranscriptPanelReplay(segments, script, &moments));
                       } catch (const std::invalid_argument& error) {
                           throw CommandError(error.what(), 2);
                       }
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
