#pragma once
// The image viewer's remembered rotations, one store per user defaults key:
// the turns the user chose ("imageManualRotations.v1") and the upright
// guesses ("imageUprightGuesses.v1", where -1 means "estimated, no turn
// found"). A file is known by its fingerprint, "volume:file:size:mtime" (the
// volume's UUID and the file's inode and birth time from its identity
// evidence, both base64, its size in bytes and its modification time in
// milliseconds), so an entry follows a file renamed or moved on its volume
// and is lost once the file's content changes. A volume without a UUID or
// without lasting inode numbers gives no fingerprint: nothing is read or
// written for its files.
//
// The map lives under its key as one JSON object text, fingerprint →
// [degrees, seconds since 1970 of the write]; at most 2000 entries, the
// oldest written going first. A map holding anything but lists of integers
// reads as empty, and the next write replaces it.
//
//   ImageRotationStore manual(defaults, ImageRotationStore::kManualRotationsKey);
//   manual.setRotation(450, "/photos/a.jpg");   // stores 90
//   manual.rotation("/photos/a.jpg");            // 90
//
// Any thread: each read and each read-modify-write holds the store's own
// lock, and each goes through a QSettings of its own on the defaults' file
// (Qt allows distinct objects on one file in several threads). Make one
// store per key in a process; the viewers share them.

#include "Tovrin/volumes/volume_facts.h"

#include <QSettings>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class ImageRotationStore {
public:
    static constexpr const char* kManualRotationsKey = "imageManualRotations.v1";
    static constexpr const char* kUprightGuessesKeyPrefix = "imageUprightGuesses.v";
    static constexpr int kUprightGuessFormatVersion = 1;
    static constexpr const char* kUprightGuessesKey = "imageUprightGuesses.v1";  // the prefix and the version
    static constexpr std::size_t kMaximumEntryCount = 2000;

    // Fingerprint → the stored list ([degrees, seconds] as written).
    using Entries = std::map<std::string, std::vector<std::int64_t>>;
    // Whole seconds since 1970, truncated toward zero.
    using Clock = std::function<std::int64_t()>;

    // defaults is required (std::invalid_argument otherwise). Without volumes
    // the running system's mounts are read; without a clock, the system's.
    ImageRotationStore(std::shared_ptr<QSettings> defaults, std::string key,
                       std::shared_ptr<const VolumeFactsProvider> volumes = nullptr, Clock now = {});

    const std::string& key() const { return m_key; }
    const std::shared_ptr<QSettings>& defaults() const { return m_defaults; }

    // The stored rotation: a negative value as stored (the guesses' -1),
    // else the value modulo 360; none without a fingerprint or an entry, or
    // for an empty list.
    std::optional<std::int64_t> rotation(const std::filesystem::path& file) const;
    // Stores degrees modulo 360 (-1 for any negative value) with the time,
    // then drops the oldest written entries beyond 2000. Without a
    // fingerprint nothing is stored.
    void setRotation(std::int64_t degrees, const std::filesystem::path& file);

    std::optional<std::string> fingerprint(const std::filesystem::path& file) const;
    // None when the file's identity evidence has no UUID volume identifier or
    // no file resource identifier, or its status cannot be read. Any thread.
    static std::optional<std::string> fingerprint(const std::filesystem::path& file, const VolumeFactsProvider& volumes);

    // Every stored entry (none when the map is unreadable).
    Entries entries() const;

    // The map of a stored JSON text; empty unless it is an object whose every
    // value is a list of integers.
    static Entries decodeEntries(std::string_view text);
    static std::string encodeEntries(const Entries& entries);

private:
    Entries readEntries(QSettings& settings) const;  // call with m_lock held

    std::shared_ptr<QSettings> m_defaults;
    std::string m_key;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
    Clock m_now;
    mutable std::mutex m_lock;  // held around every read and read-modify-write of the map
};

}  // namespace tovrin
