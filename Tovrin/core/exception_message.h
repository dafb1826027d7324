#pragma once
// The text of a caught failure, for logs and tools: what() of a standard
// exception, otherwise the fallback.
//
//   catch (...) { note(exceptionMessage(std::current_exception())); }

#include <exception>
#include <string>

namespace tovrin {

inline std::string exceptionMessage(const std::exception_ptr& error, const std::string& fallback = "unknown error") {
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return fallback;
    }
}

}  // namespace tovrin
