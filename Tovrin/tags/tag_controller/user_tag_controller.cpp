#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <QMetaObject>
#include <QPointer>


namespace tovrin {
namespace {

// Runs f on the controller's thread later, unless the controller is gone by then.
template <typename F>
void postWhileAlive(const QPointer<UserTagController>& controller, F f) {
    if (!controller) return;
    QMetaObject::invokeMethod(controller.data(), [controller, f = std::move(f)]() mutable {
        if (controller) f(*controller);
    }, Qt::QueuedConnection);
}

}  // namespace

UserTagController::UserTagController(TaskLauncher& launcher, std::shared_ptr<UserTagStore> store,
                                     StoreFactory makeStore, QObject* parent)
    : ObservableObject(parent), m_launcher(launcher), m_makeStore(std::move(makeStore)) {
    m_store.set(std::move(store));
}

UserTagController::~UserTagController() { m_verificationTask.cancel(); }

void UserTagController::resolvedStore(StoreResult done) {
    if (const auto& held = m_store.get()) {
        done(held, nullptr);
        return;
    }
    if (!m_makeStore) {
        done(nullptr, std::make_exception_ptr(UserTagError(UserTagError::Kind::invalidSource, "no tag store")));
        return;
    }
    const QPointer<UserTagController> self(this);
    m_launcher.launch("user-tags.open", [self, make = m_makeStore, done = std::move(done)](std::stop_token) mutable {
        std::shared_ptr<UserTagStore> made;
        std::exception_ptr error;
        try {
            made = make();
            if (!made) throw UserTagError(UserTagError::Kind::invalidSource, "the tag store factory gave none");
        } catch (...) {
            error = std::current_exception();
        }
        postWhileAlive(self, [made, error, done = std::move(done)](UserTagController& controller) {
            if (made) controller.m_store.set(made);
            done(made, error);
        });
    });
}

void UserTagController::refreshAvailability() {
    m_verificationTask.cancel();
    m_verificationTask = TaskHandle();
    const std::uint64_t generation = ++m_checkGeneration;
    resolvedStore([this, generation](std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
        if (generation != m_checkGeneration) return;  // replaced while the store was made
        if (error) {
            failCheck(generation);
            return;
        }
        startCheck(std::move(store), generation);
    });
}

void UserTagController::failCheck(std::uint64_t generation) {
    if (generation != m_checkGeneration) return;
    setVerificationProgress(std::nullopt);
    setErrorMessage(std::string(kAvailabilityFailureMessage));
    emit availabilityCheckEnded();
}

void UserTagController::startCheck(std::shared_ptr<UserTagStore> store, std::uint64_t generation) {
    const QPointer<UserTagController> self(this);
    // Applies f only while this check is the controller's current one.
    const auto publish = [self, generation](auto f) {
        postWhileAlive(self, [generation, f = std::move(f)](UserTagController& controller) mutable {
            if (generation == controller.m_checkGeneration) f(controller);
        });
    };
    m_verificationTask = m_launcher.launch("user-tags.check", [store, publish, generation](std::stop_token stop) {
        try {
            const auto mounted = store->mountedVolumeIdentifiers();
            publish([](UserTagController& c) { c.setVerificationProgress(0); });
            checkCancellation(stop);

            std::vector<UserTagUnavailable> unavailable;
            std::int64_t checked = 0;
            std::optional<std::string> cursor;
            for (;;) {
                const auto page = store->sourcesPage(cursor, UserTagStore::kCheckPageSize);
                if (page.empty()) {
                    checkCancellation(stop);
                    publish([unavailable](UserTagController& c) {
                        c.setVerificationProgress(std::nullopt);
                        c.setUnavailableSources(unavailable);
                        emit c.availabilityCheckEnded();
                    });
                    return;
                }
                for (const UserTagSourceCheck& result : store->checkAvailability(page, mounted, stop)) {
                    checkCancellation(stop);
                    if (!isUserTagStatus(result.status))
                        throw UserTagError(UserTagError::Kind::invalidSource, "check status " + result.status);
                    const auto path = result.current ? std::optional<std::string>(result.current->path) : std::nullopt;
                    // One transaction per result: an interrupted check keeps what it recorded.
                    store->write([&](Connection& db) {
                        UserTagStore::recordSourceCheck(db, result.status, std::nullopt, path, result.stored);
                    });
                    if (result.status != userTagStatus::current)
                        unavailable.push_back({result.stored, userTagUnavailableReason(result.status)});
                }
                checked += std::int64_t(page.size());
                cursor = page.back().id.string();
                publish([checked, unavailable](UserTagController& c) {
                    c.setVerificationProgress(checked);
                    c.setUnavailableSources(unavailable);
                });
                checkCancellation(stop);
            }
        } catch (const CancellationError&) {
            // Silent: a replacing check publishes its own values.
        } catch (...) {
            publish([generation](UserTagController& c) { c.failCheck(generation); });
        }
    });
}

}  // namespace tovrin
