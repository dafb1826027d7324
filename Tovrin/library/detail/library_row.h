#pragma once
// Row coding shared by the library's records and queries: reading columns by
// name with the stores' value encodings, and one-row statements built from a
// record's column list.

#include "Tovrin/database/database.h"
#include "Tovrin/library/library_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin::detail {

using SqlValue = std::variant<std::monostate, std::int64_t, std::string, LibraryBytes>;

SqlValue sqlDate(SystemTime time);
SqlValue sqlDate(const std::optional<SystemTime>& time);
SqlValue sqlText(const std::optional<std::string>& text);
SqlValue sqlBlob(const std::optional<LibraryBytes>& bytes);
SqlValue sqlInteger(const std::optional<std::int64_t>& value);
void bindValue(Statement& statement, int index, const SqlValue& value);

// Column access by name over the current row of a statement. Every reader
// throws LibraryRecordDecodingError naming the column when it is missing,
// NULL where a value is required, or not in the expected form.
class LibraryRow {
public:
    explicit LibraryRow(const Statement& statement);

    bool hasColumn(std::string_view column) const { return find(column) >= 0; }
    bool isNull(std::string_view column) const;
    std::string text(std::string_view column) const;
    std::optional<std::string> optionalText(std::string_view column) const;
    LibraryBytes blob(std::string_view column) const;
    std::optional<LibraryBytes> optionalBlob(std::string_view column) const;
    std::int64_t integer(std::string_view column) const;
    std::optional<std::int64_t> optionalInteger(std::string_view column) const;
    std::uint64_t unsignedInteger(std::string_view column) const;  // refuses negative values
    bool boolean(std::string_view column) const;                   // 0 or 1 only
    SystemTime date(std::string_view column) const;
    std::optional<SystemTime> optionalDate(std::string_view column) const;
    LibraryDirectoryAvailability availability(std::string_view column) const;
    LibraryForgetStage forgetStage(std::string_view column) const;

private:
    int find(std::string_view column) const;
    int require(std::string_view column) const;  // index of a non-NULL column
    [[noreturn]] static void fail(std::string_view column, std::string_view problem);

    const Statement& m_statement;
    std::vector<std::string> m_names;
};

// A record's table and its columns in record order, the primary key leading.
struct RecordLayout {
    std::string_view table;
    std::vector<std::string_view> columns;
    std::size_t keyCount = 1;
};

void insertRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values);
bool updateRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values);
void saveRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values);
bool deleteRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values);

// "a, b, c" for SELECT lists, every name qualified with prefix when given.
std::string columnList(const RecordLayout& layout, std::string_view prefix = {});

const RecordLayout& monitoredDirectoryLayout();

}  // namespace tovrin::detail
