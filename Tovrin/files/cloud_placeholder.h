#pragma once
// Whether a file is only a cloud placeholder whose contents are not on this
// computer. Reading or replacing such a file would start a download, which
// Tovrin never does.
//
//   if (CloudPlaceholder::isPlaceholder(path))
//       return CloudPlaceholder::UnavailableError{};
//
// Linux file systems have no "dataless" flag, so the system answer is always
// false. Tests (and automation runs) set a predicate for the current thread
// with CloudPlaceholder::ScopedOverride to exercise the refusals.

#include <filesystem>
#include <functional>
#include <string>

namespace tovrin {

class CloudPlaceholder {
public:
    using Predicate = std::function<bool(const std::filesystem::path&)>;

    // The error of an operation refused because its file is only a placeholder.
    struct UnavailableError {
        std::string description() const;
        friend bool operator==(const UnavailableError&, const UnavailableError&) = default;
    };

    // False for an empty path. With an override set on this thread, the
    // override decides from the path. Otherwise false: no Linux file system
    // marks dataless files. Reads no content, starts no download. Any thread.
    static bool isPlaceholder(const std::filesystem::path& path);

    // Sets the predicate for the calling thread until destruction, restoring
    // the previous one. Not for use across threads.
    class ScopedOverride {
    public:
        explicit ScopedOverride(Predicate predicate);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        Predicate m_previous;
    };
};

}  // namespace tovrin
