/*
 * Turns pictures and descriptions into unit-length vectors in one shared embedding space. Each
 * embed call queues its preparation on the executor, where towers and tokenizer are loaded on
 * demand, takes a Prepared away, then runs the forward on its own thread and normalises the
 * output. The cached tower and tokenizer pointers are touched on the executor alone, so they need
 * no lock. The resources, manifest and embedding space are set during construction and only read
 * afterwards, which is why both threads may use them.
 */
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"

#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/tinyclip_image_input.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>

namespace tovrin {

namespace {

namespace fs = std::filesystem;

// The manifest reader insists on the same 512 and 77, so a change to either constant needs one
// there too.
constexpr std::int64_t kDimension = 512;
constexpr std::int32_t kContextLength = 77;

[[noreturn]] void refuseModel(const std::string& detail) { throw TinyCLIPProviderError::invalidModel(detail); }

std::string oneVectorDetail(const std::string& fileName) {
    return fileName + " must have one expected input and one vector output";
}

TinyCLIPResourceSet defaultResources() {
    // A build without the runner has no model to find.
    if (!torchScriptRuntimeIsBuilt()) throw TinyCLIPProviderError::missingResource(kTinyCLIPImageModelFileName);
    return TinyCLIPResourceSet::locateDefault(TinyCLIPResourceSet::preferredFolder());
}

// The description without Unicode white space and line breaks at either end.
std::string_view trimmedDescription(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t begin = 0;
    std::int32_t end = static_cast<std::int32_t>(text.size());
    // Whole code points are examined, so a two-byte no-break space goes in one step. Ill-formed
    // UTF-8 gives a negative c, which ends the trimming and keeps those bytes.
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    // Text of white space alone has already brought begin up to end, so this loop is skipped and
    // the result is empty, which embedText refuses.
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(begin), std::size_t(end - begin));
}

// Converts whichever element type the tower returned and ignores the shape, so [512] and [1, 512]
// are treated alike.
std::vector<float> asFloats(const TorchScriptTensor& tensor) {
    return std::visit([](const auto& values) { return std::vector<float>(values.begin(), values.end()); }, tensor.values);
}

std::size_t elementCount(const TorchScriptTensor& tensor) {
    return std::visit([](const auto& values) { return values.size(); }, tensor.values);
}

}  // namespace

// What a call carries from the executor to its own thread. Sharing the binding keeps the tower
// alive through the forward even if releaseModels() drops the cached pointer meanwhile.
struct TinyCLIPEmbeddingProvider::Prepared {
    std::shared_ptr<const ModelBinding> binding;
    TorchScriptTensor input;
    std::string modelFileName;
};

TinyCLIPEmbeddingProvider::TinyCLIPEmbeddingProvider() : TinyCLIPEmbeddingProvider(std::nullopt) {}

// The initialisers depend on the members' declaration order: the manifest is read from
// m_resources, and the embedding space is built from the manifest. The comma expression runs the
// file checks before the manifest is read, so a missing file is reported as such first.
TinyCLIPEmbeddingProvider::TinyCLIPEmbeddingProvider(std::optional<TinyCLIPResourceSet> resources, TorchScriptRuntime& runtime)
    : m_resources(resources ? std::move(*resources) : defaultResources()),
      m_manifest((checkTinyCLIPResources(m_resources), TinyCLIPResourceManifest::read(m_resources))),
      m_embeddingSpace(EmbeddingSpaceIdentity::make(recipeIdentifier(m_manifest), kDimension)),
      m_runtime(runtime),
      m_executor(std::make_unique<SerialExecutor>("tinyclip-embedding-provider")) {}

// Defined here because the header only forward-declares SerialExecutor, and unique_ptr needs the
// complete type to delete it.
TinyCLIPEmbeddingProvider::~TinyCLIPEmbeddingProvider() = default;

// The digests tie the identifier to the exact files, and the remaining fields to how their input
// and output are treated. Editing any literal here gives the same model a different identifier,
// and so a different argument to EmbeddingSpaceIdentity::make.
std::string TinyCLIPEmbeddingProvider::recipeIdentifier(const TinyCLIPResourceManifest& manifest) {
    return std::string("tinyclip-visual|checkpoint=") + kTinyCLIPCheckpoint + "|source-sha256=" +
           manifest.sourceCheckpointSHA256 + "|image-model-sha256=" + manifest.imageModelSHA256 +
           "|image-weights-sha256=" + manifest.imageWeightsSHA256 + "|text-model-sha256=" + manifest.textModelSHA256 +
           "|text-weights-sha256=" + manifest.textWeightsSHA256 + "|tokenizer-sha256=" + manifest.tokenizerSHA256 + "|" +
           kPreprocess + "|decode-max-pixel=" + std::to_string(kOrientedImageMaxPixelSize) +
           "|dimension=" + std::to_string(kDimension) + "|normalize=float32-l2|recipe=v1";
}

