#include "Tovrin/files/cloud_placeholder.h"

#include <utility>

namespace tovrin {

namespace {
// Per thread by design: an override set by one test never leaks into another thread.
thread_local CloudPlaceholder::Predicate t_override;
}  // namespace

std::string CloudPlaceholder::UnavailableError::description() const {
    return "Tovrin doesn\u2019t download files. Show it in the file manager to download it, then open it here.";
}

bool CloudPlaceholder::isPlaceholder(const std::filesystem::path& path) {
    if (path.empty()) return false;
    if (t_override) return t_override(path);
    return false;
}

CloudPlaceholder::ScopedOverride::ScopedOverride(Predicate predicate) : m_previous(std::move(t_override)) {
    t_override = std::move(predicate);
}

CloudPlaceholder::ScopedOverride::~ScopedOverride() { t_override = std::move(m_previous); }

}  // namespace tovrin
