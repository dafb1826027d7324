#include "Tovrin/mergerender/detail/vips_support.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

// GLib names a field after Qt's signals keyword (Qt's headers may come first).
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

#include <cstdlib>
#include <mutex>

namespace tovrin::detail {
namespace {

// libvips warns through GLib's log; its lines go to our log sink instead of
// standard error.
void logToSink(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    const LogLevel ours = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? LogLevel::error
                          : (level & G_LOG_LEVEL_WARNING)                       ? LogLevel::notice
                                                                                : LogLevel::debug;
    LogSink::write(kAppLogSubsystem, "libvips", ours, message ? message : "");
}

}  // namespace

void initialiseVips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (vips_init("tovrin") != 0) std::abort();  // only without memory or GLib
        vips_cache_set_max(0);
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                          logToSink, nullptr);
    });
}

void clearVipsErrors() {
    vips_error_clear();
}

}  // namespace tovrin::detail