NormalizedEmbedding TinyCLIPEmbeddingProvider::vectorFromOutputs(const TorchScriptOutputs& outputs,
                                                                 const std::string& outputName,
                                                                 const std::string& modelFileName,
                                                                 const EmbeddingSpaceIdentity& space) {
    // No tensor at all counts as a missing prediction, even when the model returned other values;
    // the next check covers surplus output.
    if (outputs.tensors.empty()) throw TinyCLIPProviderError::missingPrediction(outputName);
    if (outputs.tensors.size() > 1 || outputs.otherValues > 0) refuseModel(oneVectorDetail(modelFileName));
    std::vector<float> values = asFloats(outputs.tensors.front());
    if (std::int64_t(values.size()) != space.dimension)
        throw EmbeddingVectorError::dimensionMismatch(space.dimension, std::int64_t(values.size()));
    // Summing in double keeps large values usable: 1e20 squared is 1e40, beyond float but not
    // double. For 512 values of 2 the sum is 2048, the factor about 0.0221 and each result about
    // 0.0442.
    double sum = 0;
    for (const float v : values) sum += double(v) * double(v);
    // Written as a negated comparison so that a NaN sum is refused along with zero.
    if (!(sum > 0) || !std::isfinite(sum)) throw EmbeddingVectorError::zeroMagnitude();
    const auto factor = static_cast<float>(1.0 / std::sqrt(sum));
    for (float& v : values) v *= factor;
    return NormalizedEmbedding::make(std::move(values), space, 0.001);
}

// Loads the module from the very bytes that were hashed, not by reopening the file. The probe must
// have the shape and element type of real input, and a tower with the wrong output is refused
// here, before a caller can cache it.
TinyCLIPEmbeddingProvider::ModelBinding TinyCLIPEmbeddingProvider::loadBinding(const fs::path& file,
                                                                               const std::string& expectedSHA256,
                                                                               const TorchScriptTensor& probe,
                                                                               std::string inputName,
                                                                               std::string outputName) {
    const std::string program = readVerifiedTinyCLIPFile(file, expectedSHA256);
    std::shared_ptr<TorchScriptModule> model = m_runtime.load(program);
    // TorchScript declares no shapes: one forward shows what the tower returns.
    const TorchScriptOutputs outputs = model->forwardOutputs({probe});
    const std::string name = file.filename().string();
    if (outputs.tensors.size() != 1 || outputs.otherValues > 0) refuseModel(oneVectorDetail(name));
    if (std::int64_t(elementCount(outputs.tensors.front())) != kDimension)
        refuseModel(name + " output is not " + std::to_string(kDimension) + "-dimensional");
    return {std::move(model), std::move(inputName), std::move(outputName)};
}

// Must run on the executor. The pointer is assigned only after loadBinding succeeds, so a failed
// load leaves it null and the next call tries again.
std::shared_ptr<const TinyCLIPEmbeddingProvider::ModelBinding> TinyCLIPEmbeddingProvider::imageModel() {
    if (!m_imageModel) {
        constexpr std::size_t side = kTinyCLIPInputSize;
        const TorchScriptTensor probe{{1, 3, std::int64_t(side), std::int64_t(side)}, std::vector<float>(3 * side * side, 0.0f)};
        m_imageModel = std::make_shared<const ModelBinding>(
            loadBinding(m_resources.imageModelURL, m_manifest.imageModelSHA256, probe, "image", kImageOutputName));
    }
    return m_imageModel;
}

std::shared_ptr<const TinyCLIPEmbeddingProvider::ModelBinding> TinyCLIPEmbeddingProvider::textModel() {
    if (!m_textModel) {
        // Built through textInput so that the probe's 77 zero ids have the element type the
        // manifest names.
        const TorchScriptTensor probe = textInput(std::vector<std::int32_t>(kContextLength, 0));
        m_textModel = std::make_shared<const ModelBinding>(
            loadBinding(m_resources.textModelURL, m_manifest.textModelSHA256, probe, "text", kTextOutputName));
    }
    return m_textModel;
}

