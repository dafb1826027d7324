/*
 * Computes the SHA-256 of a file as hex text by streaming it through OpenSSL. The path form opens
 * the file, hands the descriptor to the other overload and closes it afterwards; the descriptor
 * form does the reading and hashing. Failures in opening, reading or in the digest library itself
 * all come back as the same error value.
 */
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tovrin {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// Lets unique_ptr free the OpenSSL context on each of the early returns below.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string lowerHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, and always two digits per byte: 0x0A becomes "0a", so leading
        // zeros are kept.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

}  // namespace

std::variant<std::string, IntelligenceExecutableIdentityError> IntelligenceExecutableIdentity::sha256(int fileDescriptor) {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // OpenSSL's digest calls return 1 on success, hence the comparisons with 1 here and below.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return IntelligenceExecutableIdentityError::unreadableExecutable;
    std::vector<unsigned char> chunk(kChunkBytes);
    for (;;) {
        ssize_t n = ::read(fileDescriptor, chunk.data(), chunk.size());
        // An interrupted read has consumed nothing, so repeating it neither skips nor doubles
        // bytes.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return IntelligenceExecutableIdentityError::unreadableExecutable;  // EISDIR for a folder
        // End of file. An empty file gets here on the first pass and still yields a valid digest,
        // that of zero bytes.
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(n)) != 1)
            return IntelligenceExecutableIdentityError::unreadableExecutable;
    }
    // Sized for the largest digest OpenSSL supports; length comes back as 32 for SHA-256, which
    // makes 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return IntelligenceExecutableIdentityError::unreadableExecutable;
    return lowerHex(digest, length);
}

std::variant<std::string, IntelligenceExecutableIdentityError> IntelligenceExecutableIdentity::sha256(const std::filesystem::path& file) {
    if (file.empty()) return IntelligenceExecutableIdentityError::unreadableExecutable;
    // A FIFO or /dev/zero would never end; only a regular file has a hash.
    std::error_code error;
    const int fd = openRegularFileForReading(file, error);
    if (fd < 0) return IntelligenceExecutableIdentityError::unreadableExecutable;
    auto result = sha256(fd);
    ::close(fd);  // a close error changes nothing about bytes already hashed
    return result;
}

}  // namespace tovrin
