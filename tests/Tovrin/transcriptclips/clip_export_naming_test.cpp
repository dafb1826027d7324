// Output base names: times, sanitising, tag subjects, clip and merged names
// and the 255-byte name limit.
#include "Tovrin/transcriptclips/clip_export_naming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tovrin {
namespace {

using namespace ClipExportNaming;

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(ClipExportNamingTest, FileTimesRoundHalvesAwayAndSwitchToHoursAtAnHour) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "00.00"},
        {65, "01.05"},
        {59.5, "01.00"},
        {0.49, "00.00"},
        {3599.4, "59.59"},
        {3599.5, "1.00.00"},
        {3600, "1.00.00"},
        {3725, "1.02.05"},
        {36000 * 10 + 61, "100.01.01"},
        {-3, "00.00"},
        {-0.6, "00.00"},
        {std::numeric_limits<double>::quiet_NaN(), "00.00"},
        {std::numeric_limits<double>::infinity(), "00.00"},
        {-std::numeric_limits<double>::infinity(), "00.00"},
        {1e300, "00.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileTime(c.seconds), c.expected) << c.seconds;
}

TEST(ClipExportNamingTest, SanitizingReplacesRefusedCharactersCollapsesSpacesAndKeepsSixtyCharacters) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a/b:c", "a b c"},
        {"   many   spaces\tand  ends   ", "many spaces and ends"},  // a tab is a control character
        {"w\\x*y?z\"q<r>s|t", "w x y z q r s t"},
        {"line\nbreak\x7f" "del\u0085c1", "line break del c1"},
        {"///", ""},
        {"", ""},
        {"caf\u00e9 \U0001F468\u200D\U0001F469\u200D\U0001F467 ok", "caf\u00e9 \U0001F468\u200D\U0001F469\u200D\U0001F467 ok"},
        {repeated("x", 100), repeated("x", 60)},
        // Sixty user-perceived characters, not sixty code points: each family emoji is five.
        {repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 70), repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 60)},
        {"e\u0301" + repeated("y", 70), "e\u0301" + repeated("y", 59)},
        // Bytes that are not UTF-8 survive, each as one character.
        {"bad\xff\xfe name", "bad\xff\xfe name"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizedComponent(c.text), c.expected) << c.text;
}

TEST(ClipExportNamingTest, ATagSubjectIsTheOneTagClauseOfAQuery) {
    const struct {
        const char* query;
        std::optional<std::string> expected;
    } cases[] = {
        {"tag:Interview", "Interview"},
        {"tag:\"Road Trip\"", "Road Trip"},
        {"tag:Interview NOT budget", std::nullopt},  // negated clauses count too
        {"tag:Interview budget", std::nullopt},
        {"tag:a OR tag:b", std::nullopt},
        {"budget", std::nullopt},
        {"name:Interview", std::nullopt},
        {"tag:\"Road", std::nullopt},  // does not compile
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tagSubject(c.query), c.expected) << c.query;
}

TEST(ClipExportNamingTest, ClipNamesCarryTheSourceNameAndTheTimeSpan) {
    const struct {
        const char* url;
        double start, end;
        const char* expected;
    } cases[] = {
        {"/m/Interview.mov", 65, 150, "Interview [01.05-02.30]"},
        {"/m/a.b.mp4", 0, 3725, "a.b [00.00-1.02.05]"},
        {"/m/.hidden", 1, 2, ".hidden [00.01-00.02]"},
        {"/m/no extension", 1, 2, "no extension [00.01-00.02]"},
        // The file name part is a name already: it is not sanitised.
        {"/m/what: now?.mov", 1, 2, "what: now? [00.01-00.02]"},
    };
    for (const auto& c : cases) EXPECT_EQ(clipBaseName(c.url, c.start, c.end), c.expected) << c.url;
}

