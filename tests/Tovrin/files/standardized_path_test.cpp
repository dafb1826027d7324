// The resolved form of a location (links resolved as far as the path
// exists) and the rule of a path lying at a folder.
#include "Tovrin/files/standardized_path.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

TEST(ResolvedPath, LinksResolveAsFarAsThePathExistsAndTheRestIsKept) {
    test::TempFolder folder;
    // The temporary folder may itself be reached through a link. Expected values are built from
    // its canonical path, otherwise they would differ from the resolved ones before the tested
    // part begins.
    const fs::path root = fs::canonical(folder.path());
    fs::create_directories(root / "media" / "Talks");
    std::ofstream(root / "media" / "Talks" / "a.mov") << "x";
    fs::create_directory_symlink(root / "media", root / "link");
    fs::create_symlink(root / "nowhere", root / "dangling");
    // The existing front of a path is resolved and the rest appended: link/Talks/new.mov becomes
    // media/Talks/new.mov although new.mov does not exist. Where nothing exists, ".." is still
    // worked out on the text. A dangling link counts as not existing, so its own name stays and
    // its target does not appear. The byte E9 alone is invalid UTF-8 and must pass through
    // unchanged.
    const struct {
        const char* what;
        fs::path path;
        std::string resolved;
    } cases[] = {
        {"an existing file through a link", root / "link" / "Talks" / "a.mov", (root / "media/Talks/a.mov").string()},
        {"a missing file under a link keeps its name", root / "link" / "Talks" / "new.mov",
         (root / "media/Talks/new.mov").string()},
        {"dots and a trailing separator", root / "link" / "." / "Talks" / "..//Talks/", (root / "media/Talks").string()},
        {"nothing of it exists", "/no/such/place/../file.mov", "/no/such/file.mov"},
        {"a dangling link stays as written", root / "dangling" / "x", (root / "dangling/x").string()},
        {"a name that is not UTF-8", root / "link" / "caf\xE9.mov", (root / "media/caf\xE9.mov").string()},
        {"the root", "/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolvedPath(c.path), c.resolved) << c.what;
}

TEST(PathLiesAt, EqualOrBelowTheFolderOnly) {
    // The match must end at a component boundary: "/media/Clips2/a.mov" starts with the text
    // "/media/Clips", but the next character is "2" and not a slash. The root needs care because
    // it already ends in a slash. An empty folder holds nothing, and a relative path does not lie
    // under "/".
    const struct {
        const char* path;
        const char* folder;
        bool liesAt;
    } cases[] = {
        {"/media/Clips", "/media/Clips", true},         {"/media/Clips/a.mov", "/media/Clips", true},
        {"/media/Clips2/a.mov", "/media/Clips", false}, {"/media", "/media/Clips", false},
        {"/media/Clips", "/", true},                     {"relative", "/", false},
        {"/media/Clips", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pathLiesAt(c.path, c.folder), c.liesAt) << c.path << " at " << c.folder;
}

TEST(PathChecks, ANulByteOrAnUnnormalComponentIsRefused) {
    using namespace std::string_literals;
    // The s suffix on the rows with a NUL keeps the literal's full length. Built from a plain
    // character pointer, "/Music/a\0b.m4a" would stop at the NUL and become "/Music/a", which is a
    // valid path, and the row would no longer test the NUL.
    const struct {
        std::string path;
        // Needs a leading slash and no NUL byte; dots and doubled slashes do not matter here.
        bool absolute;  // isAbsolutePathText
        // Asks for more than the absolute check: no "." or ".." component, no empty one and no
        // trailing slash, with "/" itself as the exception. Dots within a longer name, as in
        // "..a", are fine.
        bool normal;    // isNormalAbsolutePath
    } cases[] = {
        {"/Music/a.m4a", true, true},
        {"/", true, true},
        {"/caf\xE9/a b.mov", true, true},  // any bytes but NUL
        {"/Music/..a/b..", true, true},     // dots inside a name
        {"/Music/a\0b.m4a"s, false, false},
        {"\0/Music"s, false, false},
        {"/Music/a.m4a\0"s, false, false},
        {"/Music/../../etc/passwd", true, false},
        {"/Music/./a.m4a", true, false},
        {"/Music/..", true, false},
        {"/Music//a.m4a", true, false},
        {"/Music/", true, false},
        {"//", true, false},
        {"Music/a.m4a", false, false},
        {"./a.m4a", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // PrintToString escapes NUL and other unprintable bytes, so a failing row stays
        // recognisable in the trace.
        SCOPED_TRACE(::testing::PrintToString(c.path));
        EXPECT_EQ(isAbsolutePathText(c.path), c.absolute);
        EXPECT_EQ(isNormalAbsolutePath(c.path), c.normal);
        // Normal form is what the standardiser leaves alone.
        if (c.absolute) EXPECT_EQ(c.normal, standardizedPath(c.path) == c.path);
    }
}

}  // namespace
}  // namespace tovrin
