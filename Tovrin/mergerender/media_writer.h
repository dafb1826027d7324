#pragma once
// The one writer of encoded movies and sound files: H.264 (libx264, High
// profile, level chosen by the encoder, one keyframe at least every 60
// frames, 30 frames per second, BT.709 tags, MPEG range) and AAC (FFmpeg's
// encoder, 192 kb/s, 48 kHz stereo) muxed into a mov, mp4, m4v or m4a file
// with its index at the front. Adapter header: FFmpeg types.
//
//   MediaWriter::check(MediaFileType::m4a, true, true);      // throws unsupportedContainer: no picture in M4A
//   MediaWriter writer("/out/x.mp4", MediaFileType::mp4, {{{1280, 720}}, true});
//   writer.appendVideo(*frame, 0);                             // frame 0 at 0/30 s
//   writer.appendAudio(samples.data(), 4096, 0);               // sample frames 0..4095
//   writer.finish();                                           // or cancel(): no index, the caller removes the file
//
// The file is created by the constructor (never over an existing one) and
// written through our own descriptor. One thread at a time.

#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/mergerender/media_file_type.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct AVAudioFifo;

namespace tovrin {

class MediaWriter {
public:
    // The x264 preset of every render; speed against size at the given bit rate.
    static constexpr const char* kX264Preset = "veryfast";
    static constexpr std::int64_t kAudioBitRate = 192000;

    struct VideoSettings {
        int width = 0;   // even, at least 2
        int height = 0;  // even, at least 2
        std::int64_t bitRate = 1000000;
    };
    struct Settings {
        std::optional<VideoSettings> video;
        bool audio = false;
    };

    // Throws ClipExportFailure unsupportedContainer when the file type cannot
    // hold an H.264 picture track (video) or an AAC sound track (audio).
    static void check(MediaFileType type, bool video, bool audio);

    // Checks, creates the file and writes its header. Throws as check,
    // MediaWriteError (the file exists or cannot be created, an encoder is
    // missing or refuses the settings).
    MediaWriter(const std::string& path, MediaFileType type, const Settings& settings);
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // A 4:2:0 frame of the video size shown at frameNumber / 30 s. Throws
    // MediaWriteError.
    void appendVideo(const AVFrame& frame, std::int64_t frameNumber);
    // Interleaved signed 16-bit stereo sample frames starting at firstSample /
    // 48000 s; consecutive calls continue one another. Throws MediaWriteError.
    void appendAudio(const std::int16_t* samples, int frames, std::int64_t firstSample);
    // Drains the encoders and writes the index: the picture lasts its frames
    // / 30 s, the sound ends with its last sample. Throws MediaWriteError.
    void finish();
    // Abandons the file without an index; nothing more is written.
    void cancel();

private:
    struct Output;
    struct Encoder;
    void encodeAudioFrames(bool all);
    void drain(Encoder& encoder, const AVFrame* frame);
    [[noreturn]] void fail(const char* what, int code);

    std::string m_path;
    std::unique_ptr<Output> m_output;
    std::unique_ptr<Encoder> m_video;
    std::unique_ptr<Encoder> m_audio;
    std::unique_ptr<AVAudioFifo, void (*)(AVAudioFifo*)> m_fifo;
    std::int64_t m_fifoStart = 0;  // sample index of the first sample in the fifo
    bool m_done = false;
};

}  // namespace tovrin
