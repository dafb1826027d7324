/*
 * Tests how the app and its agent are identified: by signing team and bundle identifiers, by the
 * place of the agent's executable in an installed prefix, and by the SHA-256 of an executable
 * file. The functions under test return a variant holding either the value or an error, so the
 * tests use std::get, which throws and fails the test if the other alternative is there. The
 * layout and build tests share a fixture with a temporary prefix, into which each writes the
 * build-info file it needs before asking for the bundle or build.
 */
#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include <sys/stat.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Peer = IntelligenceCodeSigningIdentity::Peer;
using BundleError = IntelligenceAgentBundleIdentityError;

using TempDir = ::tovrin::test::TempFolder;

// Creates the parent folders first and replaces any earlier contents. The stream is a temporary,
// so the bytes are flushed and the file closed before this returns, and a caller can read it back
// at once.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the reference digest by hashing the whole input in a single OpenSSL call, so it has no
// chunk boundaries to get wrong. Each byte becomes two lower-case hex digits, 10 giving "0a", and
// the buffer's third place is for the terminator.
std::string oneShotSha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char buffer[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", digest[i]);
        hex += buffer;
    }
    return hex;
}

// A team identifier is exactly ten ASCII capitals or digits. The full-width F looks like a tenth
// letter but takes three bytes in UTF-8, so that text is 12 bytes long and is refused.
TEST(IntelligenceCodeSigningIdentityTest, TeamIdentifierValidity) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"AB12CD34EF", true},  {"0123456789", true},   {"ab12cd34ef", false}, {"AB12CD34E", false},
        {"AB12CD34EFG", false}, {"AB12CD34E\xef\xbc\xa6", false} /* full-width F */, {"AB12CD34E-", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IntelligenceCodeSigningIdentity::isValidTeamIdentifier(c.text), c.valid) << c.text;
}

// Accepts ASCII letters, digits and hyphens in labels joined by single dots, from 1 to 255 bytes
// in total. A trailing newline is refused as well, so text read from a file has to be trimmed
// first.
TEST(IntelligenceCodeSigningIdentityTest, BundleIdentifierValidity) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The literal with the accented letter is split after \xa4 because a hex escape swallows every
    // hex digit that follows, and the next letter, c, is one.
    const Case cases[] = {
        {"com.tovrin.mac", true},
        {"com.tovrin-mac", true},
        {".com.tovrin.mac", false},
        {"com.tovrin.mac.", false},
        {"com..tovrin.mac", false},
        {"com_tovrin.mac", false},
        {"com.tovrin mac", false},
        {"com.tovrin.m\xc3\xa4""c", false},
        {"com.tovrin.mac\n", false},
        {"", false},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"a", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IntelligenceCodeSigningIdentity::isValidBundleIdentifier(c.text), c.valid) << c.text;
}

TEST(IntelligenceCodeSigningIdentityTest, ConstructionChecksTeamFirst) {
    using E = IntelligenceCodeSigningIdentityError;
    struct Case {
        const char *team, *app, *agent;
        std::optional<E> error;
    };
    // The third case has all three parts wrong and still expects the team error, which fixes the
    // order of the checks. An empty agent identifier gives the same error as a malformed app
    // identifier.
    const Case cases[] = {
        {"AB12CD34EF", "com.tovrin.mac", "com.tovrin.mac.intelligence-agent", std::nullopt},
        {"ab12cd34ef", "com.tovrin.mac", "com.tovrin.mac.intelligence-agent", E::invalidTeamIdentifier},
        {"ab12cd34ef", "bad_app", "bad_agent", E::invalidTeamIdentifier},
        {"AB12CD34EF", "bad_app", "com.tovrin.mac.intelligence-agent", E::invalidBundleIdentifier},
        {"AB12CD34EF", "com.tovrin.mac", "", E::invalidBundleIdentifier},
    };
    for (const auto& c : cases) {
        auto made = IntelligenceCodeSigningIdentity::make(c.team, c.app, c.agent);
        if (c.error)
            EXPECT_EQ(std::get<E>(made), *c.error) << c.team << " " << c.app << " " << c.agent;
        else
            EXPECT_TRUE(std::holds_alternative<IntelligenceCodeSigningIdentity>(made));
    }
}

