#pragma once
// The three kinds of sidebar locations: monitored folders, mounted volumes
// and favourites, with the built-in favourites of a new user.
//
//   FavoriteLocation::fromURL(home / "Pictures/../Movies")  -> {"Movies", home/"Movies" (XDG videos), "film"}
//   FavoriteLocation::fromURL("/media/usb/Movies")          -> {"Movies", "/media/usb/Movies", "folder"}

#include "Tovrin/library/library_records.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovrin {

struct MonitoredDirectoryLocation {
    std::string id;  // the monitored directory's identifier in the library store
    std::filesystem::path url;
    LibraryDirectoryAvailability availability = LibraryDirectoryAvailability::available;

    friend bool operator==(const MonitoredDirectoryLocation&, const MonitoredDirectoryLocation&) = default;
};

struct MountedLocation {
    std::filesystem::path id;
    std::string name;
    std::filesystem::path url;  // the volume's root
    bool isRemovable = false;

    friend bool operator==(const MountedLocation&, const MountedLocation&) = default;
};

// Identified by its url. iconName is a symbol name; the UI maps it to a theme
// icon.
struct FavoriteLocation {
    std::string name;
    std::filesystem::path url;
    std::string iconName;

    // A known location when the standardised path is one, else a plain folder
    // named after its last component (the whole path when that is empty).
    static FavoriteLocation fromURL(const std::filesystem::path& url);

    // Home, Desktop, Downloads. Built once per process from the home and XDG
    // folders of that moment; any thread.
    static const std::vector<FavoriteLocation>& defaults();
    // The defaults, then Pictures, Movies (the XDG videos folder), Music.
    static const std::vector<FavoriteLocation>& knownLocations();

    friend bool operator==(const FavoriteLocation&, const FavoriteLocation&) = default;
};

std::size_t hashValue(const MonitoredDirectoryLocation& location);
std::size_t hashValue(const MountedLocation& location);
std::size_t hashValue(const FavoriteLocation& location);

}  // namespace tovrin

template <>
struct std::hash<tovrin::MonitoredDirectoryLocation> {
    std::size_t operator()(const tovrin::MonitoredDirectoryLocation& v) const { return tovrin::hashValue(v); }
};
template <>
struct std::hash<tovrin::MountedLocation> {
    std::size_t operator()(const tovrin::MountedLocation& v) const { return tovrin::hashValue(v); }
};
template <>
struct std::hash<tovrin::FavoriteLocation> {
    std::size_t operator()(const tovrin::FavoriteLocation& v) const { return tovrin::hashValue(v); }
};
