#pragma once
// Reading the audio of a media file as float frames at its own rate and
// channel count, in blocks, with an exact frame position.
//
//   auto reader = AudioFileReader::open(path);          // throws AudioFileError
//   AudioBuffer block;
//   while (reader->framePosition() < reader->lengthFrames())
//       reader->read(block, 4096);                      // throws at a damaged spot
//
// The length comes from the container before anything is decoded. A read
// that begins before the length and meets a demux or decode error, or the
// end of the data, fails rather than returning a short block. One thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tovrin {

struct AudioFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Non-interleaved float samples: channels[c][i], every channel frameCount long.
struct AudioBuffer {
    std::vector<std::vector<float>> channels;
    std::int64_t frameCount() const { return channels.empty() ? 0 : static_cast<std::int64_t>(channels[0].size()); }
};

class AudioFileReader {
public:
    // The best audio stream of the file. Throws AudioFileError when the file
    // cannot be opened, has no audio stream or no decoder for it.
    static std::unique_ptr<AudioFileReader> open(const std::filesystem::path& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    std::int64_t lengthFrames() const;
    double sampleRate() const;
    int channelCount() const;
    std::int64_t framePosition() const;

    // Exact: decodes and discards up to the frame. Throws AudioFileError.
    void seek(std::int64_t frame);
    // Replaces the buffer with min(maxFrames, length - position) frames and
    // returns their count (0 at the length). Throws AudioFileError.
    std::int64_t read(AudioBuffer& buffer, std::int64_t maxFrames);

    struct State;

private:
    explicit AudioFileReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace tovrin