TEST(IntelligenceCodeSigningIdentityTest, RequirementTexts) {
    using P = IntelligenceCodeSigningIdentity::Production;
    auto identity = std::get<IntelligenceCodeSigningIdentity>(
        IntelligenceCodeSigningIdentity::make("AB12CD34EF", P::appBundleIdentifier, P::agentBundleIdentifier));
    // The texts are compared in full because the system parses them as code requirements: a
    // changed quote or keyword would alter who matches.
    EXPECT_EQ(identity.requirement(Peer::app),
              "anchor apple generic and identifier \"com.tovrin.mac\" and certificate leaf[subject.OU] = \"AB12CD34EF\"");
    EXPECT_EQ(identity.requirement(Peer::agent),
              "anchor apple generic and identifier \"com.tovrin.mac.intelligence-agent\" and certificate leaf[subject.OU] = \"AB12CD34EF\"");
    // An ad-hoc signature has no certificate to name a team, so this form can ask for the
    // identifier only.
    EXPECT_EQ(identity.adHocDevelopmentRequirement(Peer::app), "identifier \"com.tovrin.mac\"");
    EXPECT_EQ(identity.adHocDevelopmentRequirement(Peer::agent), "identifier \"com.tovrin.mac.intelligence-agent\"");

    // The service name and the launch agent label must both equal the agent's bundle identifier,
    // so changing one means changing all three.
    EXPECT_EQ(std::string(P::machServiceName), P::agentBundleIdentifier);
    EXPECT_EQ(std::string(P::launchAgentLabel), P::agentBundleIdentifier);
    EXPECT_TRUE(IntelligenceCodeSigningIdentity::isValidTeamIdentifier(P::teamIdentifier()));
}

class IntelligenceAgentBundleIdentityTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and each path is built from the one
    // before, so this order must stay.
    TempDir temp;
    fs::path prefix = temp.path() / "usr";
    fs::path agent = prefix / "libexec" / "tovrin" / "tovrin-agent";

    void writeBuildInfo(const std::string& json) { writeFile(prefix / "share" / "tovrin" / "build-info.json", json); }
};

TEST_F(IntelligenceAgentBundleIdentityTest, Layout) {
    writeBuildInfo(R"({"build":"17","version":"0.1.0"})");
    struct Case {
        std::optional<fs::path> executable;
        std::optional<BundleError> error;
    };
    // The prefix is found by going up from the executable past tovrin and libexec. The file's own
    // name is free, but the two folder names must match exactly, case included. The path with ".."
    // has to resolve although neither bin nor x exists on disk. The last case has the right shape
    // but no build-info file under its prefix, hence the different error.
    const Case cases[] = {
        {agent, std::nullopt},
        {IntelligenceAgentBundleIdentity::agentExecutable(prefix), std::nullopt},
        {prefix / "libexec" / "tovrin" / "other-name", std::nullopt},
        {prefix / "bin" / "x" / ".." / ".." / "libexec" / "." / "tovrin" / "tovrin-agent", std::nullopt},
        {prefix / "bin" / "tovrin-agent", BundleError::unexpectedBundleLayout},
        {prefix / "libexec" / "tovrin-agent", BundleError::unexpectedBundleLayout},
        {prefix / "libexec" / "Tovrin" / "tovrin-agent", BundleError::unexpectedBundleLayout},
        {prefix / "LibExec" / "tovrin" / "tovrin-agent", BundleError::unexpectedBundleLayout},
        {prefix / "libexec" / "tovrin" / "sub" / "tovrin-agent", BundleError::unexpectedBundleLayout},
        {std::nullopt, BundleError::missingExecutableURL},
        {temp.path() / "elsewhere" / "libexec" / "tovrin" / "tovrin-agent", BundleError::unreadableApplicationBundle},
    };
    for (const auto& c : cases) {
        auto bundle = IntelligenceAgentBundleIdentity::installedApplicationBundle(c.executable);
        SCOPED_TRACE(c.executable ? c.executable->string() : "(none)");
        if (c.error) {
            EXPECT_EQ(std::get<BundleError>(bundle), *c.error);
        } else {
            ASSERT_TRUE(std::holds_alternative<IntelligenceApplicationBundle>(bundle));
            EXPECT_EQ(std::get<IntelligenceApplicationBundle>(bundle).prefix, prefix);
        }
    }
}

