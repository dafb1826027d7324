#pragma once
// Where a composition's output goes, as decided for one arrangement of it:
// the output rule, the folder to fall back on, and the three composition
// values the decision was made from. A kept record is reused only while it
// fits the composition.
//
//   if (composition.destination && composition.destination->fits(composition)) reuse(*composition.destination);
//
// A plain value, compared field by field; never persisted.

#include "Tovrin/outputs/output_rule.h"

#include <string>
#include <vector>

namespace tovrin {

struct MediaComposition;

// One output file per occurrence, or one merged file.
enum class CompositionOutput {
    separate = 1,
    composed,
};

struct CompositionDestination {
    OutputRule rule;
    // The folder that holds the composition's first source file.
    std::string fallbackDirectory;
    bool isMultipleSources = false;
    // The composition's ordered source URLs when this was computed: one per
    // occurrence, standardised, repeats kept.
    std::vector<std::string> sourceURLs;
    CompositionOutput output = CompositionOutput::composed;
    bool forceAsk = false;

    // Same ordered source URLs, same output and same forceAsk as the composition now.
    bool fits(const MediaComposition& composition) const;

    friend bool operator==(const CompositionDestination&, const CompositionDestination&) = default;
};

}  // namespace tovrin
