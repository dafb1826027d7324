#pragma once
// What the merge review asks of the clip export service, in one place: each
// call forwards to the service it is given. A test or a tool derives a
// recorder (MergeState::setMergeExportCalls) that notes each question and
// answer, or stands in for a service that is busy.
//
//   struct Recorder : MergeExportCalls {
//       bool runComposition(ClipExportService& s, const MediaComposition& c) override {
//           log(c); return MergeExportCalls::runComposition(s, c);
//       }
//   };
//   state.merge().setMergeExportCalls(std::make_shared<Recorder>());
//
// Main thread only, like the state.

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/composition/media_composition.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class MergeExportCalls {
public:
    virtual ~MergeExportCalls() = default;

    // An operation is active or the service says it is exporting.
    virtual bool isExportRunning(const ClipExportService& exports) {
        return exports.activeOperationID().has_value() || exports.isExporting();
    }
    // True when the composition's job started; otherwise the reason is in lastNote.
    virtual bool runComposition(ClipExportService& exports, const MediaComposition& composition) {
        return exports.runComposition(composition).has_value();
    }
    virtual std::optional<std::string> lastNote(const ClipExportService& exports) { return exports.lastNote(); }
    // Separate clips of every range; true when the export started.
    virtual bool exportSelections(ClipExportService& exports, const std::vector<SourceClipRanges>& selections,
                                  const ClipExportOptions& options, bool forceAsk,
                                  const std::optional<std::string>& query) {
        return exports.exportSelections(selections, options, forceAsk, query).has_value();
    }
    // One file's request (separate clips or one merged output); true when the export started.
    virtual bool exportRequest(ClipExportService& exports, const ClipExportRequest& request) {
        return exports.exportRequest(request).has_value();
    }
};

// The calls given, else the ones that go straight to the service.
inline MergeExportCalls& mergeExportCallsOrDirect(const std::shared_ptr<MergeExportCalls>& calls) {
    static MergeExportCalls direct;
    return calls ? *calls : direct;
}

}  // namespace tovrin
