#pragma once
// Why the TinyCLIP provider could not be built or could not embed. what() is
// the user-facing description; payload() is the file name, output name or
// detail the case carries (empty for the cases without one).
//
//   throw TinyCLIPProviderError::invalidModel("image input is not 224 x 224");

#include <stdexcept>
#include <string>

namespace tovrin {

class TinyCLIPProviderError : public std::runtime_error {
public:
    enum class Kind { missingResource = 1, unreadableImage, invalidModel, missingPrediction, imageConversionFailed, emptyText };

    static TinyCLIPProviderError missingResource(std::string fileName);
    static TinyCLIPProviderError unreadableImage(std::string fileName);
    static TinyCLIPProviderError invalidModel(std::string detail);
    static TinyCLIPProviderError missingPrediction(std::string outputName);
    static TinyCLIPProviderError imageConversionFailed();
    static TinyCLIPProviderError emptyText();

    Kind kind() const { return m_kind; }
    const std::string& payload() const { return m_payload; }
    std::string errorDescription() const { return what(); }

    // The same case with equal payloads.
    friend bool operator==(const TinyCLIPProviderError& a, const TinyCLIPProviderError& b) {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    TinyCLIPProviderError(Kind kind, std::string payload);
    Kind m_kind;
    std::string m_payload;
};

}  // namespace tovrin
