// File type facts from outside: what a file really is, the catalogue and brand
// lookups, and a media file's chapter outline.
#include "command_registry.h"

#include "Tovrin/files/files.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <filesystem>
#include <set>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Keeps three states apart: true, false, and null for a fact that has no value.
Json optionalBool(const std::optional<bool>& value) { return value ? Json(*value) : Json(nullptr); }

// Serves the facts of a file and the two lookups of the command alike; a lookup that finds nothing
// therefore prints null.
Json formatJson(const std::optional<DetectedContainerFormat>& format) {
    if (!format) return nullptr;
    return {{"typeIdentifier", format->typeIdentifier},
            {"displayName", format->displayName},
            {"expectedExtensions", Json(format->expectedExtensions)}};
}

// No revision at all is null, while a revision with gaps stays an object with its three keys, each
// missing part being null. A reader can rely on the keys once the object is there.
Json revisionJson(const std::optional<FileRevision>& revision) {
    if (!revision) return nullptr;
    Json out = Json::object();
    out["identifier"] = revision->identifier ? Json(*revision->identifier) : Json(nullptr);
    out["size"] = revision->size ? Json(*revision->size) : Json(nullptr);
    out["modifiedDate"] = revision->modifiedDate ? Json(json::formatISO8601(*revision->modifiedDate)) : Json(nullptr);
    return out;
}

// Mixes stored fields with the answers of isAudioOnly, shortFormatLabel and formatDescription,
// which are worked out from the same facts at the time of printing.
Json factsJson(const FileTypeFacts& facts) {
    return {{"broadKind", mediaKindName(facts.broadKind)},
            {"declaredExtension", optionalText(facts.declaredExtension)},
            {"extensionTypeIdentifier", optionalText(facts.extensionTypeIdentifier)},
            {"systemTypeIdentifier", optionalText(facts.systemTypeIdentifier)},
            {"detectedContainer", formatJson(facts.detectedContainer)},
            {"videoCodecs", facts.videoCodecs},
            {"audioCodecs", facts.audioCodecs},
            {"hasVideoTrack", optionalBool(facts.hasVideoTrack)},
            {"hasAudioTrack", optionalBool(facts.hasAudioTrack)},
            {"revision", revisionJson(facts.revision)},
            {"freshness", rawValue(facts.freshness)},
            {"isAudioOnly", facts.isAudioOnly()},
            {"shortFormatLabel", facts.shortFormatLabel()},
            {"formatDescription", facts.formatDescription()}};
}

// The kind the browser would give a file, from its name.
MediaKind guessKind(const std::filesystem::path& path) {
    // The error_code overload does not throw: a path that is missing or cannot be read counts as
    // no directory, and the guess goes on from the name alone.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return MediaKind::folder;
    // The kind passed in is only a neutral input, since just the type identifier of the result is
    // used here. A name that yields no identifier ends as other.
    const auto type = FileTypeFacts::inferred(path, MediaKind::other, std::nullopt, std::nullopt).extensionTypeIdentifier;
    if (!type) return MediaKind::other;
    static const std::set<std::string> images = {"public.png", "public.jpeg", "public.heic", "public.heif",
                                                 "public.tiff", "com.compuserve.gif", "org.webmproject.webp",
                                                 "com.microsoft.bmp", "public.camera-raw-image"};
    static const std::set<std::string> videos = {"public.mpeg-4", "com.apple.quicktime-movie",
                                                 "com.apple.protected-mpeg-4-video"};
    static const std::set<std::string> audios = {"public.mpeg-4-audio", "public.mp3", "com.microsoft.waveform-audio",
                                                 "public.aiff-audio"};
    // An identifier counts by exact name or by a MIME-style prefix, so "public.png" and "image/x"
    // both give image. The sets and prefixes do not overlap, so the order of these tests does not
    // affect the result; a new entry should go into one set only.
    if (images.contains(*type) || type->starts_with("image/")) return MediaKind::image;
    if (videos.contains(*type) || type->starts_with("video/")) return MediaKind::video;
    if (audios.contains(*type) || type->starts_with("audio/")) return MediaKind::audio;
    if (*type == "com.adobe.pdf" || type->starts_with("text/")) return MediaKind::document;
    return MediaKind::other;
}

}  // namespace

// The two lookups come first and need no FILE. With --type-id given, --brand and any FILE are
// ignored, and an identifier without a match prints null with exit code 0.
TOVRIN_DEV_COMMAND("filefacts",
                   "File type facts of FILE [--kind K] [--resolve]; or --type-id ID / --brand B lookups",
                   {"resolve"}, [](Arguments& a) {
    if (auto id = a.value("type-id")) {
        printJson(formatJson(DetectedContainerFormat::forTypeIdentifier(*id)));
        return 0;
    }
    if (auto brand = a.value("brand")) {
        printJson(formatJson(DetectedContainerFormat::forBrand(*brand)));
        return 0;
    }
    if (a.positional().size() != 1) throw CommandError("usage: filefacts FILE [--kind K] [--resolve] | --type-id ID | --brand B");
    // Makes the path independent of the working directory without requiring that the file exists.
    const std::filesystem::path path = std::filesystem::absolute(a.positional()[0]);
    // The guess stands unless --kind names another; an unknown name is refused and does not fall
    // back to the guess.
    MediaKind kind = guessKind(path);
    if (auto name = a.value("kind")) {
        const auto parsed = mediaKindFromName(*name);
        if (!parsed) throw CommandError("--kind must be folder, image, video, audio, document or other: " + *name);
        kind = *parsed;
    }
    FileTypeFacts facts;
    // The launcher lives only in this block and facts is declared outside it, so the result
    // outlives the launcher that resolve worked with.
    if (a.has("resolve")) {
        TaskLauncher launcher(1);
        facts = FileTypeFacts::resolve(launcher, path, kind, std::nullopt);
    } else {
        facts = FileTypeFacts::inspect(path, kind, std::nullopt);
    }
    printJson(factsJson(facts));
    return 0;
});

// Prints null when there is no outline, which differs from an outline without entries: that one
// prints an object with an empty "entries" array. Both exit with 0.
TOVRIN_DEV_COMMAND("chapters", "The chapter outline of a media FILE, or null", {}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: chapters FILE");
    const auto outline = loadMediaChapterOutline(std::filesystem::absolute(a.positional()[0]));
    if (!outline) {
        printJson(nullptr);
        return 0;
    }
    Json entries = Json::array();
    for (const auto& entry : outline->entries) {
        // The target is a variant; an entry that points to something other than a media time keeps
        // its place in the list, with a null mediaTime.
        const auto* time = std::get_if<DocumentOutline::MediaTime>(&entry.target);
        entries.push_back({{"title", entry.title},
                           {"level", entry.level},
                           {"mediaTime", time ? Json(time->seconds) : Json(nullptr)},
                           {"position", entry.position}});
    }
    printJson({{"entries", entries}, {"pageCount", nullptr}});
    return 0;
});
