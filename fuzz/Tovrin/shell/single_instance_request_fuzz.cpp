// A request line from a later process: any bytes decode to a request or
// throw a decoding error, a decoded request names only absolute paths free of
// NUL bytes, and encoding it gives a line that decodes to the same request.
// Input: the line as it arrives on the socket.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/shell/single_instance_channel.h"

#include <string_view>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    SingleInstanceRequest request;
    try {
        request = decodeSingleInstanceRequest(line);
    } catch (const json::DecodingError&) {
        return 0;
    }
    for (const auto& path : request.paths)
        TOVRIN_FUZZ_CHECK(path.is_absolute() && path.native().find('\0') == std::string::npos);
    const std::string encoded = encodeSingleInstanceRequest(request);
    TOVRIN_FUZZ_CHECK(!encoded.empty() && encoded.back() == '\n');
    TOVRIN_FUZZ_CHECK(encoded.find('\n') == encoded.size() - 1);
    TOVRIN_FUZZ_CHECK(decodeSingleInstanceRequest(encoded) == request);
    return 0;
}
