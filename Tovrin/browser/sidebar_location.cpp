/*
 * Builds the table of built-in favourites from Qt's standard folders, matches arbitrary paths
 * against it, and hashes the three location types. The table is filled on first use and then
 * shared for the rest of the process, so a folder moved later is not picked up. Paths go through
 * standardizedPath before they are compared, which lets two spellings of one folder match. The
 * hash functions back the std::hash specialisations in the header.
 */
#include "Tovrin/browser/sidebar_location.h"

#include "Tovrin/browser/detail/hash_combine.h"
#include "Tovrin/files/standardized_path.h"

#include <QStandardPaths>

namespace tovrin {
namespace {

using detail::browserHashCombine;

std::filesystem::path standardLocation(QStandardPaths::StandardLocation location) {
    return standardizedPath(QStandardPaths::writableLocation(location).toStdString());
}

// The order matters: defaults() takes the first three rows by position, and fromURL() returns the
// first row whose path matches.
std::vector<FavoriteLocation> buildKnownLocations() {
    return {
        {"Home", standardLocation(QStandardPaths::HomeLocation), "house"},
        {"Desktop", standardLocation(QStandardPaths::DesktopLocation), "macwindow"},
        {"Downloads", standardLocation(QStandardPaths::DownloadLocation), "arrow.down.circle"},
        {"Pictures", standardLocation(QStandardPaths::PicturesLocation), "photo.on.rectangle"},
        {"Movies", standardLocation(QStandardPaths::MoviesLocation), "film"},
        {"Music", standardLocation(QStandardPaths::MusicLocation), "music.note"},
    };
}

std::size_t pathHash(const std::filesystem::path& path) { return std::hash<std::string>{}(path.native()); }

}  // namespace

const std::vector<FavoriteLocation>& FavoriteLocation::knownLocations() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid until the process exits.
    static const std::vector<FavoriteLocation> known = buildKnownLocations();
    return known;
}

const std::vector<FavoriteLocation>& FavoriteLocation::defaults() {
    static const std::vector<FavoriteLocation> defaults(knownLocations().begin(), knownLocations().begin() + 3);
    return defaults;
}

FavoriteLocation FavoriteLocation::fromURL(const std::filesystem::path& url) {
    const std::string path = standardizedPath(url.native());
    for (const FavoriteLocation& known : knownLocations())
        if (standardizedPath(known.url.native()) == path) return known;
    const std::filesystem::path standardized(path);
    std::string name = standardized.filename().string();
    // The root "/" has no last component, so it is named "/".
    if (name.empty()) name = path;
    return {std::move(name), standardized, "folder"};
}

// Covers the same fields as the defaulted operator==; a field hashed but left out of the
// comparison would give equal values different hashes.
std::size_t hashValue(const MonitoredDirectoryLocation& location) {
    std::size_t seed = 0;
    browserHashCombine(seed, std::hash<std::string>{}(location.id));
    browserHashCombine(seed, pathHash(location.url));
    browserHashCombine(seed, std::hash<std::string_view>{}(rawValue(location.availability)));
    return seed;
}

std::size_t hashValue(const MountedLocation& location) {
    std::size_t seed = 0;
    browserHashCombine(seed, pathHash(location.id));
    browserHashCombine(seed, std::hash<std::string>{}(location.name));
    browserHashCombine(seed, pathHash(location.url));
    browserHashCombine(seed, location.isRemovable ? 1 : 0);
    return seed;
}

std::size_t hashValue(const FavoriteLocation& location) {
    std::size_t seed = 0;
    browserHashCombine(seed, std::hash<std::string>{}(location.name));
    browserHashCombine(seed, pathHash(location.url));
    browserHashCombine(seed, std::hash<std::string>{}(location.iconName));
    return seed;
}

}  // namespace tovrin
