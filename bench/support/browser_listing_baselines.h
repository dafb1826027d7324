#pragma once
// The baselines the browser hosts' benchmarks time against: a bare readdir
// + lstat loop over a folder, and a plain list model whose every update is a
// reset.
//
//   benchmark::DoNotOptimize(bench::readdirLstat(folder));
//   bench::ResetModel model;  model.reset(items);

#include "Tovrin/files/file_item.h"

#include <QAbstractListModel>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace tovrin::bench {

inline std::size_t readdirLstat(const std::filesystem::path& folder) {
    std::size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    struct stat status {};
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (lstat((folder / entry->d_name).c_str(), &status) == 0) ++count;
    }
    closedir(dir);
    return count;
}

class ResetModel final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(items.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.row() >= rowCount()) return {};
        return QString::fromStdString(items[static_cast<std::size_t>(index.row())].displayName);
    }
    void reset(std::vector<FileItem> next) {
        beginResetModel();
        items = std::move(next);
        endResetModel();
    }
    std::vector<FileItem> items;
};

}  // namespace tovrin::bench
