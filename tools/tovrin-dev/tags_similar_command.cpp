// tovrin-dev tags similar: whether a typed text would offer an existing tag
// name, with what the decision looked at.
//
//   tags similar TYPED NAME [--lemmas F.json]
//     {"similar": bool, "distance": n,
//      "typed": {"folded": text, "length": n, "variants": [...]}, "name": {...}}
//
// Lengths and the distance count user-perceived characters of the folded texts.
#include "command_registry.h"
#include "tag_lemmas_option.h"

#include "Tovrin/tags/tag_suggestions.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

Json tagNameFoldingJson(const std::string& text, const TagNameLemmatizer* lemmatizer) {
    const std::string folded = foldedTagText(text);
    Json variants = Json::array();
    for (const std::string& variant : tagNameVariants(folded, lemmatizer)) variants.push_back(variant);
    return Json{{"folded", folded}, {"length", tagNameLength(folded)}, {"variants", variants}};
}

}  // namespace

TOVRIN_DEV_COMMAND("tags similar", "Whether TYPED is close enough to the tag NAME to offer it, and why", {},
                   [](Arguments& a) {
    const auto& texts = a.positional(2, "tags similar TYPED NAME [--lemmas F.json]");
    const auto lemmas = tagLemmasOption(a);
    printJson(Json{{"similar", isSimilarTagName(texts[0], texts[1], lemmas.get())},
                   {"distance", tagNameEditDistance(foldedTagText(texts[0]), foldedTagText(texts[1]))},
                   {"typed", tagNameFoldingJson(texts[0], lemmas.get())},
                   {"name", tagNameFoldingJson(texts[1], lemmas.get())}});
    return 0;
});
