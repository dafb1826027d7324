// Gathering file type facts from content: images through a decoder's header,
// media through the track list, documents through their first bytes.
#include "Tovrin/files/file_type_facts.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/detail/regular_file.h"
#include "Tovrin/files/detail/type_database.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tovrin {
namespace {

std::optional<std::string> contentType(const std::filesystem::path& path) {
    const auto type = detail::contentTypeForPath(path);
    if (!type) return std::nullopt;
    return type->identifier;
}

// Keeps the first occurrence, so two H.264 tracks list the name once. Order matters to callers
// because equality and hash of the facts compare the lists in sequence.
void appendOnce(std::vector<std::string>& list, std::string name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
}

}  // namespace

FileTypeFacts FileTypeFacts::resolve(TaskLauncher& launcher, const std::filesystem::path& path, MediaKind kind,
                                     std::optional<FileRevision> revision) {
    if (path.empty() || !path.is_absolute() || CloudPlaceholder::isPlaceholder(path))
        return inferred(path, kind, std::move(revision), std::nullopt);

    // The examination runs on its own task: the caller giving up does not stop it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<FileTypeFacts> facts;  // guarded by mutex
    };
    // The task holds its own reference to this block, so the block does not depend on this call's
    // stack frame.
    auto shared = std::make_shared<Shared>();
    // Path, kind and revision are captured by copy, which leaves the caller's revision intact for
    // the fallback below. The task's own stop token is ignored, and inspect() gets a default
    // token, which never reports a stop.
    TaskHandle handle = launcher.launch("file type facts", [shared, path, kind, revision](std::stop_token) {
        // The slow examination runs before the lock is taken, and the mutex covers just the
        // hand-over.
        FileTypeFacts facts = inspect(path, kind, revision);
        std::lock_guard lock(shared->mutex);
        shared->facts = std::move(facts);
        shared->done.notify_all();
    });
    // Must come before the result is read, since an empty result afterwards is taken to mean that
    // the task did not run.
    handle.wait();
    std::lock_guard lock(shared->mutex);
    // A launcher shut down before the task ran still gives facts from the name.
    if (!shared->facts) return inferred(path, kind, std::move(revision), std::nullopt);
    return std::move(*shared->facts);
}

FileTypeFacts FileTypeFacts::inspect(const std::filesystem::path& path, MediaKind kind,
                                     std::optional<FileRevision> revision, std::stop_token stop) {
    // Checked before any file access, so a cancelled call returns the name's facts and the
    // revision exactly as passed in.
    if (stop.stop_requested()) return inferred(path, kind, std::move(revision), std::nullopt);
    const std::optional<std::string> type = contentType(path);
    // A revision from the caller is kept as it is. A missing one is read before the content, so a
    // later change of size or date no longer matches the revision stored with these facts.
    if (!revision) revision = readRevision(path);

    switch (kind) {
    case MediaKind::folder:
        return inferred(path, kind, std::move(revision), type);
    case MediaKind::image: {
        // Without an identifier from the decoder the facts rest on name and content type, and
        // freshness stays below contentInspected.
        if (auto identifier = detail::imageSourceTypeIdentifier(path))
            return inspectImage(identifier, path, MediaKind::image, std::move(revision));
        return inferred(path, MediaKind::image, std::move(revision), type);
    }
    case MediaKind::video:
    case MediaKind::audio: {
        const auto asset = MediaAsset::open(path);
        return inspectMedia(*asset, path, kind, std::move(revision), stop);
    }
    case MediaKind::document:
    case MediaKind::other:
        // Both kinds leave the switch to share the check of the first bytes below.
        break;
    }
    auto container = DetectedContainerFormat::sniffDocument(path);
    // Unrecognised bytes do not raise freshness: it stays metadataRead or inferred, depending on
    // whether a content type was found.
    if (!container) return inferred(path, kind, std::move(revision), type);
    FileTypeFacts facts = inferred(path, kind, std::move(revision), type);
    facts.detectedContainer = std::move(container);
    facts.freshness = FileTypeFreshness::contentInspected;
    return facts;
}

