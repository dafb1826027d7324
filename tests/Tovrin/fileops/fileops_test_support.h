#pragma once
// Helpers for the durable file operation tests: files in a scratch folder, an
// operations table that counts calls and fails a chosen one, and tagged files
// kept by a tag store in memory or by the real tag database.

#include "Tovrin/core/core.h"
#include "Tovrin/fileops/fileops.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/sqlite_dump.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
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
    explicit FakeTagStore(std::shared_ptr<const VolumeFactsProvider> volumes)
        : UserTagRelocationStore(std::move(volumes)) {}

    std::map<Uuid, UserTagSource> sources;

    std::vector<Relocation> planRelocations(const std::vector<MovedItem>& items) override {
        std::vector<Relocation> found;
        for (const auto& [id, source] : sources) {
            for (const auto& item : items) {
                if (auto destination = relocatedPath(source.path, item)) {
                    found.push_back({source, UserTagSource::observe(source.path, id, false, volumes()), *destination, {}});
                    break;
                }
            }
        }
        return found;
    }

    void applyRelocations(const std::vector<Relocation>& relocations, bool forward) override {
        std::map<Uuid, UserTagSource> updated = sources;
        for (const auto& relocation : relocations) {
            const auto it = updated.find(relocation.before.id);
            if (it == updated.end()) throw UserTagError(UserTagError::Kind::invalidSource);
            if (!forward && it->second == relocation.before) continue;  // never rewritten
            const std::string& path = forward ? relocation.destinationPath : relocation.observedSource.path;
            UserTagSource now = UserTagSource::observe(path, relocation.before.id, false, volumes());
            if (now.byteCount != relocation.observedSource.byteCount ||
                now.modifiedAt != relocation.observedSource.modifiedAt)
                throw UserTagError(UserTagError::Kind::staleChange);
            it->second = now;
        }
        sources = std::move(updated);
    }
};

enum class TagStoreKind { fake = 1, database };

inline void PrintTo(TagStoreKind kind, std::ostream* out) { *out << (kind == TagStoreKind::fake ? "fake" : "database"); }

// The name of a parameterised case's store.
inline std::string tagStoreName(const ::testing::TestParamInfo<TagStoreKind>& info) {
    return info.param == TagStoreKind::fake ? "Fake" : "Database";
}

// Tagged files for the batch tests, kept by the in-memory fake or by a real
// tag database (in its own folder; the file the executor is given only says
// whether a tag database exists). Every store handed out counts the applies
// and can fail a forward one or skew the planned observations, whichever
// store is behind it.
class TaggedFiles {
public:
    int applyCount = 0;
    bool failForward = false;
    int skewObservedSeconds = 0;

    TaggedFiles(TagStoreKind kind, const fs::path& volume)
        : m_kind(kind), m_volumes(volumeAt(volume)), m_database(volume / "tag-store" / "user-tags.sqlite") {
        if (kind == TagStoreKind::fake) {
            m_fake = std::make_shared<FakeTagStore>(m_volumes);
        } else {
            fs::create_directories(m_database.parent_path());
            m_direct = openDatabase();
        }
    }

    TagStoreKind kind() const { return m_kind; }
    const fs::path& databasePath() const { return m_database; }
    const std::shared_ptr<InjectedVolumeFacts>& volumes() const { return m_volumes; }

    // The file tagged on its whole.
    Uuid tag(const std::string& path) {
        if (m_fake) {
            const Uuid id = Uuid::random();
            m_fake->sources[id] = UserTagSource::observe(path, id, false, *m_volumes);
            return id;
        }
        const auto resolved = m_direct->resolveSources({UserTagSource::observe(path, Uuid::random(), true, *m_volumes)});
        m_direct->assignTags({"Tagged"}, {{resolved.at(0).id, UserTagExtent::wholeFile()}}, {});
        return resolved.at(0).id;
    }
    UserTagSource source(const Uuid& id) const {
        if (m_fake) return m_fake->sources.at(id);
        for (auto& source : m_direct->archive().sources)
            if (source.id == id) return source;
        throw std::out_of_range("no tag source " + id.string());
    }
    // What identifies the stored state: the sources (fake), or the whole database file.
    std::string state() const {
        if (m_fake) {
            std::string text;
            for (const auto& [id, source] : m_fake->sources) text += json::encodeCompact(encodeUserTagSource(source));
            return text;
        }
        return sqliteDump(m_database);
    }

    // A store as the executor gets one, on the same data each time.
    std::unique_ptr<UserTagRelocationStore> open() {
        if (m_fake) return std::make_unique<Instrumented>(*this, m_fake);
        return std::make_unique<Instrumented>(*this, openDatabase());
    }
    DurableFileMutationExecutor::TagStoreOpener opener() {
        return [this](const fs::path&) { return open(); };
    }

private:
    class Instrumented final : public UserTagRelocationStore {
    public:
        Instrumented(TaggedFiles& owner, std::shared_ptr<UserTagRelocationStore> inner)
            : UserTagRelocationStore(owner.m_volumes), m_owner(owner), m_inner(std::move(inner)) {}
        std::vector<Relocation> planRelocations(const std::vector<MovedItem>& items) override {
            auto planned = m_inner->planRelocations(items);
            for (auto& relocation : planned) relocation.observedSource.modifiedAt += m_owner.skewObservedSeconds;
            return planned;
        }
        void applyRelocations(const std::vector<Relocation>& relocations, bool forward) override {
            ++m_owner.applyCount;
            if (m_owner.failForward && forward) throw UserTagError(UserTagError::Kind::invalidSource, "injected");
            m_inner->applyRelocations(relocations, forward);
        }

    private:
        TaggedFiles& m_owner;
        std::shared_ptr<UserTagRelocationStore> m_inner;
    };

    std::shared_ptr<UserTagStore> openDatabase() const {
        return std::make_shared<UserTagStore>(UserTagStore::openWriter(m_database), m_volumes);
    }

    TagStoreKind m_kind;
    std::shared_ptr<InjectedVolumeFacts> m_volumes;
    fs::path m_database;
    std::shared_ptr<FakeTagStore> m_fake;
    std::shared_ptr<UserTagStore> m_direct;
};

// An executor over a real journal folder whose tag store comes from the
// tagged files (opened only when the tag database file exists, as for the
// real one).
inline DurableFileMutationExecutor executorWithTags(const fs::path& journal, const fs::path& tagDatabase,
                                                    TaggedFiles& tags,
                                                    FileMutationOperations ops = FileMutationOperations::system()) {
    DurableFileMutationExecutor executor;
    executor.journalDirectory = journal;
    executor.operations = std::move(ops);
    executor.userTagDatabase = tagDatabase;
    executor.openTagStore = tags.opener();
    return executor;
}

// A scratch folder with the recovery folder in it, and executors over that
// recovery folder.
class JournalledFolderTest : public ::testing::Test {
protected:
    TempFolder m_dir;
    fs::path m_journal = m_dir / "journal";

    DurableFileMutationExecutor executor(FileMutationOperations ops = FileMutationOperations::system()) const {
        DurableFileMutationExecutor e;
        e.journalDirectory = m_journal;
        e.operations = std::move(ops);
        return e;
    }
};

}  // namespace tovrin::test

namespace tovrin {
inline void PrintTo(const DurableFileMutationExecutor::RecoveryIssue& issue, std::ostream* out) {
    *out << "{" << (issue.intentID ? issue.intentID->string() : "null") << ", \"" << issue.message << "\"}";
}
}  // namespace tovrin
