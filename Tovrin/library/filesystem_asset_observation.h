#pragma once
// One file as a census saw it, and the small pure operations the library's
// reconciliation needs of it: its revision value, the decoding of inode
// identifiers stored in the old textual form, and the path below a volume root.
//
//   auto value = observation.revisionValue();          // "1024:1700000000.5:1700000000.5" as bytes
//   auto content = observation.contentRevisionValue();  // "1024:1700000000.5"

#include "Tovrin/library/library_records.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

struct FilesystemAssetObservation {
    std::string canonicalPath;
    std::int64_t fileSize = 0;
    double modifiedAt = 0;                // seconds since 1970
    std::optional<double> changedAt;      // seconds since 1970; always present in a census
    std::optional<LibraryBytes> bookmark; // never filled by a census
    std::optional<LibraryBytes> volumeIdentifier;
    std::optional<LibraryBytes> fileResourceIdentifier;
    std::optional<std::string> volumeRelativePath;
    std::optional<Uuid> transcriptAssetID;

    // The UTF-8 text "<size>:<mtime>:<ctime or mtime>", each time written as
    // the shortest decimal that reads back as the same double, with ".0" on
    // whole numbers: the value of the recipe "metadata-size-mtime-ctime-v2".
    LibraryBytes revisionValue() const;
    // The UTF-8 text "<size>:<mtime>" in the same number form: the value of
    // the recipe "metadata-size-mtime-v3". It leaves out the change time,
    // which Linux moves on rename, chmod and xattr changes without the
    // content changing.
    LibraryBytes contentRevisionValue() const;
    friend bool operator==(const FilesystemAssetObservation&, const FilesystemAssetObservation&) = default;
};

// Shortest round-trip decimal text of a double in positional form (never
// "1.7e+09"), ".0" appended to integral values.
std::string shortestDecimalText(double value);

// The size and modification time a stored "<size>:<mtime>[:<ctime>]" value
// was made from, whichever number form wrote it (the old values wrote round
// numbers as "1.7e+09"); nothing for any other text.
struct RevisionValueFacts {
    std::int64_t fileSize = 0;
    double modifiedAt = 0;
};
std::optional<RevisionValueFacts> parseRevisionValue(const LibraryBytes& value);

// An identifier stored as the text description "…bytes = 0x0102030405060708…"
// gives its 8 bytes; absent input, 8 raw bytes or anything else gives nothing.
std::optional<LibraryBytes> decodeLegacyFileResourceIdentifier(const std::optional<LibraryBytes>& stored);

// Seconds since 1970 as a time point and back.
SystemTime timeFromSeconds1970(double seconds);
double seconds1970(SystemTime time);

}  // namespace tovrin
