#include "Tovrin/desktopentry/desktop_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

TEST(DesktopEntry, OnlyKeyFilesWithADesktopEntryGroupParse) {
    struct Case {
        const char* name;
        std::string bytes;
        bool parses;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"plain text", "just some words\n", false},
        {"other group only", "[Other]\nType=Link\n", false},
        {"unterminated group", "[Desktop Entry\nType=Link\n", false},
        {"entry", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n", true},
        {"entry after another group, with comments", "# made by hand\n[Other]\nA=1\n\n[Desktop Entry]\nType=Application\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopEntry::parse(c.bytes).has_value(), c.parses) << c.name;
}

TEST(DesktopEntry, StringsAreUnescapedAndBooleansStrict) {
    const auto entry = DesktopEntry::parse(
        "[Desktop Entry]\n"
        "Name=Two\\sWords\\nand a tab\\t\n"
        "Name[de]=Zwei\n"
        "Hidden=true\n"
        "NoDisplay=false\n"
        "X-GNOME-Autostart-enabled=yes\n"
        "Empty=\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->string("Name"), "Two Words\nand a tab\t");  // the unlocalised value
    EXPECT_EQ(entry->string("Empty"), "");
    EXPECT_EQ(entry->string("Missing"), std::nullopt);
    EXPECT_EQ(entry->boolean("Hidden"), true);
    EXPECT_EQ(entry->boolean("NoDisplay"), false);
    EXPECT_EQ(entry->boolean("X-GNOME-Autostart-enabled"), std::nullopt);  // "yes" is not a boolean
    EXPECT_EQ(entry->boolean("Missing"), std::nullopt);

    // A value that is not UTF-8 is not a string.
    const auto bytes = DesktopEntry::parse("[Desktop Entry]\nName=\xff\xfe\nExec=/bin/\xff\n");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->string("Name"), std::nullopt);
    EXPECT_EQ(bytes->commandLine(), std::nullopt);
}

TEST(DesktopEntry, ExecSplitsAsTheDesktopSplitsIt) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* exec;  // the value as written in the file
        std::optional<Args> arguments;
    };
    const Case cases[] = {
        {"plain", "/usr/libexec/tovrin/tovrin-agent", Args{"/usr/libexec/tovrin/tovrin-agent"}},
        {"arguments", "/opt/a/agent serve --build 42", Args{"/opt/a/agent", "serve", "--build", "42"}},
        {"quoted path with a space", "\"/opt/My Apps/agent\" --x", Args{"/opt/My Apps/agent", "--x"}},
        // Inside quotes: \" \` \$ and, written four times in the file, one backslash.
        {"escapes inside quotes", "\"/opt/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e\"", Args{"/opt/a\"b`c$d\\e"}},
        {"field codes dropped", "/usr/bin/app %U --name %c %k", Args{"/usr/bin/app", "--name"}},
        {"a literal percent", "/usr/bin/app 100%%", Args{"/usr/bin/app", "100%"}},
        {"unbalanced quote", "\"/usr/bin/app", std::nullopt},
        {"only a field code", "%f", std::nullopt},
        {"blank", "   ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopEntry::parse(std::string("[Desktop Entry]\nType=Application\nExec=") + c.exec + "\n");
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->commandLine(), c.arguments) << c.name;
    }
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nType=Application\n")->commandLine(), std::nullopt);
}

}  // namespace
}  // namespace tovrin
