// The file summary of the notices: type description and size from the file
// itself, each left out when it cannot be read.
#include "Tovrin/documentviewer/document_viewer_values.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

TEST(DocumentFileSummary, JoinsTheTypeAndSizeThatCanBeRead) {
    test::TempFolder folder;
    std::ofstream(folder / "notes.txt") << "river";
    std::ofstream(folder / "backup.tar") << std::string(1500, '\0');
    std::ofstream(folder / "empty.txt").close();
    ASSERT_EQ(::mkfifo((folder / "queue").c_str(), 0600), 0);
    fs::create_directory(folder / "sub");

    struct Case {
        const char* name;
        std::optional<std::string> summary;
    };
    const Case cases[] = {
        {"notes.txt", "plain text document · 5 bytes"},
        {"backup.tar", "Tar archive · 1.5 kB"},
        {"empty.txt", "plain text document · 0 bytes"},
        // A pipe has a type but no size: no separator.
        {"queue", "pipe"},
        {"sub", "folder"},
        {"gone.txt", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(documentFileSummary(folder / c.name), c.summary) << c.name;
}

}  // namespace
}  // namespace tovrin
