/*
 * Defines the model's constructor and destructor out of line; its property accessors are inline.
 */
#include "Tovrin/appstate/query/folder_tags_model.h"

namespace tovrin {

FolderTagsModel::FolderTagsModel(QObject* parent) : ObservableObject(parent) {}

FolderTagsModel::~FolderTagsModel() = default;

}  // namespace tovrin
