#pragma once
// The application state of the appstate tag commands: over a support
// folder's stores (--support DIR), its tag store opened, and the wait for a
// folder and its tags.

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovrin::dev {

// The state over a support folder's stores, its tag store opened (exit 1 when it cannot be).
struct TaggedAppState {
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;

    explicit TaggedAppState(const Arguments& a) {
        ensureCoreApplication();
        const std::filesystem::path support = a.required("support");
        try {
            services = std::make_unique<test::AppStateServices>(
                support, support / "config",
                test::AppStateServices::Options{.withVisualSearch = false, .takesLease = false});
            state = services->makeState();
        } catch (const std::exception& error) {
            throw CommandError(std::string("the stores of ") + support.string() + " could not be opened: " +
                               error.what());
        }
        std::optional<std::string> failure;
        bool answered = false;
        state->userTags().resolvedStore([&](std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
            answered = true;
            if (store) return;
            try {
                if (error) std::rethrow_exception(error);
                failure = "no tag store";
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        if (!awaitCondition([&] { return answered; })) throw CommandError("the tag store did not open within the bound");
        if (failure) throw CommandError("the tag store of " + support.string() + " could not be opened: " + *failure);
    }

    // Loads the folder and waits for its tag index.
    void load(const std::filesystem::path& folder) {
        auto loaded = state->browser().loadFolder(folder);
        if (!awaitCondition([&] { return loaded.isFinished(); })) throw CommandError("the folder did not load within the bound");
        if (loaded.result() != FolderLoadOutcome::loaded)
            throw CommandError("the folder could not be loaded: " + folder.string());
        if (!awaitCondition(
                [&] { return !state->tags().isRefreshingFolderTags() && !state->browser().isLoadingFolder(); }))
            throw CommandError("the folder's tags did not arrive within the bound");
    }
};

}  // namespace tovrin::dev
