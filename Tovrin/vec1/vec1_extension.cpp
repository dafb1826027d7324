// Store layer: attaches vec1 to a connection of the database layer and
// converts float vectors to and from blobs.

#include "Tovrin/vec1/vec1.h"

#include "Tovrin/database/database.h"

#include <sqlite3.h>

#include <cstring>

namespace tovrin {

Vec1ExtensionError::Vec1ExtensionError(Kind kind, int code, std::string message, const std::string& description)
    : std::runtime_error(description), m_kind(kind), m_code(code), m_message(std::move(message)) {}

Vec1ExtensionError Vec1ExtensionError::initializationFailed(int code, std::string message) {
    std::string description =
        "The statically linked Vec1 SQLite extension could not be initialized (code " + std::to_string(code) + "): " + message;
    return Vec1ExtensionError(Kind::initializationFailed, code, std::move(message), description);
}

Vec1ExtensionError Vec1ExtensionError::missingConnection() {
    return Vec1ExtensionError(Kind::missingConnection, 0, {}, "The SQLite connection closed before Vec1 could be initialized.");
}

void Vec1Extension::registerOn(Connection& connection) {
    sqlite3* db = connection.nativeHandle();
    if (!db) throw Vec1ExtensionError::missingConnection();
    char buffer[512] = {};
    int rc = tovrin_vec1_initialize(db, buffer, sizeof buffer);
    if (rc != 0) throw Vec1ExtensionError::initializationFailed(rc, std::string(buffer));
}

DatabaseOptions Vec1Extension::storeOptions() {
    DatabaseOptions options;
    options.foreignKeys = true;
    options.walJournal = true;
    options.busyTimeoutMs = 5000;
    options.prepare = [](Connection& c) {
        registerOn(c);
        // A search reads every list blob; mapped, the file's pages are read in
        // place instead of copied through the page cache on every search.
        // SQLite caps the size at its compiled limit; without a map reads still work.
        sqlite3_exec(c.nativeHandle(), "PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);
    };
    return options;
}

Vec1VectorEncodingError::Vec1VectorEncodingError(std::int64_t byteCount)
    : std::runtime_error("invalid vector data length " + std::to_string(byteCount)), m_byteCount(byteCount) {}

std::vector<std::uint8_t> Vec1VectorEncoding::encode(std::span<const float> vector) {
    std::vector<std::uint8_t> data(vector.size() * sizeof(float));
    if (!data.empty()) std::memcpy(data.data(), vector.data(), data.size());
    return data;
}

std::vector<float> Vec1VectorEncoding::decode(std::span<const std::uint8_t> data) {
    if (data.size() % sizeof(float) != 0) throw Vec1VectorEncodingError(static_cast<std::int64_t>(data.size()));
    std::vector<float> vector(data.size() / sizeof(float));
    if (!vector.empty()) std::memcpy(vector.data(), data.data(), data.size());
    return vector;
}

}  // namespace tovrin
