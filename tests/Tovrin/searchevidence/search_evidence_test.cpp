// The evidence log's two formats: time cells, the CSV cells' formula guard
// and quoting, the Markdown report's layout and cells, and the entries of
// result rows.
#include "Tovrin/searchevidence/search_evidence.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Channel = SearchEvidenceEntry::Channel;

TEST(SearchEvidenceTest, TimeCellsRoundToMillisecondsAndNeverGoNegative) {
    // 3723.4567 is 1 hour, 2 minutes and 3.4567 seconds, and the last part rounds up to 3.457.
    // 0.0625 is exact in binary and lies halfway between 62 and 63 milliseconds, so it shows that
    // halves go up. 59.9994 must round down without carrying into the minutes, and hours grow past
    // two digits instead of wrapping at 100.
    const std::pair<double, const char*> cases[] = {
        {3723.4567, "01:02:03.457"}, {-2, "00:00:00.000"}, {0.0625, "00:00:00.063"},
        {59.9994, "00:00:59.999"},   {360000, "100:00:00.000"},
    };
    for (const auto& [seconds, cell] : cases) EXPECT_EQ(searchEvidenceTime(seconds), cell) << seconds;
}

TEST(SearchEvidenceTest, CsvCellsAreGuardedAndQuotedWhereTheyMustBe) {
    struct Case {
        std::string text;
        std::string cell;
    };
    // The guard and the quoting are separate steps, and the guard comes first. =1,2 first becomes
    // '=1,2 and is then quoted for its comma, so the apostrophe ends up inside the quotes, where a
    // spreadsheet sees it as the first character of the cell. Inner quotes are doubled. Line
    // breaks beyond ASCII, such as U+0085 and U+2029, call for quotes as well.
    const Case cases[] = {
        {"plain words", "plain words"},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@here", "'@here"},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=1,2", "\"'=1,2\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r\nlf", "\"cr\r\nlf\""},
        {"next\u0085line", "\"next\u0085line\""},
        {"para\u2029graph", "\"para\u2029graph\""},
        {"a\u2026b", "a\u2026b"},  // an ellipsis is no line break
        {"", ""},
        // A leading tab or carriage return is a formula start too; the
        // carriage return then also quotes the cell.
        {"\t=1+1", "'\t=1+1"},
        {"\rcmd", "\"'\rcmd\""},
        {"\r\n=2", "\"'\r\n=2\""},
        // Only the first character counts, and a leading space or newline is no guard.
        {"a=1", "a=1"},
        {" =1", " =1"},
        {"\n=1", "\"\n=1\""},
        {"x\ty", "x\ty"},
    };
    for (const Case& c : cases) {
        // The other cells hold values that need neither guard nor quotes, so a difference in the
        // row can come only from the text cell.
        const std::string csv = searchEvidenceCSV({{Channel::exact, "f", "d", 0, 0, c.text}});
        const std::string expected = "Channel,File,Folder,Start,End,Text\r\nExact,f,d,00:00:00.000,00:00:00.000," +
                                     c.cell + "\r\n";
        EXPECT_EQ(csv, expected) << c.text;
    }
}

TEST(SearchEvidenceTest, CsvHasTheHeaderThenOneRowPerEntry) {
    // The header and its line end are written even when there are no entries.
    EXPECT_EQ(searchEvidenceCSV({}), "Channel,File,Folder,Start,End,Text\r\n");
    // The guard and the quoting apply to the file and folder cells too: the name that starts with
    // a minus is guarded, and the folder with a comma is quoted.
    const std::string csv = searchEvidenceCSV({{Channel::exact, "talk.mov", "/Media/A, B", 1.5, 2, "budget"},
                                               {Channel::related, "-x.m4a", "/Media", 3723.4567, 3724, "plan"}});
    EXPECT_EQ(csv,
              "Channel,File,Folder,Start,End,Text\r\n"
              "Exact,talk.mov,\"/Media/A, B\",00:00:01.500,00:00:02.000,budget\r\n"
              "Related,'-x.m4a,/Media,01:02:03.457,01:02:04.000,plan\r\n");
}

