#include "Tovrin/mergerender/detail/vips_support.h"

#include <vips/vips.h>

#include <cstdlib>
#include <mutex>

namespace tovrin::detail {

void initialiseVips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (vips_init("tovrin") != 0) std::abort();  // only without memory or GLib
        vips_cache_set_max(0);
    });
}

void clearVipsErrors() {
    vips_error_clear();
}

}  // namespace tovrin::detail
