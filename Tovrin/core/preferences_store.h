#pragma once
// The application's persistent preferences, one domain per name. Production
// keeps each domain in a QSettings file under $XDG_CONFIG_HOME/Tovrin; tests
// use the in-memory store.
//
//   SettingsPreferencesStore store;  // ~/.config/Tovrin/<domain>.conf
//   auto keys = store.persistentDomainKeys("com.tovrin.mac");
//
// Both stores are safe to use from any thread.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QSettings;

namespace tovrin {

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    // The keys of a domain in the store's own order; nullopt when the domain
    // does not exist.
    virtual std::optional<std::vector<std::string>> persistentDomainKeys(std::string_view domain) = 0;
    virtual void removeKey(std::string_view domain, std::string_view key) = 0;
    // Writes pending changes out; true when that succeeded.
    virtual bool synchronize() = 0;
};

class InMemoryPreferencesStore final : public PreferencesStore {
public:
    void setValue(std::string_view domain, std::string_view key, std::string value);
    std::optional<std::string> value(std::string_view domain, std::string_view key) const;
    // What synchronize() answers; true unless set.
    void setSynchronizeResult(bool result);
    int synchronizeCount() const;

    std::optional<std::vector<std::string>> persistentDomainKeys(std::string_view domain) override;
    void removeKey(std::string_view domain, std::string_view key) override;
    bool synchronize() override;

private:
    mutable std::mutex m_lock;
    // Guarded by m_lock; each domain keeps its insertion order.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> m_domains;
    bool m_synchronizeResult = true;
    int m_synchronizeCount = 0;
};

class SettingsPreferencesStore final : public PreferencesStore {
public:
    // configDirectory: where the "Tovrin" folder lives; by default
    // $XDG_CONFIG_HOME, else ~/.config.
    explicit SettingsPreferencesStore(std::optional<std::filesystem::path> configDirectory = std::nullopt);
    ~SettingsPreferencesStore() override;

    std::filesystem::path fileOfDomain(std::string_view domain) const;

    std::optional<std::vector<std::string>> persistentDomainKeys(std::string_view domain) override;
    void removeKey(std::string_view domain, std::string_view key) override;
    bool synchronize() override;

private:
    QSettings& settings(std::string_view domain);  // call with m_lock held

    std::filesystem::path m_folder;
    std::mutex m_lock;
    std::map<std::string, std::unique_ptr<QSettings>, std::less<>> m_open;  // guarded by m_lock
};

}  // namespace tovrin
