// tovrin-dev visual frame FILE --at S [--no-fallback] [--timeout-ms N] --out PNG:
// one video frame as Visual Search reads it, written as a PNG, with its time
// and size.

#include "command_registry.h"

#include "Tovrin/visualsearch/visual_thumbnail_generator.h"

#include <chrono>

namespace tovrin::dev {
namespace {

TOVRIN_DEV_COMMAND("visual frame",
                   "One validated video frame: visual frame FILE --at S [--no-fallback] [--timeout-ms N] --out PNG",
                   {"no-fallback"}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("visual frame takes one FILE");
                       // Tests that the option is present, not its value, so --at 0 is accepted.
                       // The range is not checked here.
                       const auto at = a.optionalDouble("at");
                       if (!at) throw CommandError("--at S is required");
                       const std::string out = a.required("out");
                       VisualThumbnailGenerator generator;
                       // Without the option the generator keeps its own timeout. Zero and negative
                       // values are refused before they reach it.
                       if (const auto ms = a.optionalInt("timeout-ms")) {
                           if (*ms < 1) throw CommandError("--timeout-ms must be at least 1");
                           generator.timeout = std::chrono::milliseconds(*ms);
                       }
                       // The flag is inverted: the fallback is allowed unless --no-fallback is
                       // given.
                       const VisualThumbnailFrame frame =
                           generator.frame(a.positional().front(), *at, !a.has("no-fallback"), {});
                       // The format is named, so the file is a PNG whatever its extension. The
                       // JSON is printed after this check, so its presence means the image was
                       // written.
                       if (!frame.image.save(QString::fromStdString(out), "PNG"))
                           throw CommandError("could not write " + out);
                       // The time is the one the frame reports, not the requested --at, so a
                       // caller can compare the two.
                       printJson({{"timestampSeconds", frame.timestampSeconds},
                                  {"width", frame.image.width()},
                                  {"height", frame.image.height()},
                                  {"out", out}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
