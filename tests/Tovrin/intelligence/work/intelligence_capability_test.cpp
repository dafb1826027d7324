/*
 * Checks which capability descriptors the factory accepts, which declarations the manifest
 * accepts, and the exact error each refusal gives. The table cases start from a valid value,
 * change one aspect and expect either acceptance or one particular error. The stub capability does
 * no work, so what is tested is registration and not execution. The manifest's built-in values are
 * pinned field by field, and the last cases cover the raw media texts, the retry policy and a
 * base-class default.
 */
#include "Tovrin/intelligence/intelligence.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using FactoryKind = IntelligenceCapabilityFactoryError::Kind;
using ManifestKind = IntelligenceCapabilityManifestError::Kind;

// Its work methods are empty, so an instance is fit for registering with a factory but proves
// nothing about a pipeline run.
class DescribedCapability : public IntelligenceCapability {
public:
    explicit DescribedCapability(IntelligenceCapabilityDescriptor descriptor) : m_descriptor(std::move(descriptor)) {}
    const IntelligenceCapabilityDescriptor& descriptor() const override {
        ++descriptorReads;
        return m_descriptor;
    }
    void prepare(const IntelligenceCapabilityRequest&) override {}
    IntelligenceCapabilityArtifact produceArtifact(const IntelligenceCapabilityRequest&) override { return {}; }
    std::optional<IntelligenceBytes> publish(const IntelligenceCapabilityArtifact&,
                                             const IntelligenceCapabilityRequest&) override {
        return std::nullopt;
    }
    void discard(const IntelligenceCapabilityArtifact&, const IntelligenceCapabilityRequest&) noexcept override {}

    // Mutable because descriptor() is const. It lets a case see how often the factory asks for the
    // descriptor.
    mutable int descriptorReads = 0;

private:
    IntelligenceCapabilityDescriptor m_descriptor;
};

// The valid starting point for the cases. The memory and disk estimates are left at the struct's
// defaults, so the "unchanged" case also shows that those defaults pass the factory's checks.
IntelligenceCapabilityDescriptor validDescriptor(std::string id = "transcription") {
    IntelligenceCapabilityDescriptor d;
    d.capabilityID = std::move(id);
    d.displayName = "Transcription";
    d.recipeIdentifier = "engine-v1";
    d.supportedMedia = {IntelligenceMediaType::audio};
    d.resources.maximumConcurrency = 1;
    d.retryPolicy = IntelligenceRetryPolicy::bounded(3);
    return d;
}

std::shared_ptr<IntelligenceCapability> capabilityWith(IntelligenceCapabilityDescriptor d) {
    return std::make_shared<DescribedCapability>(std::move(d));
}

TEST(IntelligenceCapabilityFactory, DescriptorRules) {
    struct Case {
        const char* name;
        std::function<void(IntelligenceCapabilityDescriptor&)> change;
        bool valid;
    };
    // Limits are probed from both sides: bounded() is accepted with 1 and 10 and refused with 0
    // and 11. Concurrency must be above 0, whereas the two estimates may be 0 but not negative.
    // never() passes without being held to the attempt range.
    const std::vector<Case> cases = {
        {"unchanged", [](auto&) {}, true},
        {"bounded 1", [](auto& d) { d.retryPolicy = IntelligenceRetryPolicy::bounded(1); }, true},
        {"bounded 10", [](auto& d) { d.retryPolicy = IntelligenceRetryPolicy::bounded(10); }, true},
        {"bounded 0", [](auto& d) { d.retryPolicy = IntelligenceRetryPolicy::bounded(0); }, false},
        {"bounded 11", [](auto& d) { d.retryPolicy = IntelligenceRetryPolicy::bounded(11); }, false},
        {"bounded -1", [](auto& d) { d.retryPolicy = IntelligenceRetryPolicy::bounded(-1); }, false},
        {"never", [](auto& d) { d.retryPolicy = IntelligenceRetryPolicy::never(); }, true},
        {"concurrency 0", [](auto& d) { d.resources.maximumConcurrency = 0; }, false},
        {"estimates 0", [](auto& d) { d.resources.estimatedPeakMemoryMegabytes = d.resources.estimatedTemporaryDiskMegabytes = 0; }, true},
        {"peak memory -1", [](auto& d) { d.resources.estimatedPeakMemoryMegabytes = -1; }, false},
        {"temporary disk -1", [](auto& d) { d.resources.estimatedTemporaryDiskMegabytes = -1; }, false},
        {"no media", [](auto& d) { d.supportedMedia.clear(); }, false},
        {"empty display name", [](auto& d) { d.displayName.clear(); }, false},
        {"empty recipe", [](auto& d) { d.recipeIdentifier.clear(); }, false},
    };
    for (const auto& c : cases) {
        // A fresh descriptor for each case keeps one change from leaking into the next.
        auto d = validDescriptor();
        c.change(d);
        if (c.valid) {
            IntelligenceCapabilityFactory factory({capabilityWith(d)});
            EXPECT_EQ(factory.capabilities().size(), 1u) << c.name;
        } else {
            try {
                // The constructor itself does the checking, so reaching the next line means that
                // the bad descriptor was accepted. No failing case touches the id, which is why
                // one expected error with "transcription" serves them all.
                IntelligenceCapabilityFactory factory({capabilityWith(d)});
                ADD_FAILURE() << c.name << " accepted";
            } catch (const IntelligenceCapabilityFactoryError& error) {
                EXPECT_EQ(error, IntelligenceCapabilityFactoryError(FactoryKind::invalidDescriptor, "transcription"))
                    << c.name;
                EXPECT_STREQ(error.what(), "Invalid intelligence capability descriptor: transcription.") << c.name;
            }
        }
    }
}

