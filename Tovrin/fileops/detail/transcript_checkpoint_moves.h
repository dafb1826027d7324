#pragma once
// The hidden checkpoint files an unfinished transcription keeps beside its
// media (the sidecar's journal, a replacement and its journal), as moves that
// go with the media's sidecar: without them a moved partial transcript loses
// the windows after its base, and they are left behind in the old folder.

#include "Tovrin/fileops/durable_file_mutation_executor.h"

#include <string>
#include <vector>

namespace tovrin::detail {

// Those of the three that are regular files at the source and whose name is
// free at the destination (a name taken there keeps what is there). Reads the
// disk; any thread.
std::vector<FileMutationMove> transcriptCheckpointMoves(const std::string& mediaSource, const std::string& mediaDestination);

}  // namespace tovrin::detail
