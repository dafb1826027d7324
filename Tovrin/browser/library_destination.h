#pragma once
// What the main window's browser shows: a folder, or the results of one
// Moment Watch. Never stored.
//
//   LibraryDestination::directory("/media/Clips") == LibraryDestination::directory("/media/Clips/")  -> false

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <variant>

namespace tovrin {

class LibraryDestination {
public:
    static LibraryDestination directory(std::filesystem::path url) { return LibraryDestination(std::move(url)); }
    static LibraryDestination momentWatch(Uuid id) { return LibraryDestination(id); }

    bool isDirectory() const { return m_value.index() == 0; }
    // Null for the other case.
    const std::filesystem::path* directoryURL() const { return std::get_if<std::filesystem::path>(&m_value); }
    const Uuid* momentWatchID() const { return std::get_if<Uuid>(&m_value); }

    // Same case and equal value; URLs compare by their text.
    friend bool operator==(const LibraryDestination&, const LibraryDestination&) = default;

private:
    explicit LibraryDestination(std::filesystem::path url) : m_value(std::move(url)) {}
    explicit LibraryDestination(Uuid id) : m_value(id) {}

    std::variant<std::filesystem::path, Uuid> m_value;
};

// The case's position first (0 folder, 1 Moment Watch), then the value.
std::size_t hashValue(const LibraryDestination& destination);

}  // namespace tovrin

template <>
struct std::hash<tovrin::LibraryDestination> {
    std::size_t operator()(const tovrin::LibraryDestination& v) const { return tovrin::hashValue(v); }
};