TEST_F(IntelligenceAgentBundleIdentityTest, BuildNumber) {
    struct Case {
        const char* json;
        std::variant<std::string, BundleError> expected;
    };
    // A usable build must be a JSON string with something besides whitespace, and it comes back
    // untrimmed: " 17 " keeps its spaces. The number 17 counts as missing. Broken JSON, or a top
    // level that is not an object, makes the whole bundle unreadable instead.
    const Case cases[] = {
        {R"({"build":"17"})", std::string("17")},
        {R"({"build":" 17 "})", std::string(" 17 ")},
        {R"({"build":" \n\t "})", BundleError::missingBuildVersion},
        {R"({"build":""})", BundleError::missingBuildVersion},
        {R"({"build":17})", BundleError::missingBuildVersion},
        {R"({"version":"0.1.0"})", BundleError::missingBuildVersion},
        {R"(["build","17"])", BundleError::unreadableApplicationBundle},
        {R"({"build":)", BundleError::unreadableApplicationBundle},
    };
    for (const auto& c : cases) {
        writeBuildInfo(c.json);
        EXPECT_EQ(IntelligenceAgentBundleIdentity::installedAppBuild(agent), c.expected) << c.json;
    }
}

TEST(IntelligenceExecutableIdentityTest, Sha256MatchesOneShotDigest) {
    TempDir temp;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // One byte more than 1048576, so the cases below fall exactly on a chunk's end and just past
    // it.
    std::string chunkAndOne(1048577, '\0');
    for (auto& b : chunkAndOne) b = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"abc", "abc"},
        {"exactly one chunk", chunkAndOne.substr(0, 1048576)},
        {"one chunk and one byte", chunkAndOne},
    };
    for (const auto& c : cases) {
        fs::path file = temp.path() / c.name;
        writeFile(file, c.bytes);
        auto hash = IntelligenceExecutableIdentity::sha256(file);
        ASSERT_TRUE(std::holds_alternative<std::string>(hash)) << c.name;
        EXPECT_EQ(std::get<std::string>(hash), oneShotSha256(c.bytes)) << c.name;
    }
    // The known digest of empty input is written out here, so this check does not depend on the
    // helper above.
    EXPECT_EQ(std::get<std::string>(IntelligenceExecutableIdentity::sha256(temp.path() / "empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(IntelligenceExecutableIdentityTest, UnreadableFiles) {
    TempDir temp;
    fs::path locked = temp.path() / "locked";
    writeFile(locked, "x");
    fs::permissions(locked, fs::perms::none);
    // A folder, a missing file and an empty path must all give the same error as a file without
    // read permission.
    std::vector<fs::path> paths = {temp.path(), temp.path() / "missing", fs::path()};
    if (::geteuid() != 0) paths.push_back(locked);  // root reads regardless of mode
    for (const auto& path : paths)
        EXPECT_EQ(std::get<IntelligenceExecutableIdentityError>(IntelligenceExecutableIdentity::sha256(path)),
                  IntelligenceExecutableIdentityError::unreadableExecutable)
            << path;
}

// A FIFO would block the open and /dev/zero would never end: only regular
// files are hashed, and the rest are refused at once.
TEST(IntelligenceExecutableIdentityTest, OnlyRegularFilesAreHashed) {
    TempDir temp;
    const fs::path fifo = temp.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Reading /dev/null would end at once and give the digest of empty input, so this case shows
    // that the kind of file is what gets refused, not just reads that hang.
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), fs::path("/dev/null")}) {
        // Run under a time limit so that a hash that never returns fails this one case instead of
        // stalling the suite. An empty code means no answer came, and 1 means the file was hashed.
        const auto code = test::exitCodeWithin([&] {
            const auto hash = IntelligenceExecutableIdentity::sha256(path);
            return std::holds_alternative<IntelligenceExecutableIdentityError>(hash) ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << path << (code ? ": hashed" : ": did not return");
    }
}

}  // namespace
}  // namespace tovrin
