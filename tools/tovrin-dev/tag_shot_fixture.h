#pragma once
// An application state over a real tag store in a shot's temporary folder
// (on an injected volume: scratch folders have no UUID), with the waits a
// shot's builder needs before it hands its view over.
//
//   auto& s = f.make<TagShotFixture>();
//   const auto file = s.write("Harbour.mov");
//   s.assign({"Harbour"}, {{file, UserTagExtent::wholeFile()}});
//
// Main thread only.

#include "Tovrin/appstate/tags/tags_state.h"
#include "tests/support/app_state_services.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/test_gate.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::dev {

struct TagShotFixture {
    QTemporaryDir folder;
    std::filesystem::path root = std::filesystem::canonical(folder.path().toStdString());
    std::shared_ptr<InjectedVolumeFacts> volumes = test::volumeAt(root, true);
    test::AppStateServices services{root / "support", root / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
    // Work a shot holds mid-way (a change, a load) waits here; opened before the state goes.
    test::TestGate gate;

    TagShotFixture() {
        std::filesystem::create_directories(root / "tags");
        services.inputs.makeUserTagStore = [file = root / "tags" / UserTagStore::kFileName, v = volumes] {
            return UserTagStore::open(file, v);
        };
        state = services.makeState();
    }
    ~TagShotFixture() {
        gate.open();
        // Held work ends before the state it reports to.
        settle([&] { return !state->userTags().isBusy(); });
    }

    UserTagController& tags() const { return state->userTags(); }

    // A small file at the relative path, folders made.
    std::filesystem::path write(const std::string& relative, const std::string& bytes = "fixture") const {
        const std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The names on each of the files and extents, through the controller, waited for.
    void assign(const std::vector<std::string>& names, const std::vector<UserTagSelection>& on) {
        tags().performChange([names, on](UserTagStore& store) {
            std::vector<UserTagSource> sources;
            std::vector<UserTagTarget> targets;
            std::map<std::filesystem::path, Uuid> observed;
            for (const UserTagSelection& selection : on) {
                auto found = observed.find(selection.url);
                if (found == observed.end()) {
                    // A file tagged before keeps its stored source.
                    UserTagSource source = UserTagSource::observe(selection.url.string(), Uuid::random(), true, store.volumes());
                    for (const UserTagSource& stored : store.archive().sources)
                        if (stored.hasSameIdentity(source)) source = stored;
                    sources.push_back(source);
                    found = observed.emplace(selection.url, source.id).first;
                }
                targets.push_back({found->second, selection.extent});
            }
            return store.assignTags(names, targets, sources);
        });
        settle([&] { return !tags().isBusy(); });
    }

    // Runs events until the condition holds, for at most 8 s: a shot draws what it has then.
    static void settle(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 8000) awaitEvents(10);
        drain();
    }
    // One turn of the event loop: the views' refreshes of what just changed.
    static void drain() { awaitEvents(10); }
};

}  // namespace tovrin::dev
