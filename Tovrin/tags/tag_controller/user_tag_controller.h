#pragma once
// The tag controller's headless core: the store it works on (held, or made
// once on demand) and the availability check of every tagged file that the
// Manage Tags view runs, with its published progress, unavailable files and
// error message.
//
//   UserTagController tags(launcher, nullptr, [path] { return UserTagStore::open(path); });
//   connect(&tags, &ObservableObject::changed, view, [&](PropertyId id) { ... });
//   tags.refreshAvailability();   // returns at once; a second call cancels the first check
//
// Main thread only: the store is made and the check runs on the launcher's
// threads, and their results come back to the main thread, applied only
// while the controller is alive and the check is still the current one.

#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class UserTagController : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { unavailableSourcesKey = 1, verificationProgressKey, errorMessageKey, storeKey };

    using StoreFactory = std::function<std::shared_ptr<UserTagStore>()>;
    // The store, or the failure that kept the controller from having one.
    using StoreResult = std::function<void(std::shared_ptr<UserTagStore> store, std::exception_ptr error)>;

    static constexpr const char* kAvailabilityFailureMessage =
        "Some tagged locations could not be checked. Your tags are preserved; choose Refresh to retry.";

    // launcher must outlive the controller. makeStore runs off the main
    // thread and may throw.
    explicit UserTagController(TaskLauncher& launcher, std::shared_ptr<UserTagStore> store = nullptr,
                               StoreFactory makeStore = {}, QObject* parent = nullptr);
    ~UserTagController() override;  // cancels a running check

    const std::vector<UserTagUnavailable>& unavailableSources() const { return m_unavailableSources.get(); }
    void setUnavailableSources(std::vector<UserTagUnavailable> sources) { m_unavailableSources.set(std::move(sources)); }
    // How many tagged files the running check has checked; nothing when none runs.
    std::optional<std::int64_t> verificationProgress() const { return m_verificationProgress.get(); }
    void setVerificationProgress(std::optional<std::int64_t> progress) { m_verificationProgress.set(progress); }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage.get(); }
    void setErrorMessage(std::optional<std::string> message) { m_errorMessage.set(std::move(message)); }
    // The running check's task (empty while its store is being made).
    const TaskHandle& verificationTask() const { return m_verificationTask; }

    const std::shared_ptr<UserTagStore>& store() const { return m_store.get(); }
    const StoreFactory& makeStore() const { return m_makeStore; }

    // Calls done on the main thread with the held store at once; otherwise
    // runs makeStore on the launcher and keeps what it returns as the store
    // (each call that finds none makes its own); UserTagError invalidSource
    // without either. Not called when the controller is gone by then.
    void resolvedStore(StoreResult done);

    // Cancels a running check and starts a new one: every tagged file is
    // checked in pages, each result recorded in the database; progress and
    // the list of unavailable files are published after each page. A failure
    // ends it with kAvailabilityFailureMessage; cancellation ends it silently.
    void refreshAvailability();

signals:
    // A check finished or failed (not sent for a cancelled or replaced one).
    void availabilityCheckEnded();

private:
    void startCheck(std::shared_ptr<UserTagStore> store, std::uint64_t generation);
    void failCheck(std::uint64_t generation);

    TaskLauncher& m_launcher;
    StoreFactory m_makeStore;
    Property<std::vector<UserTagUnavailable>> m_unavailableSources{*this, unavailableSourcesKey};
    Property<std::optional<std::int64_t>> m_verificationProgress{*this, verificationProgressKey};
    Property<std::optional<std::string>> m_errorMessage{*this, errorMessageKey};
    Property<std::shared_ptr<UserTagStore>> m_store{*this, storeKey};
    TaskHandle m_verificationTask;
    std::uint64_t m_checkGeneration = 0;  // the current check; older results are dropped
};

}  // namespace tovrin