TEST(IntelligenceCapabilityFactory, DuplicatesAndOrderOfChecks) {
    try {
        // The two entries are separate objects with equal ids, so the clash has to be found by id
        // and not by pointer.
        IntelligenceCapabilityFactory factory({capabilityWith(validDescriptor()), capabilityWith(validDescriptor())});
        ADD_FAILURE() << "duplicate accepted";
    } catch (const IntelligenceCapabilityFactoryError& error) {
        EXPECT_EQ(error.kind(), FactoryKind::duplicateCapability);
        EXPECT_STREQ(error.what(), "Duplicate intelligence capability: transcription.");
    }
    // A repeated id whose second entry is also invalid is reported as invalid.
    auto broken = validDescriptor();
    broken.supportedMedia.clear();
    try {
        // Were ids compared first, this pair would give duplicateCapability like the one above.
        // The expected kind therefore fixes the order: a descriptor's own rules come before the
        // search for a repeat.
        IntelligenceCapabilityFactory factory({capabilityWith(validDescriptor()), capabilityWith(broken)});
        ADD_FAILURE() << "accepted";
    } catch (const IntelligenceCapabilityFactoryError& error) {
        EXPECT_EQ(error.kind(), FactoryKind::invalidDescriptor);
    }
    // An empty id gives the prefix followed directly by the full stop.
    try {
        IntelligenceCapabilityFactory factory({capabilityWith(validDescriptor(""))});
        ADD_FAILURE() << "accepted";
    } catch (const IntelligenceCapabilityFactoryError& error) {
        EXPECT_STREQ(error.what(), "Invalid intelligence capability descriptor: .");
    }
    // A factory without capabilities is valid, not an error.
    EXPECT_TRUE(IntelligenceCapabilityFactory({}).capabilities().empty());

    // Held by the concrete type so that descriptorReads stays reachable after the factory has
    // taken the base pointers.
    auto first = std::make_shared<DescribedCapability>(validDescriptor("transcription"));
    auto second = std::make_shared<DescribedCapability>(validDescriptor("visual-search"));
    IntelligenceCapabilityFactory factory({first, second});
    // A single read means that validation and registration work from the same value, even for a
    // capability whose descriptor() could answer differently the next time.
    EXPECT_EQ(first->descriptorReads, 1);
    EXPECT_EQ(factory.capability("visual-search"), second);
    // Ids are matched case-sensitively, and an id that is not registered gives null here instead
    // of an unknownCapability error.
    EXPECT_EQ(factory.capability("Visual-Search"), nullptr);
}

