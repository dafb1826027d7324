#pragma once
// The transcript panel replay's steps for the sections around the rows: the
// file's transcription status and the host's Retry Remaining, clip export,
// padding and media length, selections and the summary bar's Clear, and
// saving an edited Moment against a scripted tag controller.
//
//   {"transcriptStatus":{"file":"one.mov","kind":"partial","finalizedThrough":70,"duration":300,
//                        "failureCode":"TVR-TRN-0042"}}        (kind null: no status)
//   {"retryRemaining":true}  {"retry":true}  {"clipExports":true}  {"padding":0.5}  {"mediaDuration":30}
//   {"select":[1,2]}  {"clearSelection":true}  {"appear":true}  {"disappear":true}
//   {"saveMoment":{"controller":"ok","range":[10,20],"start":11,"end":18,"tagIDs":["…"]}}
//       controller: ok, absent, busy, verifyFails, noSource or changeFails
//
// Each record gains banner (null or {progress, errorCode, retry}), summary
// (null or {title, detail}), spans (what this step published, or null),
// retried (Retry Remaining presses so far) and save (null, or the answer, the
// controller's message and the replacement it was asked for). A malformed
// step throws std::invalid_argument naming it. Main thread.

#include "Tovrin/transcriptpanel/transcript_panel_stack.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class TranscriptStackReplay {
public:
    TranscriptStackReplay(TranscriptSidebarModel& model, std::filesystem::path folder);
    ~TranscriptStackReplay();

    // True when the step is one of these (and was run).
    bool apply(const Json& step, std::size_t at);
    // Adds this step's fields to its record.
    void describe(Json& record);

private:
    TranscriptSidebarModel& m_model;
    std::filesystem::path m_folder;
    TranscriptPanelStack m_stack;
    std::map<std::string, TranscriptStatus> m_statusByPath;
    bool m_hasRetry = false;
    int m_retried = 0;
    std::optional<Json> m_published;
    std::optional<Json> m_save;
};

}  // namespace tovrin
