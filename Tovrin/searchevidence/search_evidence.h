#pragma once
// The evidence log of selected transcript search results, as CSV or as a
// Markdown report: one row per result with its channel, file, times and text.
//
//   SearchEvidenceEntry entry{SearchEvidenceEntry::Channel::exact, "talk.mov", "/Media", 3723.4567, 3725, "budget"};
//   searchEvidenceCSV({entry});   // "Channel,File,Folder,Start,End,Text\r\nExact,talk.mov,/Media,01:02:03.457,..."
//   searchEvidenceMarkdown({entry}, "budget", "/Media", QDateTime::currentDateTimeUtc());
//
// Pure functions; any thread.

#include "Tovrin/transcriptsearch/search_result.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct SearchEvidenceEntry {
    enum class Channel { exact = 1, related };
    Channel channel = Channel::exact;
    std::string fileName;
    std::string folderPath;
    double startSeconds = 0;
    double endSeconds = 0;
    std::string text;

    friend bool operator==(const SearchEvidenceEntry&, const SearchEvidenceEntry&) = default;
};

// "Exact" or "Related".
const char* searchEvidenceChannelName(SearchEvidenceEntry::Channel channel);
// The channel of an exact raw value; nothing for any other text.
std::optional<SearchEvidenceEntry::Channel> searchEvidenceChannelFromRaw(std::string_view raw);

enum class SearchEvidenceLogFormat { csv = 1, markdown };

// The entries of result rows, in order: every row with a hit, its channel,
// the file's name and folder, the hit's bounds and its text (else its
// snippet without the match markers). Rows without a hit are left out.
std::vector<SearchEvidenceEntry> searchEvidenceEntries(const std::vector<SearchMatch>& rows);

// "csv" or "md".
const char* searchEvidenceExtension(SearchEvidenceLogFormat format);

// "HH:MM:SS.mmm" (hours not limited to two digits): milliseconds rounded
// halves away from zero, a negative time reads as zero.
std::string searchEvidenceTime(double seconds);

// A header row, then one row per entry: channel, file, folder, start, end,
// text. A cell that begins with =, +, -, @, a tab or a carriage return is
// prefixed with an apostrophe
// (so a spreadsheet never reads it as a formula); a cell holding a comma, a
// quote or a line break is quoted with its quotes doubled. Rows end in CR LF.
std::string searchEvidenceCSV(const std::vector<SearchEvidenceEntry>& entries);

// The heading, the query, the browsed folder, the export time (UTC, whole
// seconds, ISO 8601 with Z) and the count, then a table of channel, file,
// start, end and text. Cells escape backslashes and bars and fold line
// breaks into single spaces. Lines end in a line feed.
std::string searchEvidenceMarkdown(const std::vector<SearchEvidenceEntry>& entries, const std::string& query,
                                   const std::string& folderPath, const QDateTime& exported);

}  // namespace tovrin
