#pragma once
// The file a muxer writes: made new through our own descriptor (never over
// an existing file, never through a symbolic link), and read back from the
// same descriptor when the muxer reopens it for its second pass (the movie
// index moved to the front, movflags +faststart). Shared by the media writer
// and the audio chapter writer. Adapter header: FFmpeg types.
//
//   MuxedOutputFile output;
//   avformat_alloc_output_context2(&output.context, nullptr, "ipod", nullptr);
//   output.create("/out/x.m4a");                 // throws MediaWriteError
//   avformat_write_header(output.context, &options);
//   ...
//   av_write_trailer(output.context);
//   output.sync();                                // throws MediaWriteError
//
// A failed write throws MediaWriteError with the system's error (ENOSPC on
// a full disk, EACCES or EROFS for a folder that cannot be written).
//
// One thread at a time.

#include "Tovrin/files/ffmpeg_media.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tovrin {

class MuxedOutputFile {
public:
    // Reads and writes at positions of their own on the shared descriptor.
    struct Cursor {
        int fd = -1;
        std::int64_t position = 0;
    };

    // The muxer, freed with this object (a file without its trailer has no index).
    AVFormatContext* context = nullptr;

    MuxedOutputFile() = default;
    ~MuxedOutputFile();
    MuxedOutputFile(const MuxedOutputFile&) = delete;
    MuxedOutputFile& operator=(const MuxedOutputFile&) = delete;

    // Creates path (mode less the umask) and makes it context's output; call
    // once context exists. Throws MediaWriteError naming the file: it exists,
    // cannot be created, or there is no memory.
    void create(const std::filesystem::path& path, mode_t mode = 0666);
    // The written bytes on the disk. Throws MediaWriteError.
    void sync();
    int descriptor() const { return m_cursor.fd; }

    // A disk that fills up, for tests and the automation mode: from now on
    // every output written through this class may take that many bytes in
    // all, after which writing fails with ENOSPC as on a full disk; none
    // lifts the limit. Any thread.
    static void limitSpace(std::optional<std::int64_t> bytes);
    // The automation mode's variable for limitSpace (bytes, decimal).
    static constexpr const char* kUITestSpaceVariable = "TOVRIN_UI_TEST_OUTPUT_SPACE_BYTES";

private:
    std::filesystem::path m_path;
    Cursor m_cursor;
};

}  // namespace tovrin
