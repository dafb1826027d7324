// The address a link file holds, in each of its forms: the first byte picks
// the extension (our ".url" line reader, GLib's key file for ".desktop",
// libplist for ".webloc" and any other extension, in capitals for odd
// values); the rest are the file's bytes. More than 65,536 bytes give no
// address; an address is never blank and never over 2,048 characters.
// Input: one selector byte, then the file.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/fileops/file_launch_risk.h"

#include <QString>

#include <string>
#include <string_view>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view kExtensions[] = {"url", "desktop", "webloc", "inetloc", "URL", "Desktop"};
    const std::string_view extension = kExtensions[data[0] % std::size(kExtensions)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto address = fileLinkAddress(bytes, extension);
    if (bytes.size() > 65'536) TOVRIN_FUZZ_CHECK(!address);
    if (address) {
        const QString text = QString::fromUtf8(address->data(), qsizetype(address->size()));
        TOVRIN_FUZZ_CHECK(!text.trimmed().isEmpty());
        TOVRIN_FUZZ_CHECK(text.size() <= 2'048);
        TOVRIN_FUZZ_CHECK(text.trimmed() == text);
    }

    // Past the limit by padding: the same bytes must give nothing.
    if (bytes.size() <= 64 && !bytes.empty()) {
        std::string padded(bytes);
        padded.append(65'537 - padded.size(), '\n');
        TOVRIN_FUZZ_CHECK(!fileLinkAddress(padded, extension));
    }
    return 0;
}
