/*
 * Translates the library's record structs to and from database rows. Writing pairs two parallel
 * lists, a layout with the table and column names and a values overload with the fields in the
 * same order, and hands both to shared row helpers through members that one macro generates.
 * Reading goes through decode, which looks columns up by name and so does not depend on that
 * order. A new stored field needs its column, its place in values and its line in decode added
 * together.
 */
#include "Tovrin/library/library_records.h"

#include "Tovrin/library/detail/library_row.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"


namespace tovrin {

namespace {

// The order of these entries becomes the column order of the directory layout, so it must match
// values(const LibraryMonitoredDirectory&) entry for entry. rawValue for a column reads the same
// table, so both give the same names.
constexpr json::EnumNames<LibraryMonitoredDirectory::Columns, 10> kDirectoryColumnNames{{
    {LibraryMonitoredDirectory::Columns::directoryID, "directory_id"},
    {LibraryMonitoredDirectory::Columns::canonicalPath, "canonical_path"},
    {LibraryMonitoredDirectory::Columns::bookmark, "bookmark"},
    {LibraryMonitoredDirectory::Columns::volumeIdentifier, "volume_identifier"},
    {LibraryMonitoredDirectory::Columns::fileResourceIdentifier, "file_resource_identifier"},
    {LibraryMonitoredDirectory::Columns::volumeRelativePath, "volume_relative_path"},
    {LibraryMonitoredDirectory::Columns::firstEnabledAt, "first_enabled_at"},
    {LibraryMonitoredDirectory::Columns::lastObservedAt, "last_observed_at"},
    {LibraryMonitoredDirectory::Columns::availability, "availability"},
    {LibraryMonitoredDirectory::Columns::schemaVersion, "schema_version"},
}};

constexpr json::EnumNames<LibraryAsset::Columns, 5> kAssetColumnNames{{
    {LibraryAsset::Columns::assetID, "asset_id"},
    {LibraryAsset::Columns::firstObservedAt, "first_observed_at"},
    {LibraryAsset::Columns::lastObservedAt, "last_observed_at"},
    {LibraryAsset::Columns::currentRevisionID, "current_revision_id"},
    {LibraryAsset::Columns::createdAt, "created_at"},
}};

// Keeps the order of the name table and ignores the enumerator values: the asset table gives
// asset_id, first_observed_at, last_observed_at, current_revision_id, created_at.
template <typename E, std::size_t N>
detail::RecordLayout layoutFrom(std::string_view table, const json::EnumNames<E, N>& names) {
    detail::RecordLayout layout{table, {}, 1};
    for (const auto& [value, raw] : names) layout.columns.emplace_back(raw);
    return layout;
}

// The static local is built once, on first use, even when several threads call at the same time;
// later calls answer the same object.
const detail::RecordLayout& assetLayout() {
    static const detail::RecordLayout layout = layoutFrom(LibraryAsset::kTable, kAssetColumnNames);
    return layout;
}

const detail::RecordLayout& revisionLayout() {
    static const detail::RecordLayout layout{
        LibraryAssetRevision::kTable,
        {"revision_id", "asset_id", "observed_at", "file_size", "media_modified_at", "revision_recipe",
         "revision_value"},
        1};
    return layout;
}

// These eleven names line up with the eleven entries of values(const LibraryAssetLocation&).
// Swapping two of the same type, such as volume_identifier and file_resource_identifier, in one
// list only would compile and store each under the other's name.
const detail::RecordLayout& locationLayout() {
    static const detail::RecordLayout layout{
        LibraryAssetLocation::kTable,
        {"location_id", "asset_id", "directory_id", "canonical_path", "bookmark", "volume_identifier",
         "file_resource_identifier", "volume_relative_path", "first_seen_at", "last_seen_at", "availability"},
        1};
    return layout;
}

const detail::RecordLayout& forgetIntentLayout() {
    static const detail::RecordLayout layout{
        LibraryForgetIntent::kTable, {"directory_id", "canonical_path", "stage", "created_at", "updated_at"}, 1};
    return layout;
}

// A cursor row is identified by directory_id and device_id together, so these two lead the list
// and the last argument is 2 where the other layouts have 1.
const detail::RecordLayout& changeCursorLayout() {
    static const detail::RecordLayout layout{
        LibraryChangeCursor::kTable, {"directory_id", "device_id", "last_event_id", "needs_full_scan", "updated_at"}, 2};
    return layout;
}

// Unsigned identifiers are stored as their bit pattern; values that do not
// fit a non-negative INTEGER come out negative and the table's CHECK refuses them.
std::int64_t storedUnsigned(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// Entries are matched to columns by position alone. Optional fields go through the detail helpers,
// and the availability is stored as its text, copied into a std::string because rawValue answers
// only a view.
std::vector<detail::SqlValue> values(const LibraryMonitoredDirectory& d) {
    return {d.directoryID,
            d.canonicalPath,
            detail::sqlBlob(d.bookmark),
            detail::sqlBlob(d.volumeIdentifier),
            detail::sqlBlob(d.fileResourceIdentifier),
            detail::sqlText(d.volumeRelativePath),
            detail::sqlDate(d.firstEnabledAt),
            detail::sqlDate(d.lastObservedAt),
            std::string(rawValue(d.availability)),
            d.schemaVersion};
}

std::vector<detail::SqlValue> values(const LibraryAsset& a) {
    return {a.assetID, detail::sqlDate(a.firstObservedAt), detail::sqlDate(a.lastObservedAt),
            detail::sqlText(a.currentRevisionID), detail::sqlDate(a.createdAt)};
}

std::vector<detail::SqlValue> values(const LibraryAssetRevision& r) {
    return {r.revisionID,         r.assetID,
            detail::sqlDate(r.observedAt), detail::sqlInteger(r.fileSize),
            detail::sqlDate(r.mediaModifiedAt), r.revisionRecipe,
            r.revisionValue};
}

std::vector<detail::SqlValue> values(const LibraryAssetLocation& l) {
    return {l.locationID,
            l.assetID,
            l.directoryID,
            l.canonicalPath,
            detail::sqlBlob(l.bookmark),
            detail::sqlBlob(l.volumeIdentifier),
            detail::sqlBlob(l.fileResourceIdentifier),
            detail::sqlText(l.volumeRelativePath),
            detail::sqlDate(l.firstSeenAt),
            detail::sqlDate(l.lastSeenAt),
            std::string(rawValue(l.availability))};
}

std::vector<detail::SqlValue> values(const LibraryForgetIntent& f) {
    return {f.directoryID, f.canonicalPath, std::string(rawValue(f.stage)), detail::sqlDate(f.createdAt),
            detail::sqlDate(f.updatedAt)};
}

// Identifiers up to INT64_MAX keep their value, so 5 is stored as 5, while 9223372036854775808
// would become -9223372036854775808. The flag is written as the integer 1 or 0.
std::vector<detail::SqlValue> values(const LibraryChangeCursor& c) {
    return {c.directoryID, storedUnsigned(c.deviceID), storedUnsigned(c.lastEventID),
            std::int64_t{c.needsFullScan ? 1 : 0}, detail::sqlDate(c.updatedAt)};
}

}  // namespace

std::string_view rawValue(LibraryDirectoryAvailability value) {
    return json::enumRaw(value, kLibraryDirectoryAvailabilityNames);
}
std::string_view rawValue(LibraryForgetStage value) { return json::enumRaw(value, kLibraryForgetStageNames); }
std::string_view rawValue(LibraryMonitoredDirectory::Columns column) { return json::enumRaw(column, kDirectoryColumnNames); }
std::string_view rawValue(LibraryAsset::Columns column) { return json::enumRaw(column, kAssetColumnNames); }

// Searches the same name table as rawValue, so a text written to a row maps back to the case it
// came from.
std::optional<LibraryDirectoryAvailability> libraryDirectoryAvailabilityFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kLibraryDirectoryAvailabilityNames);
}
std::optional<LibraryForgetStage> libraryForgetStageFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kLibraryForgetStageNames);
}