TEST(SearchEvidenceTest, MarkdownReportsTheSearchAndEscapesItsCells) {
    // The 900 milliseconds are there to show that the export time is cut to whole seconds: 41.9 is
    // written as 41, not 42.
    const QDateTime exported(QDate(2026, 12, 20), QTime(4, 10, 41, 900), Qt::UTC);
    // The folder of each entry is left out of the report, as /not/written shows; only the searched
    // folder appears, in the list at the top. A run of line breaks becomes one space, so a cell
    // can't end its table row early. A pipe gets a backslash so that it doesn't open a new column,
    // and a backslash is doubled.
    const std::string md = searchEvidenceMarkdown(
        {{Channel::exact, "a|b.mov", "/not/written", 61, 62.25, "line one\r\n\nline\\two\u2028three"},
         {Channel::related, "c.m4a", "/x", 0, 1, ""}},
        "budget | plan", "/Media\nShared", exported);
    EXPECT_EQ(md,
              "# Transcript search evidence\n"
              "\n"
              "- Query: budget \\| plan\n"
              "- Folder: /Media Shared\n"
              "- Exported: 2026-12-20T04:10:41Z\n"
              "- Results: 2\n"
              "\n"
              "| Channel | File | Start | End | Text |\n"
              "| --- | --- | --- | --- | --- |\n"
              "| Exact | a\\|b.mov | 00:01:01.000 | 00:01:02.250 | line one line\\\\two three |\n"
              "| Related | c.m4a | 00:00:00.000 | 00:00:01.000 |  |\n");
    // Another zone's clock is written in UTC.
    const QDateTime offset(QDate(2026, 12, 20), QTime(6, 10, 41), Qt::OffsetFromUTC, 7200);
    // The offset is 7200 seconds, two hours, so 06:10:41 there is 04:10:41 in UTC. Having no
    // results and an empty query doesn't keep the line from being written.
    EXPECT_NE(searchEvidenceMarkdown({}, "", "", offset).find("- Exported: 2026-12-20T04:10:41Z\n"), std::string::npos);
}

TEST(SearchEvidenceTest, EntriesComeFromRowsWithHits) {
    SearchResultFile file;
    file.filePath = "/Media/talk.mov";
    file.displayName = "Talk.mov";
    file.directoryPath = "/Media";
    SearchResultSegment marked;
    marked.startSeconds = 1;
    marked.endSeconds = 2;
    // The literal is split after the start marker because b is a hex digit: written in one piece,
    // the escape would swallow it and name another character.
    marked.snippet = "the \x01" "budget\x02 review";
    // The copy keeps its marked snippet and gets a full text as well, so the expected entries show
    // that the text is preferred and the snippet, without its markers, is used when there is no
    // text.
    SearchResultSegment texted = marked;
    texted.text = "the budget review, in full";
    const std::vector<SearchMatch> rows = {
        {file, marked, SearchMatch::Channel::exact, std::nullopt},
        {file, std::nullopt, SearchMatch::Channel::exact, std::nullopt},
        {file, texted, SearchMatch::Channel::related, SearchMatchType::transcripts},
    };
    // The second row matched the file and has no segment, so three rows give two entries. The file
    // cell takes the display name, not the name in the path.
    EXPECT_EQ(searchEvidenceEntries(rows),
              (std::vector<SearchEvidenceEntry>{
                  {Channel::exact, "Talk.mov", "/Media", 1, 2, "the budget review"},
                  {Channel::related, "Talk.mov", "/Media", 1, 2, "the budget review, in full"},
              }));
    EXPECT_EQ(searchEvidenceChannelFromRaw("Related"), Channel::related);
    // The raw name must match in case too, and an unknown one gives no channel instead of a
    // default.
    EXPECT_EQ(searchEvidenceChannelFromRaw("related"), std::nullopt);
    EXPECT_STREQ(searchEvidenceExtension(SearchEvidenceLogFormat::markdown), "md");
}

}  // namespace
}  // namespace tovrin
