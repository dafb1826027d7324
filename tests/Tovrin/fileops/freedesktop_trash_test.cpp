/*
 * Moves real files into a freedesktop.org Trash and checks where the content, the .trashinfo
 * record and the folder modes end up. The HomeTrash cases steer the service through XDG_DATA_HOME
 * and HOME and call it from an empty working folder, so that a stray relative write is noticed.
 * The top directory case calls moveToFreedesktopTrash with a made-up environment instead, because
 * a test cannot mount a second file system. Refusals are checked from both sides: the error must
 * be raised, and the item must still be where it was. The last case covers the percent escapes of
 * Path= without touching the disk.
 */
#include "Tovrin/fileops/fileops.h"
#include "tests/Tovrin/fileops/fileops_test_support.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

using namespace tovrin::test;

unsigned modeOf(const fs::path& path) {
    // lstat reads a link's own mode instead of its target's. The mask drops the file type but
    // keeps the sticky and set-id bits, so a folder with mode 01700 does not pass for 0700.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs the test from an empty folder of its own, so anything written relative
// to the working directory shows.
class WorkingDirectory {
public:
    // The old folder is saved in the initializer list, before the body changes it. The working
    // directory belongs to the whole process, so the destructor has to restore it even when an
    // assertion returns early or an exception passes through.
    explicit WorkingDirectory(const fs::path& folder) : m_saved(fs::current_path()) {
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~WorkingDirectory() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

// The Path= and DeletionDate= lines of a .trashinfo.
struct TrashInfo {
    std::string path;
    std::string date;
};

// A line that is absent leaves its field empty, which then fails the caller's comparison. The
// values stay escaped, so callers can check the raw text or decode it.
TrashInfo readInfo(const fs::path& infoFile) {
    std::istringstream in(readText(infoFile));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "[Trash Info]") << infoFile;
    TrashInfo info;
    while (std::getline(in, line)) {
        if (line.starts_with("Path=")) info.path = line.substr(5);
        if (line.starts_with("DeletionDate=")) info.date = line.substr(13);
    }
    return info;
}

// temp has to be declared before media and cwd, because their initializers build on it and members
// are initialized in declaration order. SetUp makes only media; cwd appears when a
// WorkingDirectory is first built on it.
struct HomeTrash : ::testing::Test {
    TempFolder temp;
    fs::path media = temp / "media";
    fs::path cwd = temp / "cwd";
    FileActionService service;

    void SetUp() override { fs::create_directories(media); }
    // Trashes every name from the empty working folder; checks the folder stays empty.
    void expectTrashedInto(const fs::path& trash, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            writeText(media / name, "video " + name);
            // Declared outside the inner block so that the result outlives the guard; by the time
            // it is checked, the previous working directory is back.
            std::optional<std::string> inTrash;
            {
                const WorkingDirectory inside(cwd);
                inTrash = service.performTrash((media / name).string());
            }
            // A failed ASSERT leaves only this helper, not the test that called it. The remaining
            // names are then skipped, and so are the mode checks below.
            ASSERT_TRUE(inTrash);
            EXPECT_EQ(*inTrash, (trash / "files" / name).string());
            EXPECT_EQ(readText(*inTrash), "video " + name);
            EXPECT_FALSE(present(media / name));
            const auto info = readInfo(trash / "info" / (name + ".trashinfo"));
            // Restoring reads Path= back to the very bytes.
            EXPECT_EQ(trashInfoPathDecoded(info.path), (media / name).string()) << info.path;
            EXPECT_TRUE(std::regex_match(info.date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << info.date;
        }
        // The empty name stands for the Trash folder itself, so the root and both of its
        // subfolders must be private to the user.
        for (const char* folder : {"", "files", "info"}) EXPECT_EQ(modeOf(trash / folder), 0700u) << folder;
        EXPECT_TRUE(fs::is_empty(cwd)) << "the working folder was written";
    }
};

// A "%" in the name must come back as "%" (%25), and a name that is not
// UTF-8 is trashed by its bytes.
const std::vector<std::string> kNames = {"old clip.mov", "100% clip.mov", "clip%20two.mov", "caf\xe9.mov"};

TEST_F(HomeTrash, MissingDataHomeIsMadeWithItsParents) {
    const fs::path dataHome = temp / "not" / "yet";
    const ScopedEnvironment data("XDG_DATA_HOME", dataHome.string());
    expectTrashedInto(dataHome / "Trash", kNames);
    // The parents made on the way are held to 0700 as well, not just the Trash inside them.
    EXPECT_EQ(modeOf(temp / "not"), 0700u);
    EXPECT_EQ(modeOf(dataHome), 0700u);
    const auto info = readInfo(dataHome / "Trash" / "info" / "100% clip.mov.trashinfo");
    // Only the file name is spelled out, since the temporary folder differs from run to run. "100%
    // clip.mov" gives "100%25%20clip.mov": the percent sign becomes %25 and the space %20.
    EXPECT_EQ(info.path, trashInfoPathEncoded(media.string()) + "/100%25%20clip.mov");
    EXPECT_EQ(readInfo(dataHome / "Trash" / "info" / "caf\xe9.mov.trashinfo").path,
              trashInfoPathEncoded(media.string()) + "/caf%E9.mov");
}

TEST_F(HomeTrash, RelativeDataHomeIsIgnoredForTheHomeFolder) {
    const fs::path home = temp / "home";
    fs::create_directories(home);
    // A relative value would resolve against the working folder, which the helper requires to stay
    // empty. HOME exists here, but .local/share does not and has to be made.
    const ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
    const ScopedEnvironment homeVariable("HOME", home.string());
    expectTrashedInto(home / ".local" / "share" / "Trash", {"old clip.mov"});
}

TEST_F(HomeTrash, TakenNamesInTheTrashGetNumbers) {
    const fs::path dataHome = temp / "data";
    const ScopedEnvironment data("XDG_DATA_HOME", dataHome.string());
    // This file sits in files/ with no matching record in info/, so a search for a free name that
    // looked at the records alone would take "clip 3.mov" and collide with it.
    writeText(dataHome / "Trash" / "files" / "clip 3.mov", "a leftover without its record");
    std::vector<std::string> landed;
    for (int i = 0; i < 3; ++i) {
        writeText(media / "clip.mov", std::to_string(i));
        landed.push_back(fs::path(*service.performTrash((media / "clip.mov").string())).filename().string());
    }
    // The first clip keeps its name and the second becomes "clip 2.mov", as numbering starts at 2.
    // The third finds 2 used and 3 blocked by the leftover, so it lands on 4.
    EXPECT_EQ(landed, (std::vector<std::string>{"clip.mov", "clip 2.mov", "clip 4.mov"}));
    EXPECT_EQ(readText(dataHome / "Trash" / "files" / "clip 4.mov"), "2");
    // Passing over the number 3 must not leave a record behind that would describe the leftover as
    // this clip.
    EXPECT_FALSE(present(dataHome / "Trash" / "info" / "clip 3.mov.trashinfo"));
}

// HOME at a missing folder: no Trash is made anywhere (neither there, nor
// in the working folder, nor /.Trash-$uid), and the item stays.
TEST_F(HomeTrash, MissingHomeIsRefusedWithoutWritingAnywhere) {
    const fs::path home = temp / "missing";
    const ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironment homeVariable("HOME", home.string());
    const fs::path rootTrash = "/.Trash-" + std::to_string(::geteuid());
    // The machine may already have such a folder, so the test compares before and after instead of
    // demanding that it be absent.
    const bool rootTrashBefore = present(rootTrash);
    writeText(media / "clip.mov", "video");
    try {
        // Building the guard also creates cwd, which the is_empty check below needs. Unwinding
        // restores the old folder before the handler runs.
        const WorkingDirectory inside(cwd);
        service.performTrash((media / "clip.mov").string());
        ADD_FAILURE() << "trashed without a home folder";
    } catch (const FileTrashError& error) {
        EXPECT_EQ(std::string(error.what()), "The item could not be moved to the Trash: the home folder \u201c" +
                                                 home.string() + "\u201d does not exist.");
    }
    EXPECT_EQ(readText(media / "clip.mov"), "video");
    EXPECT_FALSE(present(home));
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_EQ(present(rootTrash), rootTrashBefore);
}

TEST_F(HomeTrash, MissingItemGivesTheSystemsWords) {
    const ScopedEnvironment data("XDG_DATA_HOME", (temp / "data").string());
    try {
        service.performTrash((media / "gone.mov").string());
        ADD_FAILURE() << "trashed a missing item";
    } catch (const FileTrashError& error) {
        // Here the text is the bare system message for ENOENT, without the introduction that the
        // missing home folder gets.
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
    // A record for an item that never arrived would show up as a broken entry in the Trash.
    EXPECT_FALSE(present(temp / "data" / "Trash" / "info" / "gone.mov.trashinfo"));
}

// Another mount, stood in for by a folder the environment reports as one:
// $topdir/.Trash/$uid only when .Trash is a sticky folder and no link, else
// $topdir/.Trash-$uid; Path= is relative to the top directory there.
TEST(TopDirectoryTrash, UsesTheMountsOwnTrashAfterItsChecks) {
    TempFolder temp;
    const fs::path usb = temp / "usb";
    const std::string uid = std::to_string(::geteuid());
    TrashEnvironment environment;
    environment.dataHome = (temp / "data").string();
    environment.uid = ::geteuid();
    environment.now = [] { return std::chrono::system_clock::now(); };
    environment.mountOf = [&](const std::string& path) -> std::optional<TrashMount> {
        // The slash is part of the prefix so that a sibling such as "usb2" is not taken for a path
        // on this mount. The differing numbers, 2 and 1, are what separates the two mounts.
        if (path == usb.string() || path.starts_with(usb.string() + "/")) return TrashMount{2, usb.string()};
        return TrashMount{1, "/"};
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        fs::path trash;
    } cases[] = {
        {"no .Trash", [] {}, usb / (".Trash-" + uid)},
        {"sticky .Trash",
         [&] {
             // The mode given by create_directories is subject to the umask, so chmod sets the
             // exact bits afterwards.
             fs::create_directories(usb / ".Trash");
             ::chmod((usb / ".Trash").c_str(), 01777);
         },
         usb / ".Trash" / uid},
        {".Trash without the sticky bit",
         [&] {
             // Differs from the case before only in the sticky bit, 0777 against 01777, so that
             // bit alone decides the outcome.
             fs::create_directories(usb / ".Trash");
             ::chmod((usb / ".Trash").c_str(), 0777);
         },
         usb / (".Trash-" + uid)},
        {".Trash a link to a sticky folder",
         [&] {
             fs::create_directories(temp / "sticky");
             ::chmod((temp / "sticky").c_str(), 01777);
             fs::create_directory_symlink(temp / "sticky", usb / ".Trash");
         },
         usb / (".Trash-" + uid)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a bare mount; a .Trash left by the previous one would change the
        // choice or make the symlink call fail. remove_all deletes a link and not its target,
        // hence the separate removal of "sticky".
        fs::remove_all(usb);
        fs::remove_all(temp / "sticky");
        // Writing the clip also brings the mount folder back, which prepare needs before it can
        // place a link in it.
        writeText(usb / "sub" / "clip one.mov", "video");
        c.prepare();
        const auto trashed = moveToFreedesktopTrash((usb / "sub" / "clip one.mov").string(), environment);
        EXPECT_EQ(trashed.pathInTrash, (c.trash / "files" / "clip one.mov").string());
        EXPECT_EQ(readText(trashed.pathInTrash), "video");
        EXPECT_EQ(readInfo(trashed.infoPath).path, "sub/clip%20one.mov");
        EXPECT_EQ(modeOf(c.trash), 0700u);
        EXPECT_FALSE(present(temp / "data"));  // the home Trash is not touched
    }

    // No usable Trash on that mount: refused, never copied into the home Trash.
    fs::remove_all(usb);
    writeText(usb / "clip.mov", "video");
    // With no .Trash present, .Trash-$uid is the one candidate left, and a regular file under that
    // name blocks it.
    writeText(usb / (".Trash-" + uid), "a file, not a folder");
    EXPECT_THROW(moveToFreedesktopTrash((usb / "clip.mov").string(), environment), FileTrashError);
    EXPECT_EQ(readText(usb / "clip.mov"), "video");
    EXPECT_FALSE(present(temp / "data"));

    // A file on the home mount goes to the home Trash with an absolute Path=.
    writeText(temp / "home.mov", "home");
    // The item lies outside usb, so mountOf reports mount 1 for it, the same as for the data
    // folder.
    const auto home = moveToFreedesktopTrash((temp / "home.mov").string(), environment);
    EXPECT_EQ(home.pathInTrash, (temp / "data" / "Trash" / "files" / "home.mov").string());
    EXPECT_EQ(readInfo(home.infoPath).path, trashInfoPathEncoded((temp / "home.mov").string()));
}

// Each pair is checked in both directions. The encoder works on bytes, not characters: the two
// UTF-8 bytes of an accented letter give two escapes, and a lone 0xFF gives %FF.
TEST(TrashInfoPath, EscapesEveryByteButUnreservedOnesAndSlashes) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"/a/b-c_d.e~f", "/a/b-c_d.e~f"},
        {"/m/100% clip.mov", "/m/100%25%20clip.mov"},
        {"/m/caf\xc3\xa9\xff.mov", "/m/caf%C3%A9%FF.mov"},
        {"/m/a+b&c=d;e#f?g", "/m/a%2Bb%26c%3Dd%3Be%23f%3Fg"},
        {"rel/x\ny", "rel/x%0Ay"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trashInfoPathEncoded(c.bytes), c.text);
        EXPECT_EQ(trashInfoPathDecoded(c.text), c.bytes);
    }
    // The decoder accepts more than the encoder writes: lower-case digits, and escapes for bytes
    // that need none.
    EXPECT_EQ(trashInfoPathDecoded("%2f%41"), "/A");
    // One bad escape voids the whole text; "a%zz" does not yield the "a" before it.
    for (const char* bad : {"%", "%4", "%G1", "a%zz"}) EXPECT_EQ(trashInfoPathDecoded(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tovrin
