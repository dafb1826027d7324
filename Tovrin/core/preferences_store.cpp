/*
 * Keeps preferences by domain, either in memory or in one INI file per domain. Each public call
 * that touches shared state holds the store's mutex throughout. The file-backed store opens a
 * domain's QSettings on first need and keeps it, so later reads, removals and synchronize() all
 * work on the same object.
 */
#include "Tovrin/core/preferences_store.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace tovrin {

void InMemoryPreferencesStore::setValue(std::string_view domain, std::string_view key, std::string value) {
    std::lock_guard guard(m_lock);
    auto& entries = m_domains[std::string(domain)];
    // A linear search keeps insertion order, and replacing a value leaves its key in place:
    // setting a, b, then a again still lists a, b.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
    if (it != entries.end())
        it->second = std::move(value);
    else
        entries.emplace_back(std::string(key), std::move(value));
}

std::optional<std::string> InMemoryPreferencesStore::value(std::string_view domain, std::string_view key) const {
    std::lock_guard guard(m_lock);
    // find() and not operator[], so that asking about a domain doesn't create it.
    auto domainIt = m_domains.find(domain);
    if (domainIt == m_domains.end()) return std::nullopt;
    for (const auto& [k, v] : domainIt->second)
        if (k == key) return v;
    return std::nullopt;
}

void InMemoryPreferencesStore::setSynchronizeResult(bool result) {
    std::lock_guard guard(m_lock);
    m_synchronizeResult = result;
}

int InMemoryPreferencesStore::synchronizeCount() const {
    std::lock_guard guard(m_lock);
    return m_synchronizeCount;
}

std::optional<std::vector<std::string>> InMemoryPreferencesStore::persistentDomainKeys(std::string_view domain) {
    std::lock_guard guard(m_lock);
    auto it = m_domains.find(domain);
    if (it == m_domains.end()) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& entry : it->second) keys.push_back(entry.first);
    return keys;
}

void InMemoryPreferencesStore::removeKey(std::string_view domain, std::string_view key) {
    std::lock_guard guard(m_lock);
    auto it = m_domains.find(domain);
    if (it == m_domains.end()) return;
    // The domain stays after its last key goes: its keys are then an empty list, not nullopt.
    std::erase_if(it->second, [&](const auto& e) { return e.first == key; });
}

bool InMemoryPreferencesStore::synchronize() {
    std::lock_guard guard(m_lock);
    ++m_synchronizeCount;
    return m_synchronizeResult;
}

namespace {

std::filesystem::path defaultConfigDirectory() {
    // A relative or empty value is passed over, so "conf" falls through to HOME while "/srv/conf"
    // is taken as it stands.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
    return "/tmp";
}

}  // namespace

SettingsPreferencesStore::SettingsPreferencesStore(std::optional<std::filesystem::path> configDirectory)
    : m_folder((configDirectory ? *configDirectory : defaultConfigDirectory()) / "Tovrin") {}

SettingsPreferencesStore::~SettingsPreferencesStore() = default;

std::filesystem::path SettingsPreferencesStore::fileOfDomain(std::string_view domain) const {
    return m_folder / (std::string(domain) + ".conf");
}

// Opens a domain at most once. The map owns the object through a pointer, so the returned
// reference stays good when other domains are added.
QSettings& SettingsPreferencesStore::settings(std::string_view domain) {
    auto it = m_open.find(domain);
    if (it == m_open.end()) {
        const auto file = QString::fromStdString(fileOfDomain(domain).string());
        it = m_open.emplace(std::string(domain), std::make_unique<QSettings>(file, QSettings::IniFormat)).first;
    }
    return *it->second;
}

std::optional<std::vector<std::string>> SettingsPreferencesStore::persistentDomainKeys(std::string_view domain) {
    std::lock_guard guard(m_lock);
    std::error_code ignored;
    // Asked before settings() is called, because that call enters the domain in m_open and it
    // would count as existing from then on. A domain that removeKey() has opened therefore answers
    // a list even when it has no file.
    if (!m_open.contains(domain) && !std::filesystem::exists(fileOfDomain(domain), ignored)) return std::nullopt;
    std::vector<std::string> keys;
    for (const QString& key : settings(domain).allKeys()) keys.push_back(key.toStdString());
    return keys;
}

void SettingsPreferencesStore::removeKey(std::string_view domain, std::string_view key) {
    std::lock_guard guard(m_lock);
    // A string_view need not end in a null byte, so the length goes along.
    settings(domain).remove(QString::fromUtf8(key.data(), qsizetype(key.size())));
}

bool SettingsPreferencesStore::synchronize() {
    std::lock_guard guard(m_lock);
    bool ok = true;
    for (auto& [domain, settings] : m_open) {
        settings->sync();
        // sync() comes before this line and outside the condition, so one failing domain doesn't
        // keep the rest from being written.
        ok = ok && settings->status() == QSettings::NoError;
    }
    return ok;
}

}  // namespace tovrin
