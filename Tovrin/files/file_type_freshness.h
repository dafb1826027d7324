#pragma once
// How far a file was examined to get its type facts. The raw values are
// stored and compared, so they start at 0 like the stored form.

#include <optional>

namespace tovrin {

enum class FileTypeFreshness : int {
    inferred = 0,          // only the file name
    metadataRead = 1,      // the content type the file system reports
    contentInspected = 2,  // image header, tracks or header bytes
};

inline int rawValue(FileTypeFreshness freshness) { return static_cast<int>(freshness); }

// nullopt for a raw value outside 0...2.
inline std::optional<FileTypeFreshness> fileTypeFreshnessFromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<FileTypeFreshness>(raw);
}

}  // namespace tovrin