TEST(IntelligenceCapabilityFactoryError, Descriptions) {
    // The texts are compared whole, including the colon, the id and the closing full stop, so a
    // change of wording has to be made here as well.
    const std::vector<std::pair<FactoryKind, std::string>> cases = {
        {FactoryKind::duplicateCapability, "Duplicate intelligence capability: visual-search."},
        {FactoryKind::invalidDescriptor, "Invalid intelligence capability descriptor: visual-search."},
        {FactoryKind::unknownCapability, "Unknown intelligence capability: visual-search."},
        {FactoryKind::unsupportedMedia,
         "The intelligence capability does not support this media type: visual-search."},
        {FactoryKind::retryLimitReached, "The intelligence capability reached its retry limit: visual-search."},
        {FactoryKind::incompatibleWork,
         "The claimed intelligence work does not match the registered capability: visual-search."},
    };
    // what() gives a char pointer, but the right-hand side is a std::string, so the contents are
    // compared. Two char pointers in EXPECT_EQ would be compared by address.
    for (const auto& [kind, text] : cases) EXPECT_EQ(IntelligenceCapabilityFactoryError(kind, "visual-search").what(), text);
    // Equality covers the id as well as the kind. Other cases rely on this when they check a whole
    // error with one EXPECT_EQ.
    EXPECT_NE(IntelligenceCapabilityFactoryError(FactoryKind::unknownCapability, "a"),
              IntelligenceCapabilityFactoryError(FactoryKind::unknownCapability, "b"));
    EXPECT_EQ(IntelligenceCapabilityManifestError(ManifestKind::duplicateCapability, "x").what(),
              std::string("Duplicate intelligence capability declaration: x."));
    EXPECT_EQ(IntelligenceCapabilityManifestError(ManifestKind::invalidDeclaration, "x").what(),
              std::string("Invalid intelligence capability declaration: x."));
}

TEST(IntelligenceCapabilityManifest, BuiltInDeclarations) {
    using Media = IntelligenceMediaType;
    using Admission = IntelligenceWarningAdmissionPolicy;
    // declarations() is a lookup by id, while builtInDeclarations() further down is a list with an
    // order of its own. Both have to hold the same three ids.
    const auto table = IntelligenceCapabilityManifest::declarations();
    ASSERT_EQ(table.size(), 3u);
    const auto& transcription = table.at("transcription");
    EXPECT_EQ(transcription.displayName, "Transcription");
    // Compared as sets, so the order in which the manifest names its media types plays no part.
    EXPECT_EQ(transcription.supportedMedia, (std::set<Media>{Media::video, Media::audio}));
    // Comparing the whole profile makes a change to any compared field fail. The values are given
    // by position, so adding or moving a struct member shifts their meaning, and equal neighbours
    // such as the two 512s would hide a swap.
    EXPECT_EQ(transcription.resources,
              (IntelligenceResourceProfile{IntelligenceResourceIntensity::intensive, false, 512, 512,
                                           IntelligenceStorageScope::sourceVolume, 1, Admission::serial,
                                           Admission::deferred, true, true}));
    const auto& embedding = table.at("transcript-embedding");
    EXPECT_EQ(embedding.displayName, "Semantic Search");
    EXPECT_EQ(embedding.resources,
              (IntelligenceResourceProfile{IntelligenceResourceIntensity::balanced, false, 256, 64,
                                           IntelligenceStorageScope::applicationSupport, 1, Admission::boundedUnits,
                                           Admission::deferred, true, true}));
    const auto& visual = table.at("visual-search");
    EXPECT_EQ(visual.displayName, "Visual Search");
    EXPECT_EQ(visual.supportedMedia, (std::set<Media>{Media::image, Media::video}));
    EXPECT_EQ(visual.resources,
              (IntelligenceResourceProfile{IntelligenceResourceIntensity::intensive, true, 384, 64,
                                           IntelligenceStorageScope::applicationSupport, 1, Admission::serial,
                                           Admission::deferred, false, true}));
    // The order is tested apart from the table, which is read only by id. Sorting by id would
    // break it: "transcript-embedding" sorts before "transcription", because '-' comes before 'i'.
    const auto order = IntelligenceCapabilityManifest::builtInDeclarations();
    // An assertion that stops the case, because indexing a shorter vector below would be undefined
    // behaviour.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].capabilityID, "transcription");
    EXPECT_EQ(order[1].capabilityID, "transcript-embedding");
    EXPECT_EQ(order[2].capabilityID, "visual-search");
}

