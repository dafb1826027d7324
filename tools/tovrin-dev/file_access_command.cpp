// tovrin-dev commands of the file access coordinator, on this computer's
// backend.
//
//   files availability PATH... [--placeholder PATH]...
//   files prepare --kind video|audio|image|document PATH... [--placeholder PATH]...
//
// Each prints one JSON object per path, in order. --placeholder marks a path
// as a cloud placeholder (no Linux file system has such files), so a video
// or audio placeholder is read through as a provider's file would be.
// prepare exits 1 when any path could not be prepared.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/browser/browser.h"
#include "Tovrin/files/standardized_path.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <set>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace fs = std::filesystem;

// The switch has no default, so compilers that check enum switches can point out a newly added
// kind. The return after it covers a value outside the enum.
const char* reasonName(FileAvailabilityFailureReason::Kind kind) {
    using Kind = FileAvailabilityFailureReason::Kind;
    switch (kind) {
    case Kind::offline: return "offline";
    case Kind::permissionDenied: return "permissionDenied";
    case Kind::providerError: return "providerError";
    case Kind::corrupt: return "corrupt";
    case Kind::missing: return "missing";
    case Kind::cancelled: return "cancelled";
    }
    return "unknown";
}

// Provider and reason are optional in the state. They are printed as null when unset, so each
// entry has the same keys.
Json stateJson(const FileAvailabilityState& state) {
    return {{"state", fileAvailabilityKindName(state.kind)},
            {"provider", state.provider ? Json(state.provider->displayName()) : Json(nullptr)},
            {"reason", state.reason ? Json(reasonName(state.reason->kind)) : Json(nullptr)},
            {"text", state.displayText()}};
}

// Keeps the order and number of the arguments, so index i means the same item in this list and in
// a.positional(). A relative "clip.mp4" given in /tmp becomes /tmp/clip.mp4. An empty list is
// refused with the usage text.
std::vector<fs::path> pathArguments(Arguments& a, const char* usage) {
    if (a.positional().empty()) throw CommandError(usage);
    std::vector<fs::path> paths;
    for (const auto& raw : a.positional()) paths.push_back(fs::absolute(raw));
    return paths;
}

// Makes the --placeholder paths count as cloud placeholders for as long as the object lives. Keep
// it as a named local until the last file access is done.
class PlaceholderOption {
public:
    explicit PlaceholderOption(Arguments& a) {
        // Both the stored paths and the path being tested go through standardizedPath, so two
        // spellings of one path can match.
        for (const auto& raw : a.values("placeholder")) m_paths.insert(standardizedPath(fs::absolute(raw).string()));
        // Without --placeholder no override is installed, and the usual detection stays in force.
        if (!m_paths.empty())
            m_override.emplace(
                [this](const fs::path& path) { return m_paths.contains(standardizedPath(path.string())); });
    }
    // The override's function holds this object's address. A copy would carry a function that
    // still points at the first object, and deleting the copy operations rules out implicit moves
    // as well.
    PlaceholderOption(const PlaceholderOption&) = delete;
    PlaceholderOption& operator=(const PlaceholderOption&) = delete;

private:
    std::set<std::string> m_paths;
    // Declared after m_paths so that it is destroyed first: the override is gone before the set it
    // reads.
    std::optional<CloudPlaceholder::ScopedOverride> m_override;
};

}  // namespace

TOVRIN_DEV_COMMAND("files availability", "Each path's availability, probed by the file access backend",
                   {}, [](Arguments& a) {
    const auto paths = pathArguments(a, "usage: files availability PATH... [--placeholder PATH]...");
    // Not used by name below, but it must outlive the availability calls in the loop.
    const PlaceholderOption placeholders(a);
    SystemFileAccessBackend backend;
    Json out = Json::array();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Json entry = stateJson(backend.availability(paths[i]));
        // The path is printed as typed, not in its absolute form, so callers can match entries to
        // their arguments.
        entry["path"] = a.positional()[i];
        out.push_back(std::move(entry));
    }
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("files prepare", "Make each path readable for a viewer of --kind, as the coordinator does", {},
                   [](Arguments& a) {
    const auto kindName = a.required("kind");
    const auto kind = mediaKindFromRaw(kindName);
    if (!kind) throw CommandError("unknown kind: " + kindName + " (video, audio, image or document)");
    const auto paths = pathArguments(a, "usage: files prepare --kind KIND PATH... [--placeholder PATH]...");
    const PlaceholderOption placeholders(a);
    // Qt needs an application object before an event loop can run.
    ensureCoreApplication();

    FileAccessCoordinator coordinator(std::make_shared<SystemFileAccessBackend>());
    QEventLoop loop;
    FileAccessCoordinator::Outcomes outcomes;
    // The callback writes to locals of this function. They stay valid because exec below holds the
    // function until the callback calls quit.
    coordinator.prepareAccessForAll(paths, *kind, [&](const FileAccessCoordinator::Outcomes& all) {
        outcomes = all;
        loop.quit();
    });
    loop.exec();

    bool allReadable = true;
    Json out = Json::array();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Outcomes are looked up by absolute path, so a path given twice prints the same outcome
        // twice.
        const auto& outcome = outcomes.at(paths[i]);
        Json entry = {{"path", a.positional()[i]}};
        if (const auto* readable = std::get_if<fs::path>(&outcome)) {
            entry["ok"] = true;
            entry["url"] = readable->string();
        } else {
            allReadable = false;
            entry["ok"] = false;
            entry["error"] = fileAccessOutcomeText(outcome);
            // A path in the outcome means readable. Of the other outcomes only a FileAccessError
            // carries a reason, so the rest print null.
            const auto* error = std::get_if<FileAccessError>(&outcome);
            entry["reason"] = error ? Json(reasonName(error->reason.kind)) : Json(nullptr);
        }
        const auto observed = coordinator.observedState(paths[i]);
        entry["observed"] = observed ? Json(fileAvailabilityKindName(observed->kind)) : Json(nullptr);
        out.push_back(std::move(entry));
    }
    printJson(out);
    // One unreadable path makes the exit code 1, but the entries of all paths have been printed by
    // then.
    return allReadable ? 0 : 1;
});
