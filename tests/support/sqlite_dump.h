#pragma once
// What a SQLite file holds, as one text: every schema entry, then every row
// of every table in rowid order, each value with its storage class. Two
// dumps are equal exactly when nothing was written in between, so a test can
// prove that a failed write left the file as it was. Read through a
// connection of its own (read-only), so the store under test may stay open.

#include "Tovrin/database/database.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin::test {

inline std::string sqliteDump(const std::filesystem::path& path) {
    DatabaseOptions options;
    options.readOnly = true;
    options.create = false;
    Connection db = Connection::open(path, options);
    std::ostringstream out;
    std::vector<std::string> tables;
    Statement schema = db.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    while (schema.step()) {
        out << schema.columnText(0) << ' ' << schema.columnText(1) << ": " << schema.columnText(2) << '\n';
        if (schema.columnText(0) == "table" && !schema.columnText(1).starts_with("sqlite_"))
            tables.push_back(schema.columnText(1));
    }
    for (const auto& table : tables) {
        Statement rows = db.prepare("SELECT * FROM " + quoteIdentifier(table) + " ORDER BY rowid");
        while (rows.step()) {
            out << table;
            for (int i = 0; i < rows.columnCount(); ++i) {
                out << " | " << int(rows.columnType(i)) << ':';
                if (rows.columnType(i) == ColumnType::blob) {
                    for (const auto byte : rows.columnBlob(i)) out << std::hex << int(byte) << std::dec << '.';
                } else {
                    const std::string text = rows.columnText(i);
                    out << text.size() << ':' << text;  // the length keeps a NUL inside a text visible
                }
            }
            out << '\n';
        }
    }
    return out.str();
}

// A short digest of the dump, for comparisons whose failure message stays readable.
inline std::string sqliteDumpDigest(const std::filesystem::path& path) {
    std::ostringstream out;
    out << std::hex << std::hash<std::string>()(sqliteDump(path));
    return out.str();
}

}  // namespace tovrin::test