// The enumeration starts at 1 and has no gaps, so subtracting prepared gives a zero-based rank:
// transcriptDataRemoved is 3 - 1 = 2. Inserting or reordering cases changes these ranks.
int position(LibraryForgetStage stage) { return static_cast<int>(stage) - static_cast<int>(LibraryForgetStage::prepared); }

namespace detail {

const RecordLayout& monitoredDirectoryLayout() {
    static const RecordLayout layout = layoutFrom(LibraryMonitoredDirectory::kTable, kDirectoryColumnNames);
    return layout;
}

// Folds the bytes into seed, so a key of several fields is hashed by passing each result on as the
// next seed. With seed 0 the shifted terms vanish and the result is the plain hash plus the
// constant. std::hash may give other values in another run of the program, so results must stay in
// memory and not be stored.
std::size_t hashLibraryBytes(const LibraryBytes& bytes, std::size_t seed) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return seed ^ (std::hash<std::string_view>{}(view) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Uses the same mixing step as hashLibraryBytes, so text and byte fields can be chained in one
// key, as the weak location key does with its volume and relative path.
std::size_t hashLibraryText(std::string_view text, std::size_t seed) {
    return seed ^ (std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace detail

// Defines the four write members of one record type. values(*this) picks its overload by the
// record's type, but the layout is passed by hand, so a wrong pairing would compile and send one
// record's fields to another table's columns. update and remove pass on whether a row matched.
#define TOVRIN_LIBRARY_RECORD_WRITES(Record, layoutFunction)                                                   \
    void Record::insert(Connection& connection) const { detail::insertRow(connection, layoutFunction(), values(*this)); } \
    bool Record::update(Connection& connection) const { return detail::updateRow(connection, layoutFunction(), values(*this)); } \
    void Record::save(Connection& connection) const { detail::saveRow(connection, layoutFunction(), values(*this)); } \
    bool Record::remove(Connection& connection) const { return detail::deleteRow(connection, layoutFunction(), values(*this)); }

TOVRIN_LIBRARY_RECORD_WRITES(LibraryMonitoredDirectory, detail::monitoredDirectoryLayout)
TOVRIN_LIBRARY_RECORD_WRITES(LibraryAsset, assetLayout)
TOVRIN_LIBRARY_RECORD_WRITES(LibraryAssetRevision, revisionLayout)
TOVRIN_LIBRARY_RECORD_WRITES(LibraryAssetLocation, locationLayout)
TOVRIN_LIBRARY_RECORD_WRITES(LibraryForgetIntent, forgetIntentLayout)
TOVRIN_LIBRARY_RECORD_WRITES(LibraryChangeCursor, changeCursorLayout)

#undef TOVRIN_LIBRARY_RECORD_WRITES

LibraryMonitoredDirectory LibraryMonitoredDirectory::decode(const Statement& statement) {
    const detail::LibraryRow row(statement);
    LibraryMonitoredDirectory d;
    // text and date refuse NULL, while the optional readers turn it into an absent field, so the
    // choice of reader decides which columns are required.
    d.directoryID = row.text("directory_id");
    d.canonicalPath = row.text("canonical_path");
    d.bookmark = row.optionalBlob("bookmark");
    d.volumeIdentifier = row.optionalBlob("volume_identifier");
    d.fileResourceIdentifier = row.optionalBlob("file_resource_identifier");
    d.volumeRelativePath = row.optionalText("volume_relative_path");
    d.firstEnabledAt = row.date("first_enabled_at");
    d.lastObservedAt = row.optionalDate("last_observed_at");
    d.availability = row.availability("availability");
    d.schemaVersion = row.integer("schema_version");
    return d;
}

LibraryAsset LibraryAsset::decode(const Statement& statement) {
    const detail::LibraryRow row(statement);
    LibraryAsset a;
    a.assetID = row.text("asset_id");
    a.firstObservedAt = row.date("first_observed_at");
    a.lastObservedAt = row.date("last_observed_at");
    a.currentRevisionID = row.optionalText("current_revision_id");
    a.createdAt = row.date("created_at");
    return a;
}

LibraryAssetRevision LibraryAssetRevision::decode(const Statement& statement) {
    const detail::LibraryRow row(statement);
    LibraryAssetRevision r;
    r.revisionID = row.text("revision_id");
    r.assetID = row.text("asset_id");
    r.observedAt = row.date("observed_at");
    r.fileSize = row.optionalInteger("file_size");
    r.mediaModifiedAt = row.optionalDate("media_modified_at");
    r.revisionRecipe = row.text("revision_recipe");
    // Read with blob rather than optionalBlob because a stored revision must have a value; in the
    // reconciliation state below the whole revision may be absent.
    r.revisionValue = row.blob("revision_value");
    return r;
}

LibraryAssetLocation LibraryAssetLocation::decode(const Statement& statement) {
    const detail::LibraryRow row(statement);
    LibraryAssetLocation l;
    l.locationID = row.text("location_id");
    l.assetID = row.text("asset_id");
    l.directoryID = row.text("directory_id");
    l.canonicalPath = row.text("canonical_path");
    l.bookmark = row.optionalBlob("bookmark");
    l.volumeIdentifier = row.optionalBlob("volume_identifier");
    l.fileResourceIdentifier = row.optionalBlob("file_resource_identifier");
    l.volumeRelativePath = row.optionalText("volume_relative_path");
    l.firstSeenAt = row.date("first_seen_at");
    l.lastSeenAt = row.date("last_seen_at");
    l.availability = row.availability("availability");
    return l;
}

LibraryForgetIntent LibraryForgetIntent::decode(const Statement& statement) {
    const detail::LibraryRow row(statement);
    LibraryForgetIntent f;
    f.directoryID = row.text("directory_id");
    f.canonicalPath = row.text("canonical_path");
    // A text that is no known stage throws instead of falling back to prepared, so such a row
    // cannot pass for a forget that has just begun.
    f.stage = row.forgetStage("stage");
    f.createdAt = row.date("created_at");
    f.updatedAt = row.date("updated_at");
    return f;
}

LibraryChangeCursor LibraryChangeCursor::decode(const Statement& statement) {
    const detail::LibraryRow row(statement);
    LibraryChangeCursor c;
    c.directoryID = row.text("directory_id");
    // Reverses storedUnsigned: the INTEGER in the row comes back as the unsigned identifier.
    c.deviceID = row.unsignedInteger("device_id");
    c.lastEventID = row.unsignedInteger("last_event_id");
    c.needsFullScan = row.boolean("needs_full_scan");
    c.updatedAt = row.date("updated_at");
    return c;
}

LibraryReconciliationAssetState LibraryReconciliationAssetState::decode(const Statement& statement) {
    const detail::LibraryRow row(statement);
    LibraryReconciliationAssetState s;
    s.assetID = row.text("asset_id");
    s.revisionID = row.optionalText("revision_id");
    // A row with no revision_id but a file_size of 1200 still decodes with fileSize absent, so no
    // stray revision field can be compared as if the asset had a revision.
    if (!s.revisionID) return s;
    s.fileSize = row.optionalInteger("file_size");
    s.mediaModifiedAt = row.optionalDate("media_modified_at");
    s.revisionRecipe = row.optionalText("revision_recipe");
    s.revisionValue = row.optionalBlob("revision_value");
    return s;
}

}  // namespace tovrin
