/*
 * Checks how a failed file access turns into a reason kind and into the sentence shown for it. One
 * test sends pairs of domain and code through FileAccessError::fromError and compares the kind;
 * the other builds errors directly from a kind and compares the whole text. The tests share no
 * state, so either can run alone.
 */
#include "Tovrin/browser/browser.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace tovrin;
using Domain = FileAccessSystemError::Domain;
using Kind = FileAvailabilityFailureReason::Kind;

TEST(FileAccessErrorTest, MappingTable) {
    struct Case {
        Domain domain;
        long code;
        Kind kind;
    };
    // The domain decides what a number means: on Linux ENOENT is 2 and maps to missing, while the
    // same 2 under Domain::other ends as providerError.
    const std::vector<Case> cases = {
        {Domain::cocoa, 4, Kind::missing},          {Domain::cocoa, 260, Kind::missing},
        {Domain::cocoa, 257, Kind::permissionDenied}, {Domain::cocoa, 259, Kind::corrupt},
        {Domain::cocoa, 3072, Kind::cancelled},     {Domain::cocoa, 4353, Kind::providerError},
        {Domain::urlLoading, -1009, Kind::offline}, {Domain::urlLoading, -1005, Kind::offline},
        {Domain::urlLoading, -1001, Kind::offline}, {Domain::urlLoading, -1, Kind::providerError},
        {Domain::posix, EPERM, Kind::permissionDenied}, {Domain::posix, EACCES, Kind::permissionDenied},
        {Domain::posix, ENOENT, Kind::missing},     {Domain::posix, ENETDOWN, Kind::offline},
        {Domain::posix, ENETUNREACH, Kind::offline}, {Domain::posix, ETIMEDOUT, Kind::offline},
        {Domain::posix, EHOSTUNREACH, Kind::offline}, {Domain::posix, ECANCELED, Kind::cancelled},
        // The other system's numbers for these are not ours.
        {Domain::posix, 60, Kind::providerError},   {Domain::posix, 89, Kind::providerError},
        {Domain::other, 2, Kind::providerError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.domain)) + " " + std::to_string(c.code));
        const auto error = FileAccessError::fromError({c.domain, c.code, "provider says no"});
        EXPECT_EQ(error.reason.kind, c.kind);
        // Only the fallback kind is expected to pass the provider's own message through unchanged.
        if (c.kind == Kind::providerError) {
            EXPECT_EQ(error.errorDescription(), "provider says no");
        }
    }
}

TEST(FileAccessErrorTest, Texts) {
    auto text = [](Kind kind) { return FileAccessError{FileAvailabilityFailureReason::of(kind)}.errorDescription(); };
    // The escapes are the UTF-8 bytes of a curly apostrophe. A hex escape runs on over hex digits,
    // so it ends here only because "t" is not one.
    EXPECT_EQ(text(Kind::offline),
              "This file is stored in the cloud and isn\xE2\x80\x99t available offline. Reconnect to the internet or "
              "check your storage provider, then try again.");
    EXPECT_EQ(text(Kind::permissionDenied),
              "Tovrin doesn\xE2\x80\x99t have permission to read this file. Check your storage provider sign-in or "
              "Linux file permissions.");
    EXPECT_EQ(text(Kind::missing), "This file is no longer at its expected location.");
    EXPECT_EQ(text(Kind::cancelled), "Loading was cancelled before the file finished arriving.");
    // An empty provider message yields this general sentence instead of a blank one.
    EXPECT_EQ(FileAccessError{FileAvailabilityFailureReason::providerError("")}.errorDescription(),
              "The storage provider could not deliver this file right now. Check the provider or show the file in "
              "the file manager, then try again.");
}
