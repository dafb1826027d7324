#pragma once
// vec1: a SQLite virtual-table module storing float vectors with metadata
// columns and answering exact k-nearest-neighbour queries, plus the store
// layer through which the framework's stores attach it to their connections.
//
//   DatabaseOptions options;
//   options.prepare = [](Connection& c) { Vec1Extension::registerOn(c); };
//   auto db = Connection::open(path, options);
//   db.execute("CREATE VIRTUAL TABLE IF NOT EXISTS image_vectors USING vec1(vector, scope_id, candidate_kind)");
//   auto blob = Vec1VectorEncoding::encode({0.1f, 0.2f});
//
// The extension also loads into the stock sqlite3 shell: `.load tovrin_vec1`.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_api_routines;

extern "C" {
// Registers vec1 on one connection; fills zErr (when usable) with a message
// or the empty string. Returns a SQLite result code.
__attribute__((visibility("default"))) int tovrin_vec1_initialize(sqlite3* db, char* zErr, int nErr);
// The loadable-extension entry; the routine table is not used (we link SQLite).
__attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** pzErrMsg,
                                                                  const sqlite3_api_routines* pApi);
// Registers vec1 on every connection opened afterwards in this process. Returns 0.
__attribute__((visibility("default"))) int sqlite3_vec1_extra_init(void);
}

namespace tovrin {

class Connection;
struct DatabaseOptions;

class Vec1ExtensionError : public std::runtime_error {
public:
    enum class Kind { initializationFailed = 1, missingConnection };

    static Vec1ExtensionError initializationFailed(int code, std::string message);
    static Vec1ExtensionError missingConnection();

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    const std::string& message() const { return m_message; }
    // The user-facing description (also what()).
    std::string description() const { return what(); }

private:
    Vec1ExtensionError(Kind kind, int code, std::string message, const std::string& description);
    Kind m_kind;
    int m_code;
    std::string m_message;
};

class Vec1Extension {
public:
    // Attaches vec1 to the connection. Throws Vec1ExtensionError: missingConnection
    // when the connection is closed, initializationFailed with SQLite's code otherwise.
    // Call on the connection's thread, before any statement touches a vec1 table.
    static void registerOn(Connection& connection);
    // The connection options of a store that keeps vec1 tables: WAL, foreign
    // keys on, a 5 s busy timeout, and registerOn run on every connection.
    static DatabaseOptions storeOptions();
};

class Vec1VectorEncodingError : public std::runtime_error {
public:
    enum class Kind { invalidDataLength = 1 };
    explicit Vec1VectorEncodingError(std::int64_t byteCount);
    Kind kind() const { return Kind::invalidDataLength; }
    std::int64_t byteCount() const { return m_byteCount; }
    bool operator==(const Vec1VectorEncodingError& other) const { return m_byteCount == other.m_byteCount; }

private:
    std::int64_t m_byteCount;
};

// Vector blobs: 4 bytes per dimension, IEEE-754 single, native (little-endian) order.
class Vec1VectorEncoding {
public:
    static std::vector<std::uint8_t> encode(std::span<const float> vector);
    // Throws Vec1VectorEncodingError when the length is not a multiple of 4.
    static std::vector<float> decode(std::span<const std::uint8_t> data);
};

}  // namespace tovrin
