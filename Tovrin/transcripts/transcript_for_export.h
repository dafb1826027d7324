#pragma once
// The transcript reads and writes of an export: the source's transcript as
// the export takes it, and the sidecar written beside each output.
//
//   auto source = BlockingFrameworkWork::exportTranscript().run(stop, [&] {
//       return ExportTranscriptSidecars::loadSourceTranscript(media);
//   });
//   ExportTranscriptSidecars::writeSidecar(sliced, "/Exports/Talk.mov");   // "/Exports/Talk.mov.transcript.json"
//
// Blocking and callable from any thread; an export runs them on the
// "export-transcript" gate so its reads and writes never overlap.

#include "Tovrin/transcripts/transcript_document.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrin {

class TranscriptSidecarFailure;

// A sidecar failure as an error to throw.
class TranscriptForExportError : public std::runtime_error {
public:
    explicit TranscriptForExportError(const TranscriptSidecarFailure& failure);
};

// The media's sidecar, read, decoded and validated; throws
// TranscriptForExportError on the first failure.
TranscriptDocument readTranscriptSidecar(const std::string& media);

// The transcript steps of an export that read and write sidecars; the
// steps that build a clip's or a merged output's transcript are declared
// with the clip export worker.
namespace ExportTranscriptSidecars {

// The source's transcript, or nothing when it is missing, unreadable or
// invalid (never an error). A document without an asset identifier gets a
// new one, and the source's sidecar is given it through the sidecar's
// atomic write; that write is skipped when the sidecar changed since it was
// read (size, modification time, inode), so a transcription that wrote it
// meanwhile is not lost, and a failed write is ignored.
std::optional<TranscriptDocument> loadSourceTranscript(const std::string& media);
// The same, calling afterRead between the read and the write-back (where a
// concurrent writer may get in).
std::optional<TranscriptDocument> loadSourceTranscript(const std::string& media,
                                                       const std::function<void()>& afterRead);

// Writes the document as the sidecar of the output; throws
// TranscriptForExportError when the write fails.
void writeSidecar(const TranscriptDocument& document, const std::string& output);

}  // namespace ExportTranscriptSidecars

}  // namespace tovrin
