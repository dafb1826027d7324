#pragma once
// Helpers for the durable file operation tests: files in a scratch folder, an
// operations table that counts calls and fails a chosen one, and a tag store
// kept in memory.

#include "Tovrin/core/core.h"
#include "Tovrin/fileops/fileops.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tovrin::test {

namespace fs = std::filesystem;

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

inline std::vector<fs::path> records(const fs::path& journal) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(journal, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".json") found.push_back(it->path());
    return found;
}

// Wraps the system table: every call is counted and named; the call numbered
// failAt (1-based) throws EIO instead of running.
struct CountingOperations {
    int calls = 0;
    int failAt = 0;
    std::vector<std::string> log;

    void step(const std::string& name) {
        ++calls;
        log.push_back(name);
        if (calls == failAt) throw std::system_error(EIO, std::generic_category(), "injected failure of " + name);
    }

    FileMutationOperations wrap(FileMutationOperations base = FileMutationOperations::system()) {
        FileMutationOperations ops = base;
        ops.fileExists = [this, base](const fs::path& p) { step("fileExists"); return base.fileExists(p); };
        ops.moveItem = [this, base](const fs::path& a, const fs::path& b) { step("moveItem"); base.moveItem(a, b); };
        ops.copyItem = [this, base](const fs::path& a, const fs::path& b) { step("copyItem"); base.copyItem(a, b); };
        ops.copyItemReporting = [this, base](const fs::path& a, const fs::path& b, const auto& progress, const auto& cancel) {
            step("copyItemReporting");
            base.copyItemReporting(a, b, progress, cancel);
        };
        ops.removeItem = [this, base](const fs::path& p) { step("removeItem"); base.removeItem(p); };
        ops.createDirectory = [this, base](const fs::path& p) { step("createDirectory"); base.createDirectory(p); };
        ops.directoryContents = [this, base](const fs::path& p) { step("directoryContents"); return base.directoryContents(p); };
        ops.readData = [this, base](const fs::path& p) { step("readData"); return base.readData(p); };
        ops.writeDataAtomically = [this, base](const std::string& bytes, const fs::path& p) {
            step("writeDataAtomically");
            base.writeDataAtomically(bytes, p);
        };
        return ops;
    }

    int count(const std::string& name) const { return int(std::count(log.begin(), log.end(), name)); }
};

// Tag sources in memory, relocated by path the way the real store does. The
// folder given is a volume with a UUID, so its files have identity evidence.
class FakeTagStore final : public UserTagRelocationStore {
public:
    explicit FakeTagStore(const fs::path& volume) : UserTagRelocationStore(volumeAt(volume)) {}

    std::map<Uuid, UserTagSource> sources;
    int applyCount = 0;
    bool failForward = false;
    int skewObservedSeconds = 0;

    Uuid tag(const std::string& path) {
        const Uuid id = Uuid::random();
        sources[id] = UserTagSource::observe(path, id, false, volumes());
        return id;
    }

    std::vector<Relocation> relocations(const std::vector<MovedItem>& items) override {
        std::vector<Relocation> found;
        for (const auto& [id, source] : sources) {
            for (const auto& item : items) {
                std::string rest;
                if (source.path == item.sourcePath) {
                } else if (source.path.starts_with(item.sourcePath + "/")) {
                    rest = source.path.substr(item.sourcePath.size());
                } else {
                    continue;
                }
                UserTagSource observed = UserTagSource::observe(source.path, id, false, volumes());
                observed.modifiedAt += skewObservedSeconds;
                found.push_back({source, observed, item.destinationPath + rest, {}});
                break;
            }
        }
        return found;
    }

    void applyRelocations(const std::vector<Relocation>& relocations, bool forward) override {
        ++applyCount;
        if (failForward && forward) throw UserTagError(UserTagError::Kind::invalidSource, "injected");
        std::map<Uuid, UserTagSource> updated = sources;
        for (const auto& relocation : relocations) {
            const std::string& path = forward ? relocation.destinationPath : relocation.observedSource.path;
            UserTagSource now = UserTagSource::observe(path, relocation.before.id, false, volumes());
            if (now.byteCount != relocation.observedSource.byteCount ||
                now.modifiedAt != relocation.observedSource.modifiedAt)
                throw UserTagError(UserTagError::Kind::staleChange);
            const auto it = updated.find(relocation.before.id);
            if (it == updated.end()) throw UserTagError(UserTagError::Kind::invalidSource);
            updated[relocation.before.id] = now;
        }
        sources = std::move(updated);
    }
};

// An executor over a real journal folder whose tag store is the given fake
// (opened only when the tag database file exists, as for the real one).
inline DurableFileMutationExecutor executorWithTags(const fs::path& journal, const fs::path& tagDatabase,
                                                    std::shared_ptr<FakeTagStore> store,
                                                    FileMutationOperations ops = FileMutationOperations::system()) {
    DurableFileMutationExecutor executor;
    executor.journalDirectory = journal;
    executor.operations = std::move(ops);
    executor.userTagDatabase = tagDatabase;
    executor.openTagStore = [store](const fs::path&) -> std::unique_ptr<UserTagRelocationStore> {
        struct Forward final : UserTagRelocationStore {
            std::shared_ptr<FakeTagStore> inner;
            std::vector<Relocation> relocations(const std::vector<MovedItem>& items) override {
                return inner->relocations(items);
            }
            void applyRelocations(const std::vector<Relocation>& r, bool forward) override {
                inner->applyRelocations(r, forward);
            }
        };
        auto forward = std::make_unique<Forward>();
        forward->inner = store;
        return forward;
    };
    return executor;
}

}  // namespace tovrin::test

namespace tovrin {
inline void PrintTo(const DurableFileMutationExecutor::RecoveryIssue& issue, std::ostream* out) {
    *out << "{" << (issue.intentID ? issue.intentID->string() : "null") << ", \"" << issue.message << "\"}";
}
}  // namespace tovrin
