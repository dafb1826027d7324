/*
 * Builds each provider error from a kind and a payload, composing the message once at
 * construction. The factories are the way in, since the constructor is private, and each pairs its
 * kind with the payload that the message expects.
 */
#include "Tovrin/visualsearch/tinyclip_provider_error.h"

namespace tovrin {
namespace {

std::string describe(TinyCLIPProviderError::Kind kind, const std::string& payload) {
    using Kind = TinyCLIPProviderError::Kind;
    switch (kind) {
    case Kind::missingResource: return "The bundled TinyCLIP resource is missing: " + payload + ".";
    case Kind::unreadableImage: return "The image could not be decoded for Visual Search: " + payload + ".";
    case Kind::invalidModel: return "The bundled TinyCLIP model is incompatible: " + payload + ".";
    case Kind::missingPrediction: return "The TinyCLIP model returned no " + payload + " output.";
    case Kind::imageConversionFailed: return "The image could not be converted for Visual Search.";
    case Kind::emptyText: return "There is no image description to search for.";
    }
    // Reached only by a value outside the enum; it keeps every path returning a message.
    return "The bundled TinyCLIP model is incompatible: " + payload + ".";
}

}  // namespace

// The base class is initialised first, so describe() reads the payload before it is moved into the
// member.
TinyCLIPProviderError::TinyCLIPProviderError(Kind kind, std::string payload)
    : std::runtime_error(describe(kind, payload)), m_kind(kind), m_payload(std::move(payload)) {}

TinyCLIPProviderError TinyCLIPProviderError::missingResource(std::string fileName) {
    return {Kind::missingResource, std::move(fileName)};
}
TinyCLIPProviderError TinyCLIPProviderError::unreadableImage(std::string fileName) {
    return {Kind::unreadableImage, std::move(fileName)};
}
TinyCLIPProviderError TinyCLIPProviderError::invalidModel(std::string detail) { return {Kind::invalidModel, std::move(detail)}; }
TinyCLIPProviderError TinyCLIPProviderError::missingPrediction(std::string outputName) {
    return {Kind::missingPrediction, std::move(outputName)};
}
// The empty payload means two errors of this kind compare equal.
TinyCLIPProviderError TinyCLIPProviderError::imageConversionFailed() { return {Kind::imageConversionFailed, {}}; }
TinyCLIPProviderError TinyCLIPProviderError::emptyText() { return {Kind::emptyText, {}}; }

}  // namespace tovrin
