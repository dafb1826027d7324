// tovrin-dev commands for transcript sidecars and their exports: where a
// sidecar lives, loading, validating and writing it through the same checks
// the application uses, a media file's revision, caption exports and the
// status text the inspector shows.
#include "command_registry.h"
#include "transcript_status_name.h"

#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcripts.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Returns the single positional word. None and two or more are both refused, and what completes
// the message, as in "expected exactly one MEDIA path".
std::string onlyPositional(const Arguments& a, const char* what) {
    if (a.positional().size() != 1) throw CommandError(std::string("expected exactly one ") + what);
    return a.positional().front();
}

// Being noreturn, it lets the commands use value() straight after an "if (!loaded) fail(...)"
// line, with no else branch.
[[noreturn]] void fail(const TranscriptSidecarFailure& failure) { throw CommandError(failure.description()); }

// Times are printed as ISO 8601 text, the size as a number.
Json revisionJson(const TranscriptSourceRevision& r) {
    return {{"fileSize", r.fileSize}, {"modifiedAt", json::formatISO8601(r.modifiedAt)}, {"changedAt", json::formatISO8601(r.changedAt)}};
}

// Standard input as one string, refusing more than a sidecar may hold.
std::string readStandardInput() {
    // Collects the chunks as raw bytes; nothing is decoded or trimmed here.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) {
            // A signal may interrupt the read before any data arrives. That is no error, so the
            // read is repeated.
            if (errno == EINTR) continue;
            throw CommandError(std::string("cannot read standard input: ") + std::strerror(errno));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk and not at the end, so endless input is stopped at most one
        // buffer (65536 bytes) past the limit. Exactly kMaximumBytes is still accepted. The size
        // in the message is what was read so far, not the full length of the input.
        if (static_cast<std::int64_t>(bytes.size()) > TranscriptSidecarError::kMaximumBytes)
            throw CommandError(TranscriptSidecarError::tooLarge(static_cast<std::int64_t>(bytes.size()), TranscriptSidecarError::kMaximumBytes)
                                   .description());
    }
    return bytes;
}

// The match is exact and case-sensitive: "vtt" and "webVTT" both select WebVTT, while "SRT" is
// refused.
TranscriptExportFormat parseFormat(const std::string& text) {
    if (text == "srt") return TranscriptExportFormat::srt;
    if (text == "vtt" || text == "webVTT") return TranscriptExportFormat::webVTT;
    if (text == "json") return TranscriptExportFormat::json;
    throw CommandError("--format must be srt, vtt or json, not \"" + text + "\"");
}

