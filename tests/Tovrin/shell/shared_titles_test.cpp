/*
 * Checks the wording of the count titles, the merge title with images and the delimiter names.
 * Each test walks a table of inputs and compares whole strings, so a changed space or ellipsis
 * fails too. The functions are called directly, with no window or process.
 */
#include "Tovrin/shell/shared_titles.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(SharedTitles, CountTitlesSayOneOrTheCount) {
    struct Case {
        std::int64_t count;
        const char* exportTitle;
        const char* mergeTitle;
        const char* removeTitle;
        const char* showTitle;
    };
    // Only 1 is singular; 0 and -1 take the plural. For 1 the Moment titles drop the number while
    // the saved files title keeps it. Large counts print without digit grouping.
    const Case cases[] = {
        {0, "Export 0 Moments", "Merge 0 Moments\u2026", "Remove 0 Moments", "Show 0 saved files in File Manager"},
        {1, "Export Moment", "Merge\u2026", "Remove Moment", "Show 1 saved file in File Manager"},
        {2, "Export 2 Moments", "Merge 2 Moments\u2026", "Remove 2 Moments", "Show 2 saved files in File Manager"},
        {-1, "Export -1 Moments", "Merge -1 Moments\u2026", "Remove -1 Moments", "Show -1 saved files in File Manager"},
        {1234567, "Export 1234567 Moments", "Merge 1234567 Moments\u2026", "Remove 1234567 Moments",
         "Show 1234567 saved files in File Manager"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(exportMomentsTitle(c.count), c.exportTitle);
        EXPECT_EQ(mergeMomentsTitle(c.count), c.mergeTitle);
        EXPECT_EQ(removeMomentsTitle(c.count), c.removeTitle);
        EXPECT_EQ(showSavedFilesInFileManagerTitle(c.count), c.showTitle);
    }
}

TEST(SharedTitles, MergeWithImagesLeavesOutNoImagesAndKeepsTheTitle) {
    struct Case {
        const char* title;
        std::int64_t images;
        const char* expected;
    };
    // Zero or fewer images leave the suffix out. An empty title is not special: "Merge " followed
    // by " with 1 Image" gives the two spaces.
    const Case cases[] = {
        {"3 Moments", 0, "Merge 3 Moments"},
        {"3 Moments", -4, "Merge 3 Moments"},
        {"3 Moments", 1, "Merge 3 Moments with 1 Image"},
        {"3 Moments", 2, "Merge 3 Moments with 2 Images"},
        {"", 1, "Merge  with 1 Image"},
        {"Moments \u2026 of \"Harbour\"", 0, "Merge Moments \u2026 of \"Harbour\""},
    };
    for (const Case& c : cases) EXPECT_EQ(mergeWithImagesTitle(c.title, c.images), c.expected) << c.title;
}

TEST(SharedTitles, DelimiterNamesCompareTheWholeString) {
    struct Case {
        std::string_view delimiter;
        const char* name;
    };
    // The explicit length keeps the NUL row one character long; from a bare literal the view would
    // be empty and repeat the "" row.
    const Case cases[] = {
        {"\t", "Tab"}, {";", "Semicolon"}, {"|", "Pipe"}, {",", "Comma"}, {"", "Comma"},
        {";;", "Comma"}, {"\t;", "Comma"}, {" ", "Comma"}, {std::string_view("\0", 1), "Comma"},
    };
    for (const Case& c : cases) EXPECT_EQ(delimiterDisplayName(c.delimiter), c.name);
}

}  // namespace
}  // namespace tovrin