TEST(IntelligenceCapabilityManifest, ValidationRules) {
    struct Case {
        const char* name;
        std::function<void(std::vector<IntelligenceCapabilityDeclaration>&)> change;
        // Empty when the changed list must be accepted.
        std::optional<IntelligenceCapabilityManifestError> error;
    };
    using E = IntelligenceCapabilityManifestError;
    // The indexes rely on the built-in order: 0 is transcription, 1 is transcript-embedding and 2
    // is visual-search. In "invalid repeat" the appended copy of entry 0 loses its media, so it is
    // both a repeat and invalid; the expected error shows that validity is checked first here too.
    // An empty list is accepted.
    const std::vector<Case> cases = {
        {"built in", [](auto&) {}, std::nullopt},
        {"empty list", [](auto& l) { l.clear(); }, std::nullopt},
        {"concurrency 0", [](auto& l) { l[1].resources.maximumConcurrency = 0; },
         E(ManifestKind::invalidDeclaration, "transcript-embedding")},
        {"estimates 0", [](auto& l) { l[0].resources.estimatedTemporaryDiskMegabytes = 0; }, std::nullopt},
        {"memory -1", [](auto& l) { l[0].resources.estimatedPeakMemoryMegabytes = -1; },
         E(ManifestKind::invalidDeclaration, "transcription")},
        {"no media", [](auto& l) { l[2].supportedMedia.clear(); }, E(ManifestKind::invalidDeclaration, "visual-search")},
        {"no name", [](auto& l) { l[2].displayName.clear(); }, E(ManifestKind::invalidDeclaration, "visual-search")},
        {"empty id", [](auto& l) { l[0].capabilityID.clear(); }, E(ManifestKind::invalidDeclaration, "")},
        {"repeat", [](auto& l) { l.push_back(l[0]); }, E(ManifestKind::duplicateCapability, "transcription")},
        {"invalid repeat", [](auto& l) { l.push_back(l[0]); l.back().supportedMedia.clear(); },
         E(ManifestKind::invalidDeclaration, "transcription")},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so the changes do not add up.
        auto list = IntelligenceCapabilityManifest::builtInDeclarations();
        c.change(list);
        try {
            auto table = IntelligenceCapabilityManifest::validated(list);
            EXPECT_FALSE(c.error) << c.name << " accepted";
            // Equal sizes show that no accepted entry was dropped or merged on the way from list
            // to table. For the empty list both are 0.
            EXPECT_EQ(table.size(), list.size()) << c.name;
        } catch (const E& error) {
            // Stops the case when an error was not expected, because the next line would otherwise
            // dereference an empty optional.
            ASSERT_TRUE(c.error) << c.name << ": " << error.what();
            EXPECT_EQ(error, *c.error) << c.name;
        }
    }
}

TEST(IntelligenceMediaType, RawTexts) {
    EXPECT_EQ(intelligenceMediaTypeFromRaw("image"), IntelligenceMediaType::image);
    EXPECT_EQ(intelligenceMediaTypeFromRaw("document"), IntelligenceMediaType::document);
    // Matching is exact. Another letter case, a plural, a leading space or an empty text gives
    // nullopt and not some default type.
    for (const char* text : {"Image", "", "images", " audio"}) EXPECT_EQ(intelligenceMediaTypeFromRaw(text), std::nullopt) << text;
    const auto all = allIntelligenceMediaTypes();
    ASSERT_EQ(all.size(), 4u);
    // Each listed type has to survive the way to text and back, so a type that only one of the two
    // functions knows fails here.
    for (auto media : all) EXPECT_EQ(intelligenceMediaTypeFromRaw(rawValue(media)), media);
    EXPECT_EQ(all.front(), IntelligenceMediaType::image);
    EXPECT_EQ(all.back(), IntelligenceMediaType::document);
}

TEST(IntelligenceRetryPolicy, AllowsAnotherAttempt) {
    // The argument is the number of attempts already made. bounded(3) allows a third attempt after
    // 2 and refuses a fourth after 3; never() still allows the first attempt, at 0, and refuses
    // only the repeat.
    EXPECT_TRUE(IntelligenceRetryPolicy::bounded(3).allowsAnotherAttempt(2));
    EXPECT_FALSE(IntelligenceRetryPolicy::bounded(3).allowsAnotherAttempt(3));
    EXPECT_TRUE(IntelligenceRetryPolicy::never().allowsAnotherAttempt(0));
    EXPECT_FALSE(IntelligenceRetryPolicy::never().allowsAnotherAttempt(1));
    EXPECT_NE(IntelligenceRetryPolicy::bounded(3), IntelligenceRetryPolicy::bounded(4));
    // bounded(0) is not another spelling of never(): the factory refuses the first and accepts the
    // second.
    EXPECT_NE(IntelligenceRetryPolicy::bounded(0), IntelligenceRetryPolicy::never());
}

TEST(IntelligenceCapability, DefaultPublishedReferenceIsNone) {
    // DescribedCapability does not override publishedArtifactReference(), so this reaches the base
    // class. A capability that leaves it out reports no earlier artifact.
    DescribedCapability capability(validDescriptor());
    EXPECT_EQ(capability.publishedArtifactReference({}), std::nullopt);
}

}  // namespace
}  // namespace tovrin
