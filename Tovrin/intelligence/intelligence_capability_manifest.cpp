/*
 * Declares the built-in capabilities with their resource profiles and turns such a list into a
 * table keyed by id. The built-in list passes through the same validation as one supplied by a
 * caller, so a mistake in it surfaces as an exception when the table is requested.
 */
#include "Tovrin/intelligence/intelligence_capability_manifest.h"

#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

namespace tovrin {

std::string_view IntelligenceCapabilityManifestError::prefix(Kind kind) {
    switch (kind) {
    case Kind::duplicateCapability: return "Duplicate intelligence capability declaration: ";
    case Kind::invalidDeclaration: return "Invalid intelligence capability declaration: ";
    }
    // Reached only by a value outside the enumerators, since both of them return above.
    return "Intelligence capability declaration error: ";
}

// The base class is initialised before the members, so the message is built before capabilityID is
// moved from. A repeated visual-search reads "Duplicate intelligence capability declaration:
// visual-search."
IntelligenceCapabilityManifestError::IntelligenceCapabilityManifestError(Kind kind, std::string capabilityID)
    : std::runtime_error(std::string(prefix(kind)) + capabilityID + "."), m_kind(kind),
      m_capabilityID(std::move(capabilityID)) {}

namespace IntelligenceCapabilityManifest {

std::vector<IntelligenceCapabilityDeclaration> builtInDeclarations() {
    using Media = IntelligenceMediaType;
    using Intensity = IntelligenceResourceIntensity;
    using Scope = IntelligenceStorageScope;
    using Admission = IntelligenceWarningAdmissionPolicy;
    namespace Vocabulary = TovrinFolderIntelligenceVocabulary;
    // The profile values bind by position. Neighbours often share a type, such as the two megabyte
    // estimates or the two admission policies, so reordering the fields of the profile would still
    // compile but change their meaning here.
    return {
        {kTranscription, Vocabulary::transcription, {Media::video, Media::audio},
         {Intensity::intensive, false, 512, 512, Scope::sourceVolume, 1, Admission::serial, Admission::deferred, true,
          true}},
        {kTranscriptEmbedding, Vocabulary::semanticSearch, {Media::video, Media::audio},
         {Intensity::balanced, false, 256, 64, Scope::applicationSupport, 1, Admission::boundedUnits,
          Admission::deferred, true, true}},
        {kVisualSearch, Vocabulary::visualSearch, {Media::image, Media::video},
         {Intensity::intensive, true, 384, 64, Scope::applicationSupport, 1, Admission::serial, Admission::deferred,
          false, true}},
    };
}

Table declarations() { return validated(builtInDeclarations()); }

Table validated(const std::vector<IntelligenceCapabilityDeclaration>& declarations) {
    using Error = IntelligenceCapabilityManifestError;
    Table table;
    for (const auto& declaration : declarations) {
        const auto& profile = declaration.resources;
        // Zero is a valid memory or disk estimate, but a concurrency of zero is refused.
        if (declaration.capabilityID.empty() || declaration.displayName.empty() || declaration.supportedMedia.empty() ||
            profile.estimatedPeakMemoryMegabytes < 0 || profile.estimatedTemporaryDiskMegabytes < 0 ||
            profile.maximumConcurrency <= 0)
            throw Error(Error::Kind::invalidDeclaration, declaration.capabilityID);
        if (table.contains(declaration.capabilityID))
            throw Error(Error::Kind::duplicateCapability, declaration.capabilityID);
        // The table is local until it is returned, so a throw on a later entry discards everything
        // added so far.
        table.emplace(declaration.capabilityID, declaration);
    }
    return table;
}

}  // namespace IntelligenceCapabilityManifest

}  // namespace tovrin