TEST(ClipExportNamingTest, MergedNamesComeFromTheQueryOrTheSources) {
    const struct {
        std::optional<std::string> query;
        std::vector<std::string> sources;
        long long count;
        std::string expected;
    } cases[] = {
        {"tag:Interview", {"/m/A.mov"}, 3, "\u201CInterview\u201D [merged 3 moments]"},
        {"  budget \n", {}, 1, "\u201C" "budget\u201D [merged 1 moment]"},
        {"a/b", {}, 2, "\u201C" "a b\u201D [merged 2 moments]"},
        {"  \t\n", {"/m/Talk.mov"}, 2, "Talk [merged 2 moments]"},
        {std::nullopt, {}, 2, "Merged Moments [merged 2 moments]"},
        {std::nullopt, {"/m/Interview.mov", "/m/B.mov", "/m/Interview.mov", "/m/C.mov", "/m/./B.mov"}, 5,
         "Interview + 2 more [merged 5 moments]"},
        {std::nullopt, {"/m/Interview.mov", "/m//Interview.mov"}, 2, "Interview [merged 2 moments]"},
        {std::nullopt, {"/m/Odd: name.mov"}, 1, "Odd name [merged 1 moment]"},
    };
    for (const auto& c : cases) EXPECT_EQ(mergedBaseName(c.query, c.sources, c.count), c.expected) << c.expected;
}

// Sixty four-byte characters, the merged suffix, a number, an extension,
// the sidecar's suffix and the temporary the sidecar is written under pass
// 255 bytes; the name is cut at a character.
TEST(ClipExportNamingTest, NamesStayWithinTheNameLimitWithNumberExtensionAndSidecar) {
    const std::string wide = repeated("\U0001F600", 100);  // four bytes each
    const std::string family = repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 60);  // 18 bytes each
    const std::vector<std::string> names = {
        mergedBaseName(wide, {}, 1000000),
        mergedBaseName(family, {}, 2),
        mergedBaseName(std::nullopt, {"/m/" + family + ".mov", "/m/b.mov"}, 12),
        clipBaseName("/m/" + repeated("\u00e9", 127) + ".mov", 7200, 7260),
        clipBaseName("/m/" + repeated("\u00e9", 115) + ".mp4", 2, 4),
        clipBaseName("/m/" + repeated("e\u0301", 80) + ".mov", 1, 2),
    };
    for (const auto& name : names) {
        EXPECT_LE(name.size(), kMaximumBaseNameBytes) << name;
        EXPECT_LE((name + " 999.mp4.transcript.json").size(), 255u) << name;
        // The atomic writer's temporary of that sidecar.
        EXPECT_LE(("." + name + " 999.mp4.transcript.json.tmp-XXXXXX").size(), 255u) << name;
        // Cut at a character boundary: the text is still whole UTF-8 and ends in the suffix.
        EXPECT_TRUE(name.ends_with("]")) << name;
    }
    EXPECT_TRUE(names[0].starts_with("\u201C\U0001F600"));
    EXPECT_TRUE(names[0].ends_with("\U0001F600\u201D [merged 1000000 moments]"));
    EXPECT_TRUE(names[1].ends_with("\U0001F467\u201D [merged 2 moments]"));  // a whole family, never a part
    EXPECT_TRUE(names[2].ends_with("\U0001F467 + 1 more [merged 12 moments]"));
    EXPECT_TRUE(names[3].ends_with("\u00e9 [2.00.00-2.01.00]"));
    EXPECT_TRUE(names[4].ends_with("\u00e9 [00.02-00.04]"));
    EXPECT_TRUE(names[5].ends_with("e\u0301 [00.01-00.02]"));
    // A name that fits is untouched.
    EXPECT_EQ(mergedBaseName(repeated("\U0001F600", 10), {}, 1),
              "\u201C" + repeated("\U0001F600", 10) + "\u201D [merged 1 moment]");
}

TEST(ClipExportNamingTest, FittingBytesCutsOnlyBetweenCharacters) {
    EXPECT_EQ(fittingBytes("abc", 3), "abc");
    EXPECT_EQ(fittingBytes("abc", 2), "ab");
    EXPECT_EQ(fittingBytes("\u00e9\u00e9", 3), "\u00e9");  // two bytes each
    EXPECT_EQ(fittingBytes("e\u0301x", 2), "");            // the accent belongs to the e
    EXPECT_EQ(firstCharacters("e\u0301xy", 2), "e\u0301x");
    EXPECT_EQ(firstCharacters("ab", 0), "");
    EXPECT_EQ(firstCharacters("", 3), "");
}

}  // namespace
}  // namespace tovrin
