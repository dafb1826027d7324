/*
 * Construction hands the parent to ObservableObject; the properties initialise themselves in the
 * header.
 */
#include "Tovrin/appstate/query/search_query.h"

namespace tovrin {

SearchQuery::SearchQuery(QObject* parent) : ObservableObject(parent) {}

SearchQuery::~SearchQuery() = default;

}  // namespace tovrin
