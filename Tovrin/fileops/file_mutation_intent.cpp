/*
 * Turns a planned batch of moves or copies into JSON text and back, so that it can be recovered
 * from a record file. FileMutationMove::make captures what the source looked like at planning
 * time, and the encode functions write that with the batch's own fields. The decode functions
 * mirror them key by key, so a key changed on one side has to change on the other. Malformed input
 * ends in json::DecodingError and no partly filled intent is returned.
 */
#include "Tovrin/fileops/file_mutation_intent.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/fileops/freedesktop_trash.h"
#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <sys/stat.h>

namespace tovrin {
namespace {

// These strings are what records hold on disk, so renaming one makes records already written with
// it undecodable. The enumerator numbers are never stored.
constexpr json::EnumNames<FileMutationOperation, 2> kOperationNames{{
    {FileMutationOperation::move, "move"},
    {FileMutationOperation::copy, "copy"},
}};

// JSON text holds only UTF-8, and a name need not be: such a path is also
// written as its bytes, percent-escaped, under "<key>Bytes", which readers
// prefer. Valid paths are written as before.
void setPath(Json& object, const char* key, const std::string& path) {
    // The plain key is written even when the bytes key follows, because requirePath insists on it.
    object[key] = path;
    if (!json::isValidUtf8(path)) object[std::string(key) + "Bytes"] = trashInfoPathEncoded(path);
}

// Reads what setPath wrote. For "sourcePath" it looks for "sourcePathBytes": absent, the plain
// text is the path; present, the decoded bytes win. A bytes key that is malformed throws and does
// not fall back to the text, which may not name the same file.
std::string requirePath(const Json& object, const char* key) {
    const std::string text = json::requireString(object, key);
    const auto bytes = object.find(std::string(key) + "Bytes");
    if (bytes == object.end()) return text;
    if (!bytes->is_string()) throw json::DecodingError(std::string("\"") + key + "Bytes\" is not text");
    const auto decoded = trashInfoPathDecoded(bytes->get<std::string>());
    if (!decoded) throw json::DecodingError(std::string("\"") + key + "Bytes\" is not percent-escaped");
    return *decoded;
}

}  // namespace

// A double near today's times resolves only to a fraction of a microsecond, so compare a stored
// value only with one computed by this same function. 10 s and 500,000,000 ns give 10.5.
double modificationSeconds(std::int64_t seconds, long nanoseconds) {
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1'000'000'000.0;
}

FileMutationMove FileMutationMove::make(const std::string& source, const std::string& destination) {
    FileMutationMove move;
    move.sourcePath = standardizedPath(source);
    move.destinationPath = standardizedPath(destination);
    struct stat info {};
    // One lstat fills all three expectations, so they describe the same moment and
    // hasExpectations() is either wholly true or wholly false for a move made here.
    if (::lstat(source.c_str(), &info) == 0) {
        move.expectedFileSize = std::int64_t(info.st_size);
        move.expectedModificationSeconds = modificationSeconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        move.expectedIsDirectory = S_ISDIR(info.st_mode);
    }
    return move;
}

std::string fileMutationRecordName(const Uuid& id) { return id.lowercase() + ".json"; }

Json encodeFileMutationMove(const FileMutationMove& move) {
    Json object = Json::object();
    setPath(object, "sourcePath", move.sourcePath);
    setPath(object, "destinationPath", move.destinationPath);
    // Expectations are coded one by one, so a record that has just some of them decodes to a move
    // for which hasExpectations() is false.
    json::setOptional(object, "expectedFileSize", move.expectedFileSize);
    json::setOptional(object, "expectedModificationSeconds", move.expectedModificationSeconds);
    json::setOptional(object, "expectedIsDirectory", move.expectedIsDirectory);
    return object;
}

FileMutationMove decodeFileMutationMove(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a move is not an object");
    FileMutationMove move;
    move.sourcePath = requirePath(object, "sourcePath");
    move.destinationPath = requirePath(object, "destinationPath");
    move.expectedFileSize = json::optionalInt64(object, "expectedFileSize");
    move.expectedModificationSeconds = json::optionalNumber(object, "expectedModificationSeconds");
    move.expectedIsDirectory = json::optionalBool(object, "expectedIsDirectory");
    return move;
}

std::string encodeFileMutationIntent(const FileMutationIntent& intent) {
    Json moves = Json::array();
    // Array order is the order of intent.moves, and decoding appends in the same order.
    for (const auto& move : intent.moves) moves.push_back(encodeFileMutationMove(move));
    Json object = {{"schemaVersion", intent.schemaVersion},
                   {"id", intent.id.string()},
                   {"createdAt", json::formatISO8601(intent.createdAt)},
                   {"moves", std::move(moves)},
                   {"operation", json::enumRaw(intent.operation, kOperationNames)},
                   {"committed", intent.committed}};
    // An absent key and an empty list mean the same to the decoder, so nothing is lost by leaving
    // it out.
    if (!intent.tagRelocations.empty()) {
        Json relocations = Json::array();
        for (const auto& relocation : intent.tagRelocations) relocations.push_back(encodeUserTagRelocation(relocation));
        object["tagRelocations"] = std::move(relocations);
    }
    return json::encodeCompactEscapingSlashes(object);
}

FileMutationIntent decodeFileMutationIntent(std::string_view text) {
    const Json object = json::parse(text);
    if (!object.is_object()) throw json::DecodingError("a file-mutation record is not an object");
    FileMutationIntent intent;
    // Stored as found, without comparison to kFileMutationSchemaVersion.
    intent.schemaVersion = json::requireInt64(object, "schemaVersion");
    const auto id = Uuid::parse(json::requireString(object, "id"));
    if (!id) throw json::DecodingError("the record's \"id\" is not a UUID");
    intent.id = *id;
    const auto createdAt = json::parseISO8601(json::requireString(object, "createdAt"));
    if (!createdAt) throw json::DecodingError("the record's \"createdAt\" is not an ISO 8601 date");
    intent.createdAt = *createdAt;
    const Json& moves = json::require(object, "moves");
    if (!moves.is_array()) throw json::DecodingError("\"moves\" is not an array");
    for (const auto& move : moves) intent.moves.push_back(decodeFileMutationMove(move));
    // Without the key the member keeps its default, move. A key that is present must hold a name
    // from kOperationNames.
    if (const auto it = object.find("operation"); it != object.end())
        intent.operation = json::decodeEnum(*it, kOperationNames);
    intent.committed = json::requireBool(object, "committed");
    if (const auto it = object.find("tagRelocations"); it != object.end()) {
        if (!it->is_array()) throw json::DecodingError("\"tagRelocations\" is not an array");
        for (const auto& relocation : *it) intent.tagRelocations.push_back(decodeUserTagRelocation(relocation));
    }
    return intent;
}

}  // namespace tovrin
