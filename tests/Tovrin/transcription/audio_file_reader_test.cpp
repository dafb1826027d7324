/*
 * Writes real WAV files with ffmpeg, reads them back through AudioFileReader and compares the
 * decoded samples with known levels. makeWav gives each channel its own constant value, and
 * readAll gathers the blocks into one vector per channel, so a swapped channel or a wrong scale
 * shows at once. The first test covers sample formats, lengths and seeking; the second shortens or
 * replaces files and expects AudioFileError. The tests need an ffmpeg command that can be run.
 */
#include "Tovrin/transcription/audio_file_reader.h"

#include "speech_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace tovrin;
using tovrin::test::SpeechTempFolder;

namespace {

// Channel c holds the constant level(c) throughout, so every sample shows
// whether conversion and channel order held.
double level(int channel) { return (channel % 2 == 0 ? 1 : -1) * 0.1 * (channel + 1); }

std::filesystem::path makeWav(const std::filesystem::path& folder, const std::string& name, int rate, int channels,
                              const std::string& codec, double seconds) {
    std::string expression;
    // Builds one aevalsrc expression per channel, separated by bars: two channels give
    // "0.100000|-0.200000". Six channels reach -0.6, still inside the range that integer PCM can
    // hold.
    for (int c = 0; c < channels; ++c) expression += (c ? "|" : "") + std::to_string(level(c));
    const auto out = folder / (name + ".wav");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " +
                                test::quoted("aevalsrc=" + expression + ":s=" + std::to_string(rate) +
                                             ":d=" + std::to_string(seconds)) +
                                " -c:a " + codec + " " + test::quoted(out.string());
    // A fatal assertion cannot be used in a function that returns a value, so a failed command is
    // noted here and the path is returned anyway.
    EXPECT_EQ(test::run(command), 0) << command;
    return out;
}

// Reads until read() returns 0 and returns the frames counted. Earlier contents of samples are
// discarded; an error from the reader passes through to the caller.
std::int64_t readAll(AudioFileReader& reader, std::int64_t blockFrames, std::vector<std::vector<float>>& samples) {
    samples.assign(static_cast<std::size_t>(reader.channelCount()), {});
    AudioBuffer block;
    std::int64_t total = 0;
    while (const std::int64_t n = reader.read(block, blockFrames)) {
        EXPECT_EQ(block.frameCount(), n);
        for (std::size_t c = 0; c < samples.size(); ++c)
            samples[c].insert(samples[c].end(), block.channels[c].begin(), block.channels[c].end());
        total += n;
    }
    return total;
}

TEST(AudioFileReaderTest, ReadsPcmWavOfEverySampleFormatAndChannelCount) {
    SpeechTempFolder folder;
    struct Case {
        const char* name;
        int rate;
        int channels;
        const char* codec;
        // Wider than one step of the format: about 0.00003 for 16 bits against 0.0001, and about
        // 0.0078 for 8 bits against 0.01.
        double tolerance;
    };
    const std::vector<Case> cases{
        {"mono-s16", 16000, 1, "pcm_s16le", 1e-4},  {"stereo-s16", 44100, 2, "pcm_s16le", 1e-4},
        {"mono-u8", 8000, 1, "pcm_u8", 1.0 / 100},  {"stereo-s24", 48000, 2, "pcm_s24le", 1e-6},
        {"six-s16", 16000, 6, "pcm_s16le", 1e-4},   {"mono-f32", 22050, 1, "pcm_f32le", 1e-6},
    };
    constexpr double kSeconds = 1.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wav = makeWav(folder.path, c.name, c.rate, c.channels, c.codec, kSeconds);
        const auto expectedFrames = static_cast<std::int64_t>(std::llround(kSeconds * c.rate));
        const auto reader = AudioFileReader::open(wav);
        EXPECT_EQ(reader->sampleRate(), c.rate);
        ASSERT_EQ(reader->channelCount(), c.channels);
        EXPECT_EQ(reader->lengthFrames(), expectedFrames);

        std::vector<std::vector<float>> samples;
        // The block size need not divide the length: 22050 Hz for 1.5 seconds is 33075 frames, so
        // the last block has 75.
        EXPECT_EQ(readAll(*reader, 1000, samples), expectedFrames);
        EXPECT_EQ(reader->framePosition(), expectedFrames);
        for (int channel = 0; channel < c.channels; ++channel) {
            const auto& values = samples[static_cast<std::size_t>(channel)];
            ASSERT_EQ(static_cast<std::int64_t>(values.size()), expectedFrames);
            std::size_t off = 0;
            // Adds 1 for each sample outside the tolerance, so a bad channel gives one failure
            // with a count, not thousands.
            for (float v : values) off += std::fabs(v - level(channel)) > c.tolerance;
            EXPECT_EQ(off, 0u) << "channel " << channel << " first sample " << values.front();
        }

        // A seek back lands on the samples a straight read gave.
        const std::int64_t middle = expectedFrames / 2 + 7;
        reader->seek(middle);
        AudioBuffer block;
        ASSERT_EQ(reader->read(block, 64), 64);
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_EQ(block.channels[static_cast<std::size_t>(channel)][0],
                      samples[static_cast<std::size_t>(channel)][static_cast<std::size_t>(middle)]);
    }
}

TEST(AudioFileReaderTest, DamagedWavIsAnErrorNeverAnAbort) {
    SpeechTempFolder folder;
    const auto wav = makeWav(folder.path, "whole", 16000, 1, "pcm_s16le", 2.0);
    const auto cut = folder.path / "cut.wav";
    std::filesystem::copy_file(wav, cut);
    // Half the bytes are gone, but the header still announces the full length.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    const auto header = folder.path / "header.wav";
    std::filesystem::copy_file(wav, header);
    // Too short to hold any samples.
    std::filesystem::resize_file(header, 44);
    const auto text = folder.path / "text.wav";
    test::touch(text);

    // The cut file opens (its header is whole) and fails at its last, partial sample.
    for (const auto& path : {cut, header, text}) {
        // Opening and reading share one block because the error may come from either, depending on
        // the damage.
        EXPECT_THROW(
            {
                const auto reader = AudioFileReader::open(path);
                std::vector<std::vector<float>> samples;
                readAll(*reader, 4096, samples);
            },
            AudioFileError)
            << path.filename();
    }
    // Pins down that the cut file's error comes from reading, not from opening.
    EXPECT_NO_THROW(AudioFileReader::open(cut));
}

}  // namespace
