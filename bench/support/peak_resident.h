#pragma once
// The peak resident memory one piece of work adds to this process, from
// /proc/self/status: freed heap is given back and the peak reset to the
// current size first, so the figure is the work's own.
//
//   const double mib = bench::peakResidentMiBOf([&] { store.summaries(std::nullopt); });

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tovrin::bench {

// A figure of /proc/self/status ("VmRSS", "VmHWM"), in MiB.
inline double statusMiB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) != 0) continue;
        return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;  // kB
    }
    return 0;
}

// Returns freed heap to the system, so that reused pages count again, and
// resets the peak resident size to the current one; the size it starts from.
inline double resetPeak() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMiB("VmRSS");
}

// The peak resident size body reached above the size it started from, in MiB.
template <typename Body>
double peakResidentMiBOf(Body&& body) {
    const double start = resetPeak();
    body();
    return statusMiB("VmHWM") - start;
}

}  // namespace tovrin::bench