// A file that cannot be examined gives a default SystemTime instead of an error, so the status
// command can still print when the media itself is gone. Otherwise the seconds and nanoseconds are
// added and cut down to the clock's own tick.
SystemTime modificationTimeOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return SystemTime{};
    using namespace std::chrono;
    return SystemTime(duration_cast<SystemTime::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

TOVRIN_DEV_COMMAND("sidecar path", "The transcript sidecar path of MEDIA", {}, [](Arguments& a) {
    const std::string media = onlyPositional(a, "MEDIA path");
    // The path is worked out whether or not a sidecar is there; "exists" tells the two cases
    // apart, and a missing sidecar is not an error for this command.
    printJson({{"media", media}, {"sidecar", TranscriptSidecar::url(media).string()}, {"exists", TranscriptSidecar::exists(media)}});
    return 0;
});

TOVRIN_DEV_COMMAND("sidecar load", "Read, decode and validate the sidecar of MEDIA; print the document", {}, [](Arguments& a) {
    auto loaded = TranscriptSidecar::load(onlyPositional(a, "MEDIA path"));
    if (!loaded) fail(loaded.failure());
    printJson(loaded.value().toJson());
    return 0;
});

TOVRIN_DEV_COMMAND("sidecar validate", "Read, decode and validate the sidecar FILE itself", {}, [](Arguments& a) {
    const std::string file = onlyPositional(a, "sidecar FILE");
    // Takes the sidecar's own path, whereas load in the command above takes the media path and
    // finds the sidecar from it.
    auto loaded = TranscriptSidecar::loadFile(file);
    if (!loaded) fail(loaded.failure());
    const auto& d = loaded.value();
    const auto completion = d.effectiveCompletion();
    // "valid" can be the constant true because a file that does not load has already ended the
    // command through fail.
    printJson({{"file", file},
               {"valid", true},
               {"schemaVersion", d.schemaVersion},
               {"segmentCount", d.segments.size()},
               {"completionState", rawValue(completion.state)},
               {"finalizedThroughSeconds", completion.finalizedThroughSeconds}});
    return 0;
});

TOVRIN_DEV_COMMAND("sidecar write", "Write the document on standard input as the sidecar of MEDIA", {}, [](Arguments& a) {
    // Resolved before standard input is read, so a wrong argument is reported at once and not
    // after waiting for a document.
    const std::string media = onlyPositional(a, "MEDIA path");
    // The whole document is decoded and validated before anything is written, so bad input ends
    // the command with an existing sidecar still as it was.
    auto decoded = TranscriptSidecar::decodeAndValidate(readStandardInput());
    if (!decoded) fail(decoded.failure());
    auto written = TranscriptSidecar::write(decoded.value(), media);
    if (!written) fail(written.failure());
    printJson({{"media", media}, {"sidecar", written.value().string()}});
    return 0;
});

TOVRIN_DEV_COMMAND("sidecar revision", "The source revision of FILE (size, modification and change times)", {}, [](Arguments& a) {
    auto revision = TranscriptSourceRevision::forFile(onlyPositional(a, "FILE"));
    if (!revision) fail(revision.failure());
    printJson(revisionJson(revision.value()));
    return 0;
});

TOVRIN_DEV_COMMAND("transcript export", "Export the sidecar of MEDIA: --format srt|vtt|json MEDIA [-o OUT]", {}, [](Arguments& a) {
    const auto format = parseFormat(a.required("format"));
    // The output option gives the starting value, and a "-o" among the positional words replaces
    // it. Without either, the export goes to standard output.
    std::optional<std::string> output = a.value("output");
    std::vector<std::string> rest;
    const auto& words = a.positional();
    // Separates "-o OUT" from the media path, in either order. For "talk.mp4 -o a.srt -o b.srt",
    // rest holds talk.mp4 and output ends as b.srt, since the last one wins.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-o") {
            if (i + 1 >= words.size()) throw CommandError("-o needs an output path");
            // The extra increment consumes the path, so it is not counted as a second MEDIA word.
            output = words[++i];
        } else {
            rest.push_back(words[i]);
        }
    }
    if (rest.size() != 1) throw CommandError("expected exactly one MEDIA path");
    auto loaded = TranscriptSidecar::load(rest.front());
    if (!loaded) fail(loaded.failure());
    const std::string bytes = exportData(loaded.value(), format);  // a JSON encoding error reaches main as a one-line message
    if (!output) {
        // Only the export's own bytes go to standard output here, with no added newline and no
        // JSON summary, so the output can be piped into a file unchanged.
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        return 0;
    }
    // The returned error tests true only on failure. The bytes were fully produced before this
    // point, so a failed load or encoding never touches the output file.
    if (auto error = writeFileAtomically(*output, bytes, AtomicWriteOptions{0644, 0}))
        throw CommandError("cannot write " + *output + ": " + error.message());
    printJson({{"media", rest.front()}, {"output", *output}, {"format", rawValue(format)}, {"bytes", bytes.size()}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcript status", "The transcript status text of MEDIA", {}, [](Arguments& a) {
    const std::string media = onlyPositional(a, "MEDIA path");
    auto loaded = TranscriptSidecar::load(media);
    std::optional<TranscriptStatus> status;
    if (!loaded) {
        // A missing sidecar is an ordinary answer, the status "none". Other load failures, such as
        // a document that does not validate, end the command with their message.
        if (!loaded.failure().isNoSuchFile()) fail(loaded.failure());
        status = TranscriptStatus::none();
    } else {
        // If the sidecar's date cannot be had, a default time is used and the status is still
        // printed.
        const auto sidecarDate = TranscriptSidecar::modificationDate(media).value_or(SystemTime{});
        auto summary = TranscriptSummary::of(loaded.value(), media, parentDirectoryPath(media), modificationTimeOf(media), sidecarDate);
        // Only a partial completion state gives "partial"; any other state counts as transcribed.
        // The state is read before the summary is moved, and just one of the two branches runs, so
        // the summary is moved once.
        status = summary.completionState == TranscriptCompletion::State::partial ? TranscriptStatus::partial(std::move(summary))
                                                                                 : TranscriptStatus::transcribed(std::move(summary));
    }
    printJson({{"media", media}, {"status", transcriptStatusKindName(status->kind())}, {"label", status->label()}});
    return 0;
});

}  // namespace
