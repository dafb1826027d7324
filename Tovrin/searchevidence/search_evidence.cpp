/*
 * Turns transcript search matches into a log that can be saved as CSV or Markdown. Matches are
 * first reduced to flat entries, and either writer then renders those entries in the order given.
 * Each writer has its own cell escaping, and both rely on one byte-level test for line breaks, so
 * a break inside a text can't be mistaken for the end of a row. Nothing is kept between calls.
 */
#include "Tovrin/searchevidence/search_evidence.h"

#include "Tovrin/transcripts/transcript_export.h"

namespace tovrin {

namespace {

// The byte length of the line break that starts at i (U+000A to U+000D,
// U+0085, U+2028, U+2029 in UTF-8), or 0.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
    // Plain char may be signed, in which case 0xC2 would compare as a negative number and never
    // match.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x0A && byte <= 0x0D) return 1;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

// Stepping by single bytes is enough: in valid UTF-8, 0xC2 and 0xE2 only start a character, so no
// match begins inside one.
bool holdsLineBreak(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lineBreakAt(text, i)) return true;
    return false;
}

// The apostrophe goes in before the quoting test, so it ends up inside the quotes: -5, "x" becomes
// "'-5, ""x""". A cell without comma, quote or line break stays bare.
std::string csvCell(std::string_view raw) {
    std::string cell;
    // A leading tab or carriage return is read as a formula too, like = + - @.
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    if (!raw.empty() && kFormulaStarts.find(raw.front()) != std::string_view::npos) cell += '\'';
    cell += raw;
    if (cell.find_first_of(",\"") == std::string::npos && !holdsLineBreak(cell)) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Keeps a text within one table cell: a|b, CR LF, c becomes a\|b c.
std::string markdownCell(std::string_view raw) {
    std::string escaped;
    escaped.reserve(raw.size());
    for (char c : raw) {
        // The backslash needs escaping too: otherwise an input \| would become \\|, an escaped
        // backslash followed by a pipe that ends the cell.
        if (c == '\\' || c == '|') escaped += '\\';
        escaped += c;
    }
    std::string cell;
    std::string piece;
    const auto flush = [&] {
        // Skipping empty pieces makes a run of breaks, or CR LF counted as two, give one space,
        // and breaks at either end give none.
        if (piece.empty()) return;
        if (!cell.empty()) cell += ' ';
        cell += piece;
        piece.clear();
    };
    for (std::size_t i = 0; i < escaped.size();) {
        if (const std::size_t length = lineBreakAt(escaped, i)) {
            flush();
            i += length;
            continue;
        }
        piece += escaped[i++];
    }
    flush();
    return cell;
}

}  // namespace

const char* searchEvidenceChannelName(SearchEvidenceEntry::Channel channel) {
    return channel == SearchEvidenceEntry::Channel::related ? "Related" : "Exact";
}

// Inverse of searchEvidenceChannelName; the match is exact, so "related" gives nothing.
std::optional<SearchEvidenceEntry::Channel> searchEvidenceChannelFromRaw(std::string_view raw) {
    if (raw == "Exact") return SearchEvidenceEntry::Channel::exact;
    if (raw == "Related") return SearchEvidenceEntry::Channel::related;
    return std::nullopt;
}

std::vector<SearchEvidenceEntry> searchEvidenceEntries(const std::vector<SearchMatch>& rows) {
    std::vector<SearchEvidenceEntry> entries;
    for (const SearchMatch& row : rows) {
        // Matches without a transcript hit are left out, so there may be fewer entries than rows.
        if (!row.hit) continue;
        std::string text = row.hit->text.value_or(row.hit->snippet);
        // Only the snippet carries the U+0001 and U+0002 term marks; a full text is taken
        // unchanged, even when empty.
        if (!row.hit->text) std::erase_if(text, [](char c) { return c == '\x01' || c == '\x02'; });
        entries.push_back({row.channel == SearchMatch::Channel::related ? SearchEvidenceEntry::Channel::related
                                                                        : SearchEvidenceEntry::Channel::exact,
                           row.file.displayName, row.file.directoryPath, row.hit->startSeconds, row.hit->endSeconds,
                           std::move(text)});
    }
    return entries;
}

const char* searchEvidenceExtension(SearchEvidenceLogFormat format) {
    return format == SearchEvidenceLogFormat::markdown ? "md" : "csv";
}

std::string searchEvidenceTime(double seconds) { return webVTTTimestamp(seconds); }

// Every row ends in CR LF, the last one included; no entries gives the header alone.
std::string searchEvidenceCSV(const std::vector<SearchEvidenceEntry>& entries) {
    const auto row = [](std::initializer_list<std::string_view> cells) {
        std::string line;
        bool first = true;
        for (std::string_view cell : cells) {
            if (!first) line += ',';
            first = false;
            line += csvCell(cell);
        }
        return line + "\r\n";
    };
    std::string out = row({"Channel", "File", "Folder", "Start", "End", "Text"});
    for (const SearchEvidenceEntry& entry : entries) {
        const std::string start = searchEvidenceTime(entry.startSeconds);
        const std::string end = searchEvidenceTime(entry.endSeconds);
        out += row({searchEvidenceChannelName(entry.channel), entry.fileName, entry.folderPath, start, end, entry.text});
    }
    return out;
}

std::string searchEvidenceMarkdown(const std::vector<SearchEvidenceEntry>& entries, const std::string& query,
                                   const std::string& folderPath, const QDateTime& exported) {
    std::string out = "# Transcript search evidence\n\n";
    out += "- Query: " + markdownCell(query) + "\n";
    out += "- Folder: " + markdownCell(folderPath) + "\n";
    out += "- Exported: " + exported.toUTC().toString(Qt::ISODate).toStdString() + "\n";
    // The blank line ends the list, so that the table starts as a block of its own.
    out += "- Results: " + std::to_string(entries.size()) + "\n\n";
    out += "| Channel | File | Start | End | Text |\n";
    out += "| --- | --- | --- | --- | --- |\n";
    for (const SearchEvidenceEntry& entry : entries) {
        out += std::string("| ") + searchEvidenceChannelName(entry.channel) + " | " + markdownCell(entry.fileName) +
               " | " + searchEvidenceTime(entry.startSeconds) + " | " + searchEvidenceTime(entry.endSeconds) + " | " +
               markdownCell(entry.text) + " |\n";
    }
    return out;
}

}  // namespace tovrin
