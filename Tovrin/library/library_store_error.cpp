/*
 * Maps each error kind to a fixed English message, passes that text to std::runtime_error so
 * what() returns it, and enforces the artifact reference size bound by throwing one of those
 * kinds.
 */
#include "Tovrin/library/library_store_error.h"

#include <string>

namespace tovrin {

// The base is built before m_kind, so the text comes from the parameter through the static
// message().
LibraryStoreError::LibraryStoreError(Kind kind) : std::runtime_error(std::string(message(kind))), m_kind(kind) {}

std::string_view LibraryStoreError::message(Kind kind) {
    switch (kind) {
    case Kind::invalidIdentifier: return "Library identifiers must be nonempty.";
    case Kind::invalidAbsolutePath: return "Library paths must be absolute and standardized.";
    case Kind::artifactReferenceTooLarge: return "Artifact reference exceeds 8 KiB.";
    case Kind::eventContextTooLarge: return "Intelligence event context exceeds 8 KiB.";
    case Kind::invalidIntelligenceTransition: return "The requested intelligence state transition is invalid.";
    case Kind::staleIntelligenceGeneration: return "The intelligence work was superseded before it could publish.";
    case Kind::unverifiedDirectoryIdentity: return "The returning folder could not be matched to its retained identity.";
    case Kind::missingDirectory: return "The retained library no longer exists.";
    case Kind::invalidForgetTransition: return "The retained-library deletion checkpoint is invalid.";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "Library store error.";
}

void requireArtifactReferenceSize(std::size_t byteCount) {
    // The bound is inclusive: 8192 bytes pass and 8193 throw.
    if (byteCount > kLibraryArtifactReferenceMaxBytes) throw LibraryStoreError(LibraryStoreError::Kind::artifactReferenceTooLarge);
}

}  // namespace tovrin
