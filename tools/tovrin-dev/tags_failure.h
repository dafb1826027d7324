#pragma once
// How the tags commands report a failure: {"error": case, "detail": text} for
// a tag error, {"error": "database" | "migration" | "decoding" |
// "invalidInterval" | "system", "detail": text} for the store's other
// failures and a file that cannot be read (with "code": the SQLite extended
// code or errno); exit 1.
#include "command_registry.h"

#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/user_tag_error.h"

#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace tovrin::dev {

inline int userTagFailure(const UserTagError& error) {
    printJson(Json{{"error", userTagErrorKindName(error.kind())}, {"detail", error.what()}});
    return 1;
}

inline int tagStoreFailure(const char* kind, const std::string& detail, std::optional<int> code = std::nullopt) {
    Json out = {{"error", kind}, {"detail", detail}};
    if (code) out["code"] = *code;
    printJson(out);
    return 1;
}

// Runs a command body, reporting the store's failures; a migration's own is
// reported by its cause.
inline int reportingTagStoreFailures(const std::function<int()>& body) {
    try {
        try {
            return body();
        } catch (const MigrationError& error) {
            if (!error.cause()) throw;
            std::rethrow_exception(error.cause());
        }
    } catch (const UserTagError& error) {
        return userTagFailure(error);
    } catch (const DatabaseError& error) {
        return tagStoreFailure("database", error.what(), error.extendedCode());
    } catch (const MigrationError& error) {
        return tagStoreFailure("migration", error.what());
    } catch (const UserTagRowDecodingError& error) {
        return tagStoreFailure("decoding", error.what());
    } catch (const json::DecodingError& error) {
        return tagStoreFailure("decoding", error.what());
    } catch (const MomentIntervalError& error) {
        return tagStoreFailure("invalidInterval", error.what());
    } catch (const std::system_error& error) {
        return tagStoreFailure("system", error.what(), error.code().value());
    }
}

}  // namespace tovrin::dev
