#pragma once
// The production image and text embedding provider: a user-installed TinyCLIP
// model pair (two TorchScript towers, the tokenizer file, its fixtures and
// the manifest, see tinyclip_resource_set.h), each tower run by its own
// tovrin-torchscript-runner. Construction checks the files and reads the
// manifest; the towers and the tokenizer load on first use, each file hashed
// and compared with the manifest first, and stay until releaseModels().
//
//   auto provider = std::make_shared<TinyCLIPEmbeddingProvider>();  // TinyCLIPProviderError
//   NormalizedEmbedding v = provider->embedImage(path, stop);
//
// Decoding, input preparation and loading run one at a time on the provider's
// own executor; a tower's forward runs on the caller's thread on a model the
// call holds, so releaseModels() never waits for one and another call may
// proceed meanwhile. Any thread; the calls block.

#include "Tovrin/torchscript/torchscript_runtime.h"
#include "Tovrin/visualsearch/image_embedding_providing.h"
#include "Tovrin/visualsearch/tinyclip_provider_error.h"
#include "Tovrin/visualsearch/tinyclip_resource_set.h"
#include "Tovrin/visualsearch/tinyclip_tokenizer.h"

#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class SerialExecutor;

class TinyCLIPEmbeddingProvider final : public VisualSearchEmbeddingProviding {
public:
    static constexpr const char* kPreprocess =
        "preprocess=display-oriented-srgb-black-alpha-short-side-integer-center-qt-smooth-rgb-nchw-v1";
    static constexpr const char* kImageOutputName = "image embedding";
    static constexpr const char* kTextOutputName = "text embedding";

    // One tower and the names the provider gives its input and output.
    struct ModelBinding {
        std::shared_ptr<TorchScriptModule> model;
        std::string inputName;
        std::string outputName;
    };

    // The default resources (TinyCLIPResourceSet::locateDefault with the
    // preference's folder); in a build without TorchScript support there is
    // never a model (missingResource). Throws TinyCLIPProviderError.
    TinyCLIPEmbeddingProvider();
    // The given files (none: the default ones), run by runtime. Throws
    // missingResource or invalidModel.
    explicit TinyCLIPEmbeddingProvider(std::optional<TinyCLIPResourceSet> resources,
                                       TorchScriptRuntime& runtime = torchScriptRuntime());
    ~TinyCLIPEmbeddingProvider() override;

    // The thirteen "|"-joined recipe fields, with the manifest's digests.
    static std::string recipeIdentifier(const TinyCLIPResourceManifest& manifest);

    // A tower's outputs as the provider's vector: exactly one tensor of 512
    // values (no tensor: missingPrediction; several: invalidModel; another
    // count: EmbeddingVectorError dimensionMismatch), L2-normalised through a
    // double sum of squares (zero or non-finite: zeroMagnitude).
    static NormalizedEmbedding vectorFromOutputs(const TorchScriptOutputs& outputs, const std::string& outputName,
                                                 const std::string& modelFileName, const EmbeddingSpaceIdentity& space);

    const EmbeddingSpaceIdentity& embeddingSpace() const override { return m_embeddingSpace; }
    const TinyCLIPResourceSet& resources() const { return m_resources; }
    const TinyCLIPResourceManifest& manifest() const { return m_manifest; }

    NormalizedEmbedding embedImage(const std::filesystem::path& file, std::stop_token stop = {}) override;
    NormalizedEmbedding embedImage(const QImage& image, std::stop_token stop = {}) override;
    NormalizedEmbedding embedText(std::string_view text, std::stop_token stop = {}) override;
    void releaseModels() override;

    // Loads what is not loaded yet: the image tower, the tokenizer, then the
    // text tower. Throws what the first use of each would.
    void loadModels();

private:
    struct Prepared;

    // On the executor, with what it holds.
    std::shared_ptr<const ModelBinding> imageModel();
    std::shared_ptr<const ModelBinding> textModel();
    std::shared_ptr<const TinyCLIPTokenizer> tokenizer();
    ModelBinding loadBinding(const std::filesystem::path& file, const std::string& expectedSHA256,
                             const TorchScriptTensor& probe, std::string inputName, std::string outputName);

    Prepared prepareImage(const QImage& picture);
    NormalizedEmbedding forward(const Prepared& prepared, std::stop_token stop) const;
    TorchScriptTensor textInput(const std::vector<std::int32_t>& ids) const;

    TinyCLIPResourceSet m_resources;
    TinyCLIPResourceManifest m_manifest;
    EmbeddingSpaceIdentity m_embeddingSpace;
    TorchScriptRuntime& m_runtime;
    // Touched only on m_executor.
    std::shared_ptr<const ModelBinding> m_imageModel;
    std::shared_ptr<const ModelBinding> m_textModel;
    std::shared_ptr<const TinyCLIPTokenizer> m_tokenizer;
    // Last, so it drains before anything its work uses goes away.
    std::unique_ptr<SerialExecutor> m_executor;
};

}  // namespace tovrin
