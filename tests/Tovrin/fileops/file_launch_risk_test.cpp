/*
 * Checks how a file is judged before it is opened: classifyFileLaunch picks a kind from the path
 * and opener, fileLaunchConfirmation turns that kind into a question, and fileLinkAddress digs the
 * address out of a link file's bytes. The cases cover name rules, desktop entries, special files,
 * size limits, text encodings and property lists. Classification takes a path and may look at the
 * file, while address reading takes bytes already in memory plus the extension that selects the
 * format.
 */
#include "Tovrin/fileops/fileops.h"
#include "tests/Tovrin/fileops/fileops_test_support.h"
#include "tests/support/bounded_child.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include <sys/stat.h>

namespace tovrin {
namespace {

using namespace tovrin::test;
using K = FileLaunchKind;

TEST(FileLaunchRisk, ExtensionsDecideBeforeTheOpener) {
    struct Case {
        std::string path;
        std::optional<std::string> opener;
        K kind;
    };
    // A telling extension wins: page.WEBLOC stays a link even with a terminal as opener. Otherwise
    // the opener decides, so notes.txt is ordinary in an editor but runs in a terminal. Letter
    // case is ignored in both. The name .sh is all stem and has no extension, so it is ordinary.
    const std::vector<Case> cases = {
        {"/m/Report.PKG", std::nullopt, K::runsWhenOpened},
        {"/m/page.WEBLOC", "org.gnome.Terminal", K::link},
        {"/m/notes.txt", "org.gnome.texteditor", K::ordinary},
        {"/m/notes.txt", "Org.Gnome.Terminal", K::runsWhenOpened},
        {"/m/notes.txt", "com.apple.Terminal", K::runsWhenOpened},
        {"/m/README", std::nullopt, K::ordinary},
        {"/m/install.sh", std::nullopt, K::runsWhenOpened},
        {"/m/Tool.AppImage", std::nullopt, K::runsWhenOpened},
        {"/m/pkg.deb", "org.gnome.texteditor", K::runsWhenOpened},
        {"/m/disk.iso", std::nullopt, K::runsWhenOpened},
        {"/m/a.mov", "gdebi", K::runsWhenOpened},
        {"/m/.sh", std::nullopt, K::ordinary},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyFileLaunch(c.path, c.opener), c.kind) << c.path;
}

TEST(FileLaunchRisk, DesktopFilesAreLinksOnlyWithTypeLink) {
    TempFolder temp;
    writeText(temp / "site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n");
    writeText(temp / "app.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n");
    // Content that cannot be understood falls to the cautious side and counts as something that
    // runs.
    writeText(temp / "junk.desktop", "not a key file \x01");
    EXPECT_EQ(classifyFileLaunch((temp / "site.desktop").string(), std::nullopt), K::link);
    EXPECT_EQ(classifyFileLaunch((temp / "app.desktop").string(), std::nullopt), K::runsWhenOpened);
    EXPECT_EQ(classifyFileLaunch((temp / "junk.desktop").string(), std::nullopt), K::runsWhenOpened);
    EXPECT_EQ(fileLinkAddress(readText(temp / "site.desktop"), "desktop"), "https://example.org/");
    EXPECT_EQ(fileLinkAddress(readText(temp / "app.desktop"), "desktop"), std::nullopt);
}

// A FIFO with a file's name would block the check (and so the open) for
// ever: only regular files are read; a .desktop that cannot be read may run.
TEST(FileLaunchRisk, SpecialFilesAreNeverReadWhileChecking) {
    TempFolder temp;
    // Opening a FIFO for reading blocks until a writer appears, and here none ever does.
    ASSERT_EQ(::mkfifo((temp / "trap.desktop").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((temp / "trap.mov").c_str(), 0600), 0);
    // The check runs under a time limit. No code at all means it never came back, 1 means the
    // wrong kind, and 0 is a pass.
    const auto code = exitCodeWithin([&] {
        // The opener lookup that follows has its result thrown away; it only has to return.
        const bool runs = classifyFileLaunch((temp / "trap.desktop").string(), std::nullopt) == K::runsWhenOpened;
        (void)defaultFileOpener((temp / "trap.mov").string());
        return runs ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << (code ? "misjudged" : "blocked on a FIFO");
}

TEST(FileLaunchRisk, ConfirmationTexts) {
    // The kind alone decides whether to ask: the name is a .webloc, but as ordinary it needs no
    // question.
    EXPECT_EQ(fileLaunchConfirmation("/m/a.webloc", K::ordinary, "Browser"), std::nullopt);
    const auto link = fileLaunchConfirmation("/m/a.webloc", K::link, "Browser");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->first, "Open \u201ca.webloc\u201d with Browser?");
    EXPECT_EQ(link->second, "This file holds an address. Opening it can connect to that address.");
    EXPECT_EQ(fileLaunchConfirmation("/m/run.sh", K::runsWhenOpened, "Terminal")->second,
              "This kind of file can run, install or mount when it is opened. Tovrin has not run it.");
}

TEST(FileLaunchRisk, UrlFileAddresses) {
    // The prefix is 14 characters long, so the address is exactly 2048, the longest accepted. The
    // last case adds one letter, reaches 2049 and gets nothing.
    const std::string longAddress = "https://e.org/" + std::string(2048 - 14, 'a');
    struct Case {
        std::string bytes;
        std::optional<std::string> address;
    };
    // The first case holds é as the UTF-8 pair C3 A9. The second has a lone E9, which is not valid
    // UTF-8 and is read as a single-byte é. In the third the blank first URL settles the matter
    // and the later one is not used. The fourth has no section header and starts its key after
    // U+2028, which therefore counts as a line break.
    const std::vector<Case> cases = {
        {"[InternetShortcut]\r\nURL=https://example.org/caf\xc3\xa9\r\n", "https://example.org/caf\u00e9"},
        {"[InternetShortcut]\r\nurl= https://example.org/caf\xe9 \r\n", "https://example.org/caf\u00e9"},
        {"[InternetShortcut]\nURL=   \nURL=https://later.example/\n", std::nullopt},
        {"\n\n\xe2\x80\xa8Url=x:y", "x:y"},
        {"[InternetShortcut]\nIconFile=a\n", std::nullopt},
        {"URL=" + longAddress, longAddress},
        {"URL=" + longAddress + "b", std::nullopt},
    };
    // The upper-case extension shows that its case does not matter. The message is cut to 40 bytes
    // to keep the long addresses out of it.
    for (const auto& c : cases) EXPECT_EQ(fileLinkAddress(c.bytes, "URL"), c.address) << c.bytes.substr(0, 40);

    std::string padded = "URL=https://a.example/\n";
    // The text is 23 bytes, so 65,513 spaces fill it up to 65,536. That size is still read; one
    // more byte and no address is returned.
    padded += std::string(65'536 - padded.size(), ' ');
    EXPECT_EQ(fileLinkAddress(padded, "url"), "https://a.example/");
    EXPECT_EQ(fileLinkAddress(padded + " ", "url"), std::nullopt);
}

TEST(FileLaunchRisk, PropertyListAddressesInXmlAndBinary) {
    plist_t dict = plist_new_dict();
    // The dictionary takes over the string node, so freeing the dictionary frees both.
    plist_dict_set_item(dict, "URL", plist_new_string("  https://example.org/page \n"));
    char* xml = nullptr;
    char* bin = nullptr;
    uint32_t xmlLength = 0, binLength = 0;
    plist_to_xml(dict, &xml, &xmlLength);
    plist_to_bin(dict, &bin, &binLength);
    plist_free(dict);
    // Copied with explicit lengths, since the binary form contains zero bytes that would cut a C
    // string short. The library's buffers can be released right after.
    const std::string xmlBytes(xml, xmlLength), binBytes(bin, binLength);
    std::free(xml);
    std::free(bin);
    EXPECT_EQ(fileLinkAddress(xmlBytes, "webloc"), "https://example.org/page");
    EXPECT_EQ(fileLinkAddress(binBytes, "webloc"), "https://example.org/page");

    plist_t array = plist_new_array();
    // Holds a valid address but has an array at its root, where a dictionary with a URL key is
    // needed.
    plist_array_append_item(array, plist_new_string("https://example.org/"));
    char* arrayXml = nullptr;
    uint32_t arrayLength = 0;
    plist_to_xml(array, &arrayXml, &arrayLength);
    plist_free(array);
    EXPECT_EQ(fileLinkAddress(std::string(arrayXml, arrayLength), "inetloc"), std::nullopt);
    std::free(arrayXml);
    EXPECT_EQ(fileLinkAddress("not a property list", "webloc"), std::nullopt);
    EXPECT_EQ(fileLinkAddress("", "fileloc"), std::nullopt);

    // A binary UTF-16 string holding a zero made libplist abort the process.
    plist_t wide = plist_new_dict();
    // The é matters: a binary property list stores pure ASCII text as single bytes and anything
    // else as UTF-16.
    plist_dict_set_item(wide, "URL", plist_new_string("https://caf\xC3\xA9.example/"));
    char* wideBin = nullptr;
    uint32_t wideLength = 0;
    plist_to_bin(wide, &wideBin, &wideLength);
    plist_free(wide);
    std::string zeroed(wideBin, wideLength);
    std::free(wideBin);
    // Shows that the untouched bytes are readable, so the failure at the end can only come from
    // the changed byte.
    EXPECT_EQ(fileLinkAddress(zeroed, "webloc"), "https://caf\xC3\xA9.example/");
    // Five bytes, 00 74 00 74 00: the two t's of https in big-endian UTF-16 and the high byte of
    // p. The length is given because the pattern itself starts with a zero.
    const auto at = zeroed.find(std::string("\0t\0t\0p", 5));
    ASSERT_NE(at, std::string::npos);
    // at is the high byte of the first t and at + 1 its low byte, so clearing it turns that letter
    // into a zero character in mid-string.
    zeroed[at + 1] = '\0';
    EXPECT_EQ(fileLinkAddress(zeroed, "webloc"), std::nullopt);
}

}  // namespace
}  // namespace tovrin
