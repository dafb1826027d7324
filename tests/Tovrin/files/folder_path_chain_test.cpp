// The enclosing folders of a folder and the parent line under the title, in
// Linux paths.
#include "Tovrin/files/folder_path_chain.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Reduces a chain to its labels and keeps their order, so one EXPECT_EQ checks length, order and
// text together. The url of a component is not covered by it and needs its own check.
std::vector<std::string> names(const std::vector<FolderPathChain::Component>& chain) {
    std::vector<std::string> out;
    for (const auto& component : chain) out.push_back(component.displayName);
    return out;
}

TEST(FolderPathChain, TheChainRunsFromTheFolderToTheRoot) {
    // The trailing slash must not yield an empty first component: the folder's own url comes back
    // as "/home/u/Movies".
    const auto chain = FolderPathChain::components("/home/u/Movies/");
    ASSERT_EQ(chain.size(), 4U);
    EXPECT_EQ(names(chain), (std::vector<std::string>{"Movies", "u", "home", "/"}));
    EXPECT_EQ(chain[0].url, "/home/u/Movies");
    EXPECT_EQ(chain[2].url, "/home");
    EXPECT_EQ(chain[3].url, "/");

    // A root name replaces only the label of "/", the last component of an absolute path. Paths
    // are normalised before they are split: in "/media//Disk/./x/.." the empty part and "." vanish
    // and "x/.." cancels out, which leaves Disk, media and the root.
    const struct {
        const char* folder;
        std::optional<std::string> rootName;
        std::vector<std::string> expected;
    } cases[] = {
        {"/", std::nullopt, {"/"}},
        {"/", "Debian", {"Debian"}},
        {"/run/media/u/Disk", "Debian", {"Disk", "u", "media", "run", "Debian"}},
        {"/media//Disk/./x/..", std::nullopt, {"Disk", "media", "/"}},
        // A relative path ends where it has no parent instead of looping.
        {"a/b", std::nullopt, {"b", "a"}},
        {"", std::nullopt, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(FolderPathChain::components(c.folder, c.rootName)), c.expected) << c.folder;
}

TEST(FolderPathChain, ADeepFolderStopsAfterTheLimit) {
    // Builds /d0/d1/.../d199, which is 200 folders plus the root and so longer than the limit.
    // Counting starts at the deepest folder, so the far end is cut: d199 down to d72 is 128
    // components, and the root is not among them.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "/d" + std::to_string(i);
    const auto chain = FolderPathChain::components(deep);
    ASSERT_EQ(chain.size(), FolderPathChain::kMaximumComponents);
    EXPECT_EQ(chain.front().displayName, "d199");
    EXPECT_EQ(chain.back().displayName, "d72");
}

TEST(FolderPathChain, DisplayNamesAndHomeAbbreviation) {
    // An empty root name counts as none, so "/" keeps its slash rather than getting a blank label.
    // For other folders the root name has no effect, and characters such as "<" come back
    // unescaped.
    const struct {
        const char* folder;
        std::optional<std::string> rootName;
        const char* expected;
    } names[] = {
        {"/", "Debian", "Debian"},
        {"/", "", "/"},
        {"/", std::nullopt, "/"},
        {"/home/guest/Music", "Debian", "Music"},
        {"/home/guest/Music/", std::nullopt, "Music"},
        {"/media/u/NO NAME", std::nullopt, "NO NAME"},
        {"/m/a<b>", std::nullopt, "a<b>"},
    };
    for (const auto& c : names) EXPECT_EQ(FolderPathChain::displayName(c.folder, c.rootName), c.expected) << c.folder;

    // Home matches by whole components and after normalisation, so "/home//guest/." works while
    // "/home/guestbook" stays as it is. An empty home or "/" turns abbreviation off; with "/" as a
    // real home, every absolute path would gain a tilde.
    const struct {
        const char* path;
        const char* home;
        const char* expected;
    } paths[] = {
        {"/home/guest", "/home/guest", "~"},
        {"/home/guest/Movies", "/home/guest", "~/Movies"},
        {"/home/guest/Movies", "/home/guest/", "~/Movies"},
        {"/home/guest/Movies", "/home//guest/.", "~/Movies"},
        {"/home/guestbook", "/home/guest", "/home/guestbook"},
        {"/home/guestbook/x", "/home/guest", "/home/guestbook/x"},
        {"/home", "/home/guest", "/home"},
        {"/home/guest", "", "/home/guest"},
        {"/home/guest", "/", "/home/guest"},
    };
    for (const auto& c : paths)
        EXPECT_EQ(FolderPathChain::abbreviatingHome(c.path, c.home), c.expected) << c.path << " " << c.home;
}

TEST(FolderPathChain, TheParentDisplayPathAbbreviatesTheHomeFolder) {
    // The parent is taken first and abbreviated second: "/home/u/Movies" gives "/home/u" and then
    // "~", while the home folder itself gives "/home", which lies outside home. A folder directly
    // under the root, and the root itself, have no parent line, hence nullopt instead of "/".
    const struct {
        const char* folder;
        const char* home;
        std::optional<std::string> expected;
    } cases[] = {
        {"/home/u/Movies/Clips", "/home/u", "~/Movies"},
        {"/home/u/Movies", "/home/u", "~"},
        {"/home/u/Movies", "/home/u/", "~"},
        {"/home/u", "/home/u", "/home"},
        {"/home/user2/Movies", "/home/u", "/home/user2"},
        {"/media/Disk", "/home/u", "/media"},
        {"/media/Disk/Clips", "/home/u", "/media/Disk"},
        {"/run/media/u/Disk", "/home/u", "/run/media/u"},
        {"/media", "/home/u", std::nullopt},
        {"/", "/home/u", std::nullopt},
        {"/home/u/Movies/Clips", "", "/home/u/Movies"},
        {"/home/u/Movies/Clips", "/", "/home/u/Movies"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderPathChain::parentDisplayPath(c.folder, c.home), c.expected) << c.folder << " " << c.home;
}

}  // namespace
}  // namespace tovrin
