#pragma once
// Who made a folder: the process's id and its start time, so that a folder of
// a process now gone can be told from one of a live process that happens to
// have the same id.
//
//   if (!isProcessAlive(pid, notedStart)) removeFolder();

#include <cstdint>
#include <optional>

namespace tovrin {

// The process's start time in clock ticks since boot (field 22 of
// /proc/<pid>/stat), absent when no such process exists.
std::optional<std::uint64_t> processStartTime(long pid);

// A process with that id runs and, when a start time is given, started then.
bool isProcessAlive(long pid, std::optional<std::uint64_t> startTime);

}  // namespace tovrin
