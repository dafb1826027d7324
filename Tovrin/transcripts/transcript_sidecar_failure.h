#pragma once
// Why a sidecar operation failed: the file system's error as it reported it,
// a cloud placeholder that is not on this computer, a sidecar refusal, or the
// JSON coder's error. Results carry either a value or one such failure.
//
//   auto loaded = TranscriptSidecar::load(media);
//   if (!loaded) {
//       if (loaded.failure().isNoSuchFile()) return noTranscript();
//       show(loaded.failure().description());
//   }

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/transcripts/transcript_sidecar_error.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tovrin {

class TranscriptSidecarFailure {
public:
    enum class Kind { fileSystem = 1, cloudPlaceholder, sidecar, decoding, encoding };

    static TranscriptSidecarFailure fileSystem(std::error_code error) { return {Kind::fileSystem, error, std::nullopt, {}}; }
    static TranscriptSidecarFailure fileSystem(int errorNumber) { return fileSystem(std::error_code(errorNumber, std::generic_category())); }
    static TranscriptSidecarFailure cloudPlaceholder() { return {Kind::cloudPlaceholder, {}, std::nullopt, {}}; }
    static TranscriptSidecarFailure sidecar(TranscriptSidecarError error) { return {Kind::sidecar, {}, error, {}}; }
    static TranscriptSidecarFailure decoding(std::string message) { return {Kind::decoding, {}, std::nullopt, std::move(message)}; }
    static TranscriptSidecarFailure encoding(std::string message) { return {Kind::encoding, {}, std::nullopt, std::move(message)}; }

    Kind kind() const { return m_kind; }
    // Set for fileSystem.
    std::error_code fileError() const { return m_fileError; }
    // Set for sidecar.
    const std::optional<TranscriptSidecarError>& sidecarError() const { return m_sidecarError; }
    bool isNoSuchFile() const { return m_kind == Kind::fileSystem && m_fileError == std::errc::no_such_file_or_directory; }

    // The error's own text: the system's message for a file error, the
    // placeholder and sidecar texts, or the coder's message.
    std::string description() const;

    friend bool operator==(const TranscriptSidecarFailure&, const TranscriptSidecarFailure&) = default;

private:
    TranscriptSidecarFailure(Kind kind, std::error_code fileError, std::optional<TranscriptSidecarError> sidecarError, std::string message)
        : m_kind(kind), m_fileError(fileError), m_sidecarError(sidecarError), m_message(std::move(message)) {}

    Kind m_kind;
    std::error_code m_fileError;
    std::optional<TranscriptSidecarError> m_sidecarError;
    std::string m_message;
};

template <typename T>
class TranscriptSidecarResult {
public:
    TranscriptSidecarResult(T value) : m_value(std::move(value)) {}
    TranscriptSidecarResult(TranscriptSidecarFailure failure) : m_value(std::move(failure)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const& { return std::get<0>(m_value); }
    T& value() & { return std::get<0>(m_value); }
    T&& value() && { return std::get<0>(std::move(m_value)); }
    // Only when !ok().
    const TranscriptSidecarFailure& failure() const { return std::get<1>(m_value); }

private:
    std::variant<T, TranscriptSidecarFailure> m_value;
};

}  // namespace tovrin