FileTypeFacts FileTypeFacts::inspectImage(const std::optional<std::string>& imageSourceTypeIdentifier,
                                          const std::filesystem::path& path, MediaKind kind,
                                          std::optional<FileRevision> revision) {
    FileTypeFacts facts = inferred(path, kind, std::move(revision), contentType(path));
    // Freshness rises once the decoder has named a type, whatever container the lookup gives for
    // it.
    if (imageSourceTypeIdentifier) {
        facts.detectedContainer = DetectedContainerFormat::forTypeIdentifier(*imageSourceTypeIdentifier);
        facts.freshness = FileTypeFreshness::contentInspected;
    }
    return facts;
}

// Translates the reader's format name into a type identifier and leaves the rest to
// inspectImage(). A missing or unknown name is passed on as nullopt, so it does not count as
// inspected content.
FileTypeFacts FileTypeFacts::forImageSource(const std::optional<std::string>& readerFormat,
                                            const std::filesystem::path& path, MediaKind kind,
                                            std::optional<FileRevision> revision) {
    std::optional<std::string> identifier;
    if (readerFormat)
        if (const auto type = detail::typeForImageFormat(*readerFormat)) identifier = type->identifier;
    return inspectImage(identifier, path, kind, std::move(revision));
}

FileTypeFacts FileTypeFacts::inspectMedia(MediaAsset& asset, const std::filesystem::path& path, MediaKind kind,
                                          std::optional<FileRevision> revision, std::stop_token stop) {
    const std::optional<std::string> type = contentType(path);
    FileTypeFacts facts = inferred(path, kind, std::move(revision), type);
    if (stop.stop_requested()) return facts;

    // A failed load is treated like an empty track list: the flags stay absent, and the container
    // is still sought below.
    const std::vector<MediaTrack> tracks = asset.loadTracks().value_or(std::vector<MediaTrack>{});
    bool sawVideo = false;
    bool sawAudio = false;
    for (const MediaTrack& track : tracks) {
        if (stop.stop_requested()) break;
        const auto descriptions = track.formatDescriptions.value_or(std::vector<MediaFormatDescription>{});
        const bool video = track.type == MediaTrack::Type::video;
        // Other track types add no codec and set neither flag, but they still make the track list
        // non-empty.
        if (!video && track.type != MediaTrack::Type::audio) continue;
        (video ? sawVideo : sawAudio) = true;
        for (const auto& description : descriptions) {
            // A four-character subtype goes through the tables, so 0x61766331 on a video track
            // becomes "H.264". Without a subtype the name the asset supplied is used.
            std::string name = !description.mediaSubtype ? description.codecName
                               : video                   ? videoCodecName(*description.mediaSubtype)
                                                         : audioCodecName(*description.mediaSubtype);
            appendOnce(video ? facts.videoCodecs : facts.audioCodecs, std::move(name));
        }
    }
    // Has to follow the loop, because the container check is given which kinds of track were seen.
    facts.detectedContainer = DetectedContainerFormat::sniffTimeBased(path, type, sawVideo, sawAudio);
    // A file holding nothing but a text track gets false for both flags, while a file with no
    // tracks leaves both absent.
    if (!tracks.empty()) {
        facts.hasVideoTrack = sawVideo;
        facts.hasAudioTrack = sawAudio;
    }
    if (!tracks.empty() || facts.detectedContainer)
        facts.freshness = FileTypeFreshness::contentInspected;
    return facts;
}

std::optional<FileRevision> FileTypeFacts::readRevision(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows symbolic links, so the revision describes the link's target, not the link.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileRevision revision;
    revision.identifier = static_cast<std::uint64_t>(st.st_ino);
    revision.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are added before the cast to the clock's own unit: 5 s and 250 ns
    // make 5,000,000,250 ns. A coarser clock would cut off the remainder.
    revision.modifiedDate = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return revision;
}

}  // namespace tovrin
