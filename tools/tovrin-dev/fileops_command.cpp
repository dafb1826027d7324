// tovrin-dev commands of the durable file operations: move or copy a batch
// through a journal folder, and replay that folder as the launch does.
//
//   mutate move --journal DIR [--tags DB] [--crash-after N] SRC DST [SRC DST ...]
//   mutate copy --journal DIR [--progress] [--cancel-after-bytes N] [--crash-after N] SRC DST [...]
//   mutate recover --journal DIR [--tags DB]
//
// With --tags the tagged files a move carries are relocated in the tag
// database DB (when it exists), observed on the volumes of --volume-facts F.
// A failed batch prints {"error": description, "kind": ...} and exits 1.
// --crash-after N ends the process with _exit(70) right after the N-th call
// into the file-system table: crash tests live here, never in the product.
#include "command_registry.h"
#include "volume_facts_option.h"

#include "Tovrin/fileops/fileops.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <unistd.h>

#include <iostream>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace fs = std::filesystem;

// Counts every call into the table; the N-th returns and then the process ends.
FileMutationOperations crashingAfter(FileMutationOperations base, std::int64_t limit) {
    auto count = std::make_shared<std::int64_t>(0);
    const auto tick = [count, limit] {
        if (++*count == limit) {
            std::cout.flush();
            ::_exit(70);
        }
    };
    FileMutationOperations ops = base;
    ops.fileExists = [base, tick](const fs::path& p) { const bool r = base.fileExists(p); tick(); return r; };
    ops.moveItem = [base, tick](const fs::path& a, const fs::path& b) { base.moveItem(a, b); tick(); };
    ops.copyItem = [base, tick](const fs::path& a, const fs::path& b) { base.copyItem(a, b); tick(); };
    ops.copyItemReporting = [base, tick](const fs::path& a, const fs::path& b, const auto& progress, const auto& cancel) {
        base.copyItemReporting(a, b, progress, cancel);
        tick();
    };
    ops.removeItem = [base, tick](const fs::path& p) { base.removeItem(p); tick(); };
    ops.createDirectory = [base, tick](const fs::path& p) { base.createDirectory(p); tick(); };
    ops.directoryContents = [base, tick](const fs::path& p) { auto r = base.directoryContents(p); tick(); return r; };
    ops.readData = [base, tick](const fs::path& p) { auto r = base.readData(p); tick(); return r; };
    ops.writeDataAtomically = [base, tick](const std::string& bytes, const fs::path& p) {
        base.writeDataAtomically(bytes, p);
        tick();
    };
    ops.volumeIdentifier = [base, tick](const fs::path& p) { auto r = base.volumeIdentifier(p); tick(); return r; };
    ops.mountIdentifier = [base, tick](const fs::path& p) { auto r = base.mountIdentifier(p); tick(); return r; };
    return ops;
}

DurableFileMutationExecutor executorFor(Arguments& a) {
    DurableFileMutationExecutor executor;
    executor.journalDirectory = fs::path(a.required("journal"));
    if (const auto tags = a.value("tags")) {
        executor.userTagDatabase = fs::path(*tags);
        executor.openTagStore = [volumes = volumeFactsOption(a)](const fs::path& path)
            -> std::unique_ptr<UserTagRelocationStore> { return openUserTagStore(path, volumes); };
    }
    if (const auto crash = a.optionalInt("crash-after")) {
        if (*crash < 1) throw CommandError("--crash-after must be at least 1");
        executor.operations = crashingAfter(executor.operations, *crash);
    }
    return executor;
}

std::vector<FileMutationMove> itemsOf(Arguments& a) {
    const auto& paths = a.positional();
    if (paths.empty() || paths.size() % 2 != 0) throw CommandError("give pairs of paths: SRC DST [SRC DST ...]");
    std::vector<FileMutationMove> items;
    for (std::size_t i = 0; i < paths.size(); i += 2) items.push_back(FileMutationMove::make(paths[i], paths[i + 1]));
    return items;
}

const char* kindName(DurableFileMutationError::Kind kind) {
    switch (kind) {
    case DurableFileMutationError::Kind::journalUnavailable:
        return "journalUnavailable";
    case DurableFileMutationError::Kind::recoveryRequired:
        return "recoveryRequired";
    case DurableFileMutationError::Kind::invalidPlan:
        return "invalidPlan";
    }
    return "unknown";
}

template <typename Body>
int runBatch(Body&& body) {
    try {
        body();
        printJson(Json{{"ok", true}});
        return 0;
    } catch (const DurableFileMutationError& error) {
        Json out = {{"error", error.what()}, {"kind", kindName(error.kind())}};
        if (error.intentId()) out["intentID"] = error.intentId()->string();
        printJson(out);
    } catch (const CancellationError& error) {
        printJson(Json{{"error", error.what()}, {"kind", "cancelled"}});
    } catch (const UserTagError& error) {
        printJson(Json{{"error", error.what()}, {"kind", "tags"}, {"case", userTagErrorKindName(error.kind())}});
    } catch (const std::system_error& error) {
        printJson(Json{{"error", error.what()}, {"kind", "system"}, {"errno", error.code().value()}});
    } catch (const std::exception& error) {
        printJson(Json{{"error", error.what()}, {"kind", "other"}});
    }
    return 1;
}

TOVRIN_DEV_COMMAND("mutate move", "Move pairs of paths as one durable batch", {}, [](Arguments& a) {
    const auto executor = executorFor(a);
    const auto items = itemsOf(a);
    return runBatch([&] { executor.moveItems(items); });
});

TOVRIN_DEV_COMMAND("mutate copy", "Copy pairs of paths as one durable batch", {"progress"}, [](Arguments& a) {
    const auto executor = executorFor(a);
    const auto items = itemsOf(a);
    const auto cancelAfter = a.optionalInt("cancel-after-bytes");
    std::int64_t seen = 0;
    std::function<void(const FileMutationMove&, std::int64_t)> progress;
    if (a.has("progress") || cancelAfter) {
        const bool print = a.has("progress");
        progress = [&seen, print](const FileMutationMove& item, std::int64_t bytes) {
            seen = bytes;
            if (print)
                std::cout << json::encodeCompact(Json{{"item", encodeFileMutationMove(item)}, {"bytes", bytes}}) << "\n"
                          << std::flush;
        };
    }
    return runBatch([&] {
        executor.copyItems(items, progress, [&] { return cancelAfter && seen >= *cancelAfter; });
    });
});

TOVRIN_DEV_COMMAND("mutate recover", "Settle the journal folder's records as the launch does", {}, [](Arguments& a) {
    const auto executor = executorFor(a);
    const auto result = executor.recoverInterruptedMutations();
    Json issues = Json::array();
    for (const auto& issue : result.issues)
        issues.push_back({{"intentID", issue.intentID ? Json(issue.intentID->string()) : Json(nullptr)},
                          {"message", issue.message}});
    printJson(Json{{"settled", result.settled}, {"issues", std::move(issues)}});
    return 0;
});

}  // namespace
