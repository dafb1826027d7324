/*
 * Tests a ZIP writer that stores its entries uncompressed and returns the whole archive as bytes
 * along with an error. The first tests pin the parts, CRC-32 and the packed DOS time, and the next
 * compare whole archives with headers worked out by hand. Then come the limits on names and entry
 * counts, where a refused list must give an error and no bytes. The last test writes an archive to
 * disk and lets the system's unzip judge it.
 */
#include "Tovrin/core/core.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tovrin {
namespace {

using namespace std::chrono;

using test::utc;

// Skips whatever is not a hex digit, so the expected bytes can be spaced out by header field.
// Digits are then taken in pairs, "504B" giving "PK", and an odd digit at the end is dropped.
std::string fromHex(std::string_view hex) {
    std::string out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(char(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(StoredZIPArchive, Crc32OfKnownInputs) {
    // The zero byte is built with a count because a "\0" literal would turn into an empty string,
    // whose checksum is 0.
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"", 0u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(1, '\0'), 0xD202EF8Du},
    };
    for (const auto& [input, crc] : cases) EXPECT_EQ(StoredZIPArchive::crc32Checksum(input), crc) << input;
}

// The upper 16 bits are the date, (year - 1980) * 512 + month * 32 + day, and the lower 16 the
// time, hour * 2048 + minute * 32 + second / 2. For 2026-12-14 22:38:52 that is 46 * 512 + 384 +
// 14 = 23950 and 45056 + 1216 + 26 = 46298.
TEST(StoredZIPArchive, DosDateTimeClampsAtBothEnds) {
    struct Case {
        SystemTime time;
        std::uint16_t date;
        std::uint16_t time16;
    };
    // Only the year is clamped, to 1980 through 2107. The last second of 1979 keeps its month, day
    // and time with year 0, and 2200 becomes year 127.
    const Case cases[] = {
        {utc(1970, 1, 1, 0, 0, 0), 0x0021, 0},
        {utc(2026, 12, 14, 22, 38, 52), 23950, 46298},
        {utc(2026, 12, 14, 22, 38, 53), 23950, 46298},  // seconds are halved
        {utc(1979, 12, 31, 23, 59, 59), 12 * 32 + 31, 23 * 2048 + 59 * 32 + 29},
        {utc(1969, 7, 20, 20, 17, 40), 7 * 32 + 20, 20 * 2048 + 17 * 32 + 20},
        {utc(1980, 1, 1, 0, 0, 0), 0x0021, 0},
        {utc(2107, 12, 31, 23, 59, 58), 127 * 512 + 12 * 32 + 31, 23 * 2048 + 59 * 32 + 29},
        {utc(2200, 6, 15, 12, 0, 0), 127 * 512 + 6 * 32 + 15, 12 * 2048},
    };
    for (const auto& c : cases) {
        const std::uint32_t value = StoredZIPArchive::dosDateTime(c.time);
        EXPECT_EQ(value >> 16, c.date) << json::formatISO8601(c.time);
        EXPECT_EQ(value & 0xFFFF, c.time16) << json::formatISO8601(c.time);
    }
}

// Fields are little-endian: time 46298 is 0xB4DA, written DAB4, and date 23950 is 0x5D8E, written
// 8E5D. A local header takes 30 bytes plus name and data, so b.txt starts at 30 + 5 + 3 = 38 and
// the directory at 38 + 35 = 73. With two directory entries of 46 + 5 bytes and an end record of
// 22, the total is 73 + 102 + 22 = 197.
TEST(StoredZIPArchive, BytesMatchHandComputedHeaders) {
    const auto result = StoredZIPArchive::archive({{"a.txt", "abc"}, {"b.txt", ""}}, utc(2026, 12, 14, 22, 38, 52));
    ASSERT_FALSE(result.error);
    const std::string expected = fromHex(
        // local a.txt at 0
        "504B0304 1400 0000 0000 DAB4 8E5D C2412435 03000000 03000000 0500 0000" "612E747874" "616263"
        // local b.txt at 38: the name runs straight into the next header
        "504B0304 1400 0000 0000 DAB4 8E5D 00000000 00000000 00000000 0500 0000" "622E747874"
        // central a.txt at 73
        "504B0102 1400 1400 0000 0000 DAB4 8E5D C2412435 03000000 03000000 0500 0000 0000 0000 0000 00000000"
        " 00000000" "612E747874"
        // central b.txt
        "504B0102 1400 1400 0000 0000 DAB4 8E5D 00000000 00000000 00000000 0500 0000 0000 0000 0000 00000000"
        " 26000000" "622E747874"
        // end record: 2 entries, directory of 102 bytes at 73
        "504B0506 0000 0000 0200 0200 66000000 49000000 0000");
    EXPECT_EQ(result.bytes.size(), 197u);
    EXPECT_EQ(result.bytes, expected);
}

TEST(StoredZIPArchive, EmptyListIsTheEndRecordAlone) {
    const auto result = StoredZIPArchive::archive({}, utc(2026, 1, 1, 0, 0, 0));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.bytes, fromHex("504B0506 0000 0000 0000 0000 00000000 00000000 0000"));
}

TEST(StoredZIPArchive, NameRules) {
    // The header stores the name length in 16 bits, which makes 65,535 the longest name. The other
    // refusals are an empty name, a slash, control characters, DEL and bytes beyond ASCII.
    const std::pair<std::string, bool> cases[] = {
        {"read me.txt", true},
        {"~!#$%&'()*+,-.;=@[]^_`{}", true},
        {std::string(65535, 'n'), true},
        {"", false},
        {"dir/file", false},
        {"tab\there", false},
        {"caf\xC3\xA9", false},
        {"del\x7F", false},
        {"line\n", false},
        {std::string(65536, 'n'), false},
    };
    for (const auto& [name, accepted] : cases) {
        // Cut short so that a failure does not print a name of 65,535 characters.
        SCOPED_TRACE(name.substr(0, 30));
        // The bad name comes second: nothing at all is returned.
        const auto result = StoredZIPArchive::archive({{"ok.txt", "x"}, {name, "y"}}, SystemTime{});
        if (accepted) {
            EXPECT_FALSE(result.error);
            EXPECT_FALSE(result.bytes.empty());
        } else {
            EXPECT_EQ(result.error, ZipArchiveError::fileWriteInvalidFileName);
            EXPECT_TRUE(result.bytes.empty());
        }
    }
}

TEST(StoredZIPArchive, TooManyEntriesRunOutOfSpace) {
    // One more than the 16-bit entry count of the end record can hold.
    std::vector<ZipEntry> entries(65536, ZipEntry{"e", ""});
    const auto result = StoredZIPArchive::archive(entries, SystemTime{});
    EXPECT_EQ(result.error, ZipArchiveError::fileWriteOutOfSpace);
    EXPECT_TRUE(result.bytes.empty());
    EXPECT_NE(make_error_code(ZipArchiveError::fileWriteOutOfSpace),
              make_error_code(ZipArchiveError::fileWriteInvalidFileName));

    // Exactly at the limit the archive must succeed. The counts sit 8 bytes into the 22-byte end
    // record, after the signature and two disk numbers, which is 14 bytes from the end.
    entries.pop_back();
    const auto fits = StoredZIPArchive::archive(entries, SystemTime{});
    ASSERT_FALSE(fits.error);
    // Both entry counts of the end record hold 65,535.
    EXPECT_EQ(fits.bytes.substr(fits.bytes.size() - 14, 4), fromHex("FFFF FFFF"));
}

TEST(StoredZIPArchive, DuplicateNamesAreBothWrittenInOrder) {
    const auto result = StoredZIPArchive::archive({{"same", "1"}, {"same", "22"}}, SystemTime{});
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.bytes[result.bytes.size() - 12], 2);  // total records
    // A local name is followed directly by its data, so "same1" matches the first entry itself and
    // not its directory record.
    EXPECT_NE(result.bytes.find("same1"), std::string::npos);
    EXPECT_LT(result.bytes.find("same1"), result.bytes.find("same22"));
}

class StoredZIPArchiveExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/tovrin-zip-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(StoredZIPArchiveExtraction, UnzipExtractsEntriesWithTheGivenTime) {
    // The seconds are even on purpose: DOS time keeps them halved, so 53 would come back as 52 and
    // the comparison of modification times would fail.
    const SystemTime when = utc(2026, 12, 14, 22, 38, 52);
    const std::string big(300'000, 'z');
    const auto result = StoredZIPArchive::archive({{"a.txt", "abc"}, {"b.txt", ""}, {"big.bin", big}}, when);
    ASSERT_FALSE(result.error);
    const auto archive = m_dir / "test.zip";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // unzip opens it.
    std::ofstream(archive, std::ios::binary) << result.bytes;

    // DOS times carry no zone; unzip reads them as local time.
    const std::string command = "TZ=UTC unzip -qq -t '" + archive.string() + "' && TZ=UTC unzip -qq -o '" +
                                archive.string() + "' -d '" + (m_dir / "out").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::string text;
    std::ifstream(m_dir / "out/a.txt") >> text;
    EXPECT_EQ(text, "abc");
    // An entry without data must still produce a file.
    EXPECT_EQ(std::filesystem::file_size(m_dir / "out/b.txt"), 0u);
    std::ostringstream bigRead;
    bigRead << std::ifstream(m_dir / "out/big.bin", std::ios::binary).rdbuf();
    EXPECT_EQ(bigRead.str(), big);

    for (const char* name : {"a.txt", "b.txt", "big.bin"}) {
        struct stat st {};
        ASSERT_EQ(::stat((m_dir / "out" / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, system_clock::to_time_t(when)) << name;
    }
}

}  // namespace
}  // namespace tovrin
