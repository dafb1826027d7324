// The Path= value of a Trash info file (and the byte form of names in the
// file mutation journal): any text decoded, and any bytes encoded, each way
// back to what it was.
// Input: the text (also read as the bytes of a name).
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/fileops/freedesktop_trash.h"

#include <string>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string encoded = trashInfoPathEncoded(text);
    TOVRIN_FUZZ_CHECK(trashInfoPathDecoded(encoded) == text);
    // The encoded form is plain: no byte a key file or a URI would read otherwise.
    for (unsigned char c : encoded) TOVRIN_FUZZ_CHECK(c > 0x20 && c < 0x7f && c != '\\' && c != '=');

    const auto decoded = trashInfoPathDecoded(text);
    if (decoded) TOVRIN_FUZZ_CHECK(trashInfoPathDecoded(trashInfoPathEncoded(*decoded)) == decoded);
    return 0;
}