std::shared_ptr<const TinyCLIPTokenizer> TinyCLIPEmbeddingProvider::tokenizer() {
    if (!m_tokenizer) {
        const std::string bytes = readVerifiedTinyCLIPFile(m_resources.tokenizerURL, m_manifest.tokenizerSHA256);
        auto tokenizer = std::make_shared<const TinyCLIPTokenizer>(TinyCLIPTokenizer::Assets::decode(Json::parse(bytes)));
        // Checked before the tokenizer is cached, so one whose length differs from the text
        // tower's probe is not kept.
        if (tokenizer->contextLength() != kContextLength)
            refuseModel("text context length " + std::to_string(tokenizer->contextLength()) + "; expected " +
                   std::to_string(kContextLength));
        m_tokenizer = std::move(tokenizer);
    }
    return m_tokenizer;
}

// Makes a batch of one, so 77 ids get the shape [1, 77]. The ids are widened when the manifest
// asks for int64 and passed on as they are otherwise.
TorchScriptTensor TinyCLIPEmbeddingProvider::textInput(const std::vector<std::int32_t>& ids) const {
    const std::vector<std::int64_t> shape{1, std::int64_t(ids.size())};
    if (m_manifest.textInputType == TinyCLIPResourceManifest::TextInputType::int64)
        return {shape, std::vector<std::int64_t>(ids.begin(), ids.end())};
    return {shape, ids};
}

// The picture is converted before imageModel() is called, so one that cannot be converted fails
// without loading the tower.
TinyCLIPEmbeddingProvider::Prepared TinyCLIPEmbeddingProvider::prepareImage(const QImage& picture) {
    const std::optional<QImage> bitmap = tinyCLIPInputBitmap(picture);
    if (!bitmap) throw TinyCLIPProviderError::imageConversionFailed();
    TorchScriptTensor input = tinyCLIPInputTensor(*bitmap, m_manifest.mean, m_manifest.deviation);
    return {imageModel(), std::move(input), m_resources.imageModelURL.filename().string()};
}

NormalizedEmbedding TinyCLIPEmbeddingProvider::forward(const Prepared& prepared, std::stop_token stop) const {
    const TorchScriptOutputs outputs = prepared.binding->model->forwardOutputs({prepared.input});
    // The forward is not given the stop token, so a stop requested while it runs is noticed only
    // here, before the output is used.
    checkCancellation(stop);
    return vectorFromOutputs(outputs, prepared.binding->outputName, prepared.modelFileName, m_embeddingSpace);
}

NormalizedEmbedding TinyCLIPEmbeddingProvider::embedImage(const fs::path& file, std::stop_token stop) {
    checkCancellation(stop);
    // Capturing by reference is sound because get() blocks until the work is done, so file and
    // stop outlive it.
    const Prepared prepared = m_executor->submit([&] {
        const std::optional<QImage> picture = decodeOrientedImage(file);
        if (!picture) throw TinyCLIPProviderError::unreadableImage(file.filename().string());
        // Decoding and waiting in the queue can take time, so the token is looked at again before
        // the bitmap is made and the tower perhaps loaded.
        checkCancellation(stop);
        return prepareImage(*picture);
    }).get();
    return forward(prepared, stop);
}

NormalizedEmbedding TinyCLIPEmbeddingProvider::embedImage(const QImage& image, std::stop_token stop) {
    checkCancellation(stop);
    const Prepared prepared = m_executor->submit([&] { return prepareImage(image); }).get();
    return forward(prepared, stop);
}

NormalizedEmbedding TinyCLIPEmbeddingProvider::embedText(std::string_view text, std::stop_token stop) {
    // The description is a view into the caller's text, valid throughout because the call blocks.
    // Empty text is refused before anything is queued or loaded.
    const std::string_view description = trimmedDescription(text);
    if (description.empty()) throw TinyCLIPProviderError::emptyText();
    checkCancellation(stop);
    const Prepared prepared = m_executor->submit([&] {
        // The tokenizer first: when it fails the text tower stays unloaded.
        const auto words = tokenizer();
        auto binding = textModel();
        return Prepared{std::move(binding), textInput(words->encode(description)),
                        m_resources.textModelURL.filename().string()};
    }).get();
    return forward(prepared, stop);
}

// Queued behind any preparation already running, as the pointers belong to the executor. A call
// that already holds its Prepared finishes on the old tower; a later one loads the files afresh.
void TinyCLIPEmbeddingProvider::releaseModels() {
    m_executor->submit([this] {
        m_imageModel.reset();
        m_textModel.reset();
        m_tokenizer.reset();
    }).get();
}

// Parts already loaded return at once. If one step throws, those loaded before it stay cached.
void TinyCLIPEmbeddingProvider::loadModels() {
    m_executor->submit([this] {
        imageModel();
        tokenizer();
        textModel();
    }).get();
}

}  // namespace tovrin
