#pragma once
// The baseline the keyed models are timed against: a plain list model whose
// every update is a reset, and a list view attached to a model the way a
// window's would be, laid out but never on screen.
//
//   QVariant shown(const Item& item) { return item.id; }
//   bench::ResetListModel<Item, shown> model;  model.apply(items);
//   auto view = bench::attachedView(model);

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QListView>

#include <memory>
#include <vector>

namespace tovrin::bench {

template <class Item, QVariant (*Display)(const Item&)>
class ResetListModel final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_items.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return Display(m_items[static_cast<std::size_t>(index.row())]);
    }
    void apply(std::vector<Item> items) {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }

private:
    std::vector<Item> m_items;
};

inline std::unique_ptr<QListView> attachedView(QAbstractItemModel& model) {
    auto view = std::make_unique<QListView>();
    view->setUniformItemSizes(true);
    view->setModel(&model);
    view->resize(400, 600);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

}  // namespace tovrin::bench
