/*
 * Turns JSON objects into FileItem values, one for each array element. itemsFromFile finds the
 * array and hands its elements in order to itemFrom, which settles the id and the media kind first
 * and then fills the remaining fields through the small helpers. One bad element throws and ends
 * the whole read, so a caller gets the complete list or none.
 */
#pragma once
// A listed item read from JSON, as the commands that take items accept it:
// {"id", "displayName", "isDirectory", "mediaKind", "fileSize",
// "modifiedDate", "fileIdentifier", "firstObservedAt", "pixelSize",
// "durationSeconds", "metadataState", "hasTranscript", "hasPartialTranscript"},
// only "id" required. CommandError names what is wrong.

#include "command_registry.h"

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/file_item.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin::dev::itemjson {

// An absent key and an explicit null both give nullopt; a value of the wrong JSON type throws from
// get instead of counting as absent.
template <typename T>
std::optional<T> optionalField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->get<T>();
}

inline std::optional<FileItem::Time> timeField(const Json& object, const char* key) {
    const auto text = optionalField<std::string>(object, key);
    if (!text) return std::nullopt;
    // Text that does not parse is an error and not nullopt, so a mistyped date cannot pass for an
    // absent one.
    if (auto time = json::parseISO8601(*text)) return time;
    throw CommandError(std::string("\"") + key + "\" is not an ISO 8601 date: " + *text);
}

// Matches against the names metadataLoadStateName gives, so a further state is accepted only once
// it joins this list.
inline MetadataLoadState metadataStateFrom(const std::string& name) {
    for (MetadataLoadState state :
         {MetadataLoadState::placeholder, MetadataLoadState::enriching, MetadataLoadState::enriched})
        if (name == metadataLoadStateName(state)) return state;
    throw CommandError("unknown metadataState: " + name);
}

inline FileItem itemFrom(const Json& object) {
    if (!object.is_object() || !object.contains("id")) throw CommandError("an item needs at least an \"id\"");
    const std::filesystem::path id = object.at("id").get<std::string>();
    const bool isDirectory = object.value("isDirectory", false);
    // The fallback follows isDirectory: {"id": "/m/a", "isDirectory": true} becomes "folder". An
    // explicit mediaKind wins even where it disagrees with isDirectory.
    const std::string kindName = object.value("mediaKind", isDirectory ? "folder" : "other");
    const auto kind = mediaKindFromRaw(kindName);
    if (!kind) throw CommandError("unknown mediaKind: " + kindName);
    FileItem item = FileItem::placeholder(id, object.value("displayName", id.filename().string()), isDirectory, *kind,
                                          false, {});
    item.fileSize = optionalField<std::int64_t>(object, "fileSize");
    item.modifiedDate = timeField(object, "modifiedDate");
    item.fileIdentifier = optionalField<std::uint64_t>(object, "fileIdentifier");
    item.firstObservedAt = timeField(object, "firstObservedAt");
    if (auto size = object.find("pixelSize"); size != object.end() && !size->is_null())
        item.pixelSize = PixelSize{size->at("width").get<std::int64_t>(), size->at("height").get<std::int64_t>()};
    item.durationSeconds = optionalField<double>(object, "durationSeconds");
    item.metadataState = metadataStateFrom(object.value("metadataState", "placeholder"));
    item.hasTranscript = object.value("hasTranscript", false);
    item.hasPartialTranscript = object.value("hasPartialTranscript", false);
    return item;
}

// The "items" array of a JSON file.
inline std::vector<FileItem> itemsFromFile(const std::string& path) {
    const Json input = readJsonFile(path);
    const auto it = input.find("items");
    // For a bare array find gives end, so the array case is tested first. An object without
    // "items" falls to a null Json, which the check below refuses.
    const Json& list = input.is_array() ? input : (it != input.end() ? *it : Json());
    if (!list.is_array()) throw CommandError(path + ": expected an array of items or {\"items\": [...]}");
    std::vector<FileItem> items;
    for (const Json& element : list) items.push_back(itemFrom(element));
    return items;
}

}  // namespace tovrin::dev::itemjson
