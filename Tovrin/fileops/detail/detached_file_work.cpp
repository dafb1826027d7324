#include "Tovrin/fileops/detail/detached_file_work.h"

namespace tovrin::detail {

QThreadPool& fileWorkPool() {
    // Destroyed at exit after waiting for the work in hand, so a batch that
    // was started always ends as the executor intends.
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(4);
        return true;
    }();
    (void)sized;
    return pool;
}

}  // namespace tovrin::detail
