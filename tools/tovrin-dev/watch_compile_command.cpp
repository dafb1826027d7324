// tovrin-dev command of the Moment Watch rule compiler:
//
//   watch compile TEXT   -> {"transcriptMatch": match text, or null for a tag rule}
//
// A rule that cannot be kept prints the error as query_compile_failure.h says.
#include "command_registry.h"
#include "query_compile_failure.h"

#include "Tovrin/search/moment_watch_query_compiler.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

TOVRIN_DEV_COMMAND("watch compile", "Compile a Moment Watch rule: its full-text match text, or why it cannot be kept", {},
                   [](Arguments& a) {
    const std::string& text = a.positional(1, "watch compile TEXT").front();
    try {
        const CompiledMomentWatchQuery compiled = compileMomentWatchQuery(text);
        printJson(Json{{"transcriptMatch", compiled.transcriptMatch ? Json(*compiled.transcriptMatch) : Json(nullptr)}});
        return 0;
    } catch (const MomentWatchQueryCompileError& error) {
        return queryCompileFailure(error);
    }
});

}  // namespace
