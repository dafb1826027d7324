#pragma once
// The one-line description of a failure the administration model shows.

#include <exception>
#include <string>

namespace tovrin::transcriptionadmin::detail {

// what() of a standard exception, the description of a transcript deletion
// error, else a generic sentence.
std::string errorDescription(std::exception_ptr failure);

}  // namespace tovrin::transcriptionadmin::detail
