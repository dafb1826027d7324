/*
 * Records a folder as compact JSON bytes holding its path, device, inode and birth time, and later
 * returns the path only if the same folder is still there. Decoding checks the record's form
 * alone; resolving then compares it with the disk.
 */
#include "Tovrin/volumes/volumes.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

std::optional<FolderLocator> FolderLocator::forPath(const std::filesystem::path& path) {
    // A final symbolic link is described itself, not its target. The type is not checked here, but
    // resolve accepts directories only.
    const auto status = fileStatusOf(path);
    if (!status) return std::nullopt;
    return FolderLocator{path.string(), status->deviceID, status->inode, status->birthNs};
}

std::vector<std::uint8_t> FolderLocator::encode() const {
    Json record = {{"version", kVersion}, {"path", path}, {"device", device}, {"inode", inode}};
    // An unknown birth time is written as null, so the key is present in every record.
    record["birthTime"] = birthTimeNs ? Json(*birthTimeNs) : Json(nullptr);
    const std::string text = json::encodeCompact(record);
    return {text.begin(), text.end()};
}

std::optional<FolderLocator> FolderLocator::decode(const std::vector<std::uint8_t>& bytes) {
    try {
        const Json record = json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!record.is_object() || json::requireInt64(record, "version") != kVersion) return std::nullopt;
        const Json& device = json::require(record, "device");
        const Json& inode = json::require(record, "inode");
        // Only whole numbers pass; get would otherwise quietly convert a fraction, turning 12.5
        // into 12.
        if (!device.is_number_unsigned() && !device.is_number_integer()) return std::nullopt;
        if (!inode.is_number_unsigned() && !inode.is_number_integer()) return std::nullopt;
        FolderLocator locator;
        locator.path = json::requireString(record, "path");
        locator.device = device.get<std::uint64_t>();
        locator.inode = inode.get<std::uint64_t>();
        locator.birthTimeNs = json::optionalInt64(record, "birthTime");
        // "/media/a" passes, "media/a" does not. The empty test comes first because front() on an
        // empty string is undefined.
        if (locator.path.empty() || locator.path.front() != '/') return std::nullopt;
        return locator;
    } catch (const std::exception&) {
        // Errors thrown while parsing or reading fields end here, so damaged bytes read as no
        // locator.
        return std::nullopt;
    }
}

std::optional<std::string> FolderLocator::resolve() const {
    const auto status = fileStatusOf(path);
    // A folder deleted and recreated under the same inode is told apart by its birth time. Two
    // absent birth times match, one absent does not. The device number is left out of the
    // comparison; it can change between mounts.
    if (!status || !status->isDirectory() || status->inode != inode || status->birthNs != birthTimeNs)
        return std::nullopt;
    return path;
}

std::optional<std::vector<std::uint8_t>> makeFolderLocator(const std::filesystem::path& path) {
    const auto locator = FolderLocator::forPath(path);
    if (!locator) return std::nullopt;
    return locator->encode();
}

std::optional<std::string> resolveFolderLocator(const std::vector<std::uint8_t>& bytes) {
    const auto locator = FolderLocator::decode(bytes);
    return locator ? locator->resolve() : std::nullopt;
}

}  // namespace tovrin
