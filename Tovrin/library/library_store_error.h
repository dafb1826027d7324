#pragma once
// The library store's one error type: nine kinds, each with a fixed message.
//
//   throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
//   error.what();   // "Library identifiers must be nonempty."

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace tovrin {

class LibraryStoreError : public std::runtime_error {
public:
    enum class Kind {
        invalidIdentifier = 1,
        invalidAbsolutePath,
        artifactReferenceTooLarge,
        eventContextTooLarge,
        invalidIntelligenceTransition,
        staleIntelligenceGeneration,
        unverifiedDirectoryIdentity,
        missingDirectory,
        invalidForgetTransition,
    };

    explicit LibraryStoreError(Kind kind);
    Kind kind() const { return m_kind; }
    static std::string_view message(Kind kind);

    friend bool operator==(const LibraryStoreError& a, const LibraryStoreError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// Artifact references stored on a work item are at most this long.
inline constexpr std::size_t kLibraryArtifactReferenceMaxBytes = 8192;

// Refuses an artifact reference over the bound with artifactReferenceTooLarge.
void requireArtifactReferenceSize(std::size_t byteCount);

}  // namespace tovrin

template <>
struct std::hash<tovrin::LibraryStoreError> {
    std::size_t operator()(const tovrin::LibraryStoreError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.kind()));
    }
};
