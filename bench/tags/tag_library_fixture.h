/*
 * Builds a throwaway tag database with real files on disk and hands out shared instances of it.
 * Constructing a Library creates the files, observes each one as a source through the injected
 * volume, then writes tags, sources and assignments as SQL rows in one write call. The vectors
 * sources and paths run in parallel, so one index names the same file in both. library() and
 * libraryOf() build on first use; later callers get the same instance, with changes earlier ones
 * made through its store.
 */
#pragma once
// A tag database at a real library's size for the tag benchmarks: 20,000
// temporary files in 100 folders on an injected volume, 100 tags, and ten
// assignments per file (the whole file and nine Moments), written as rows;
// libraryOf(files) makes one of another size the same way.

#include "Tovrin/tags/store/user_tag_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::bench {

namespace fs = std::filesystem;

constexpr int kFiles = 20'000;
constexpr int kTags = 100;
constexpr int kAssignmentsPerSource = 10;

// Owns the folder at root and deletes it on destruction, so hand it around by reference: a copy
// going out of scope would remove the original's files.
struct Library {
    fs::path root;
    std::shared_ptr<InjectedVolumeFacts> volumes;
    std::shared_ptr<UserTagStore> store;
    std::vector<UserTagSource> sources;
    std::vector<std::string> paths;
    std::vector<Uuid> tags;  // assignment a of source s carries tags[(s + 7a) % kTags]

    explicit Library(int files = kFiles) {
        root = fs::temp_directory_path() /
               ("tovrin-tagstore-bench-" + std::to_string(::getpid()) + "-" + std::to_string(files));
        fs::remove_all(root);
        fs::create_directories(root);
        // The file paths below are made canonical too, so they begin with this volume's path even
        // where the temporary directory is reached through a symlink.
        VolumeFacts facts{fs::canonical(root).string(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", true, false, ""};
        volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{facts});
        store = UserTagStore::open(root / "user-tags.sqlite", volumes);
        for (int i = 0; i < files; ++i) {
            const fs::path folder = root / ("folder" + std::to_string(i % 100));
            fs::create_directories(folder);
            const fs::path file = folder / ("clip" + std::to_string(i) + ".mov");
            // The temporary stream closes at the end of this statement, so the content is written
            // before observe() looks at the file.
            std::ofstream(file) << i;
            paths.push_back(fs::canonical(file).string());
            sources.push_back(UserTagSource::observe(paths.back(), Uuid::random(), false, *volumes));
        }
        store->write([&](Connection& db) {
            Statement tag = db.prepare("INSERT INTO user_tags (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, 1, 1)");
            for (int t = 0; t < kTags; ++t) {
                tags.push_back(Uuid::random());
                tag.reset();
                tag.bind(1, tags.back().string()).bind(2, "Tag " + std::to_string(t)).bind(3, "tag " + std::to_string(t));
                tag.step();
            }
            Statement source = db.prepare("INSERT INTO user_tag_sources (id, payload) VALUES (?, ?)");
            Statement assignment = db.prepare(
                "INSERT INTO user_tag_assignments (tag_id, source_id, extent_key, extent, assigned_at, target_kind, "
                "start_seconds, end_seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            for (std::size_t s = 0; s < sources.size(); ++s) {
                source.reset();
                source.bind(1, sources[s].id.string()).bind(2, json::encodeCompact(encodeUserTagSource(sources[s])));
                source.step();
                UserTagStore::projectSourceColumns(db, sources[s]);
                for (int a = 0; a < kAssignmentsPerSource; ++a) {
                    const bool whole = a == 0;
                    const UserTagExtent extent = whole ? UserTagExtent::wholeFile() : UserTagExtent::range(MomentInterval(a, a + 1));
                    assignment.reset();
                    // Steps of 7 through 100 tags give each file ten different ones: source 0 gets
                    // 0, 7, 14 and so on to 63; source 95 gets 95, then 102 % 100 = 2, then 9.
                    assignment.bind(1, tags[(s + std::size_t(a) * 7) % kTags].string()).bind(2, sources[s].id.string());
                    assignment.bind(3, extent.storageKey()).bind(4, json::encodeCompact(encodeUserTagExtent(extent)));
                    assignment.bind(5, double(s)).bind(6, whole ? "file" : "range");
                    if (whole) {
                        // sqlite3_reset keeps earlier bindings, so the nulls are bound explicitly;
                        // otherwise source 1's whole-file row could carry the 9 and 10 of source
                        // 0's last Moment.
                        assignment.bindNull(7).bindNull(8);
                    } else {
                        assignment.bind(7, double(a)).bind(8, double(a + 1));
                    }
                    assignment.step();
                }
            }
        });
    }
    ~Library() {
        // Drops this reference to the store first, so the database can close before its file is
        // removed.
        store.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

inline Library& library() {
    static Library built;
    return built;
}

// One library per size, made on first use and kept for the run.
inline Library& libraryOf(int files) {
    static std::map<int, std::unique_ptr<Library>> built;
    auto& made = built[files];
    // If the constructor throws, the slot stays null and the next call tries again.
    if (!made) made = std::make_unique<Library>(files);
    return *made;
}

// The baseline of file work: one statx per path, the sizes summed.
inline std::int64_t statxBytes(const std::vector<std::string>& paths) {
    std::int64_t bytes = 0;
    for (const auto& path : paths) {
        struct statx info {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) == 0)
            bytes += std::int64_t(info.stx_size);
    }
    return bytes;
}

}  // namespace tovrin::bench
