// JSON re-indenting from outside: stdin in, the exact bytes out.
#include "command_registry.h"

#include "Tovrin/jsonreindenter/json_text_reindenter.h"

#include <iostream>
#include <iterator>
#include <string>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

TOVRIN_DEV_COMMAND("reindent", "Re-indent the JSON text on stdin [--unit TEXT] (default two blanks)", {}, [](Arguments& a) {
    const std::string unit = a.value("unit").value_or("  ");
    // Stream-buffer iterators skip no whitespace, so the text arrives byte for byte, up to end of
    // input.
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const auto result = reindentJSONText(text, unit);
    // Nothing has been written yet, so refused input leaves stdout empty.
    if (!result) throw CommandError("the input is not a JSON text that can be re-indented");
    // Written by length, with no newline added after the text.
    std::cout.write(result->data(), static_cast<std::streamsize>(result->size()));
    std::cout.flush();
    return 0;
});

}  // namespace
