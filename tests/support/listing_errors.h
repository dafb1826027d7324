#pragma once
// The errors a folder listing fails with, as the catalogue throws them: a
// std::system_error with an errno, alone or wrapped by a caller that added
// its own words (std::throw_with_nested).
//
//   FolderLoadFailure::classify(test::listingError(EACCES));        // permissionDenied
//   FolderLoadFailure::classify(test::nestedListingError(ENOENT));  // unavailable

#include <exception>
#include <stdexcept>
#include <system_error>

namespace tovrin::test {

inline std::exception_ptr listingError(int code, const std::error_category& category = std::generic_category()) {
    return std::make_exception_ptr(std::system_error(code, category, "opendir"));
}

inline std::exception_ptr nestedListingError(int code) {
    try {
        try {
            throw std::system_error(code, std::generic_category(), "opendir");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("the folder could not be listed"));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace tovrin::test
