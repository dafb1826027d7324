#pragma once
// The silent timeline of a preview that has no media of its own: a 16-bit
// mono 8 kHz PCM WAVE file, "clock.wav", exactly as long as the preview, in
// a 0700 folder of its own ("Tovrin-merge-preview-<UUID>") inside the
// process's private runtime folder. Releasing the clock removes the folder.
//
//   auto clock = SilentPreviewClock::create(6);   // throws
//   clock->url();                                   // ".../Tovrin-merge-preview-<UUID>/clock.wav"
//
// The silence is the file's extension by truncation: no samples are held in
// memory however long the preview. Any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace tovrin {

class SilentPreviewClock {
public:
    // Bytes of sample data for a duration: 2 × ⌈duration × 8000⌉, in
    // doubles; nullopt when that is not above 0 or above 4,294,967,259
    // (the RIFF size would not fit 32 bits).
    static std::optional<std::uint32_t> sampleBytes(double duration);

    // Throws CompositionValidationFailure invalidRange for an unusable
    // duration before touching the file system; PrivateRuntimeFolderError
    // when the private folder cannot be used; std::system_error when the
    // folder or the file cannot be made (nothing is left behind). parent
    // defaults to the private runtime folder.
    static std::shared_ptr<SilentPreviewClock> create(double duration,
                                                      std::optional<std::filesystem::path> parent = std::nullopt);

    ~SilentPreviewClock();
    SilentPreviewClock(const SilentPreviewClock&) = delete;
    SilentPreviewClock& operator=(const SilentPreviewClock&) = delete;

    const std::filesystem::path& url() const { return m_url; }
    const std::filesystem::path& directory() const { return m_directory; }

private:
    SilentPreviewClock(std::filesystem::path directory, std::filesystem::path url)
        : m_url(std::move(url)), m_directory(std::move(directory)) {}

    const std::filesystem::path m_url;
    const std::filesystem::path m_directory;
};

}  // namespace tovrin
