/*
 * Feeds desktop entry text to DesktopEntry and checks three layers in turn: whether the bytes
 * parse, how single values are read as strings or booleans, and how the Exec value becomes an
 * argument list. The parser reports why it refused the bytes, while the accessors return an empty
 * optional for a key that is missing or a value that does not qualify.
 */
#include "Tovrin/desktopentry/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

TEST(DesktopEntry, OnlyKeyFilesWithADesktopEntryGroupParse) {
    using Failure = DesktopEntry::ParseFailure;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Failure> failure;  // nothing: it parses
    };
    // Empty input counts as a key file that lacks the group, not as a malformed one. Text outside
    // a group and a header without its closing bracket are malformed.
    const Case cases[] = {
        {"empty", "", Failure::noDesktopEntryGroup},
        {"plain text", "just some words\n", Failure::notKeyFile},
        {"other group only", "[Other]\nType=Link\n", Failure::noDesktopEntryGroup},
        {"unterminated group", "[Desktop Entry\nType=Link\n", Failure::notKeyFile},
        {"entry", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n", std::nullopt},
        {"entry after another group, with comments", "# made by hand\n[Other]\nA=1\n\n[Desktop Entry]\nType=Application\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntry::parse(c.bytes).has_value(), !c.failure) << c.name;
        const auto read = DesktopEntry::read(c.bytes);
        // Null when read() returned an entry instead of a failure, which the next line turns into
        // an empty optional. This way parse() and read() are held to the same outcome.
        const auto* failure = std::get_if<Failure>(&read);
        EXPECT_EQ(failure ? std::optional(*failure) : std::nullopt, c.failure) << c.name;
    }
}

TEST(DesktopEntry, StringsAreUnescapedAndBooleansStrict) {
    // The doubled backslashes are C++ escapes; the parser sees \s, \n and \t and turns them into a
    // space, a line break and a tab.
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
    // An empty value is present and differs from a missing key, which gives no value.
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
    // Two layers of escaping apply, first that of string values and then that of quoted arguments.
    // Four backslashes in the file become two and then one, and \\$ becomes \$ and then a plain
    // dollar sign. Field codes vanish without leaving an empty argument, and %% gives one percent
    // sign. If no argument remains, there is no command line at all.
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
