#pragma once
// Two-way bindings of controls to observed properties: the control shows the
// property, and what the user does goes through the property's setter (the
// setter rule and its follow-up included). A change of the property from
// elsewhere updates the control without echoing back.
//
//   bindChecked(sectionToggle, state.m_isInspectorInfoExpanded);
//   bindText(searchField, state.m_searchText);
//   bindChoice(scopePicker, state.m_searchScope, {SearchScope::all, SearchScope::folder, ...});
//   bindSizes(splitter, state.m_paneSizes);
//   bindExpanded(section, state.m_isInspectorOutlineExpanded);
//
// The binding lives as long as the control; a property whose owner has gone
// is left alone. Main thread only.

#include "Tovrin/observation/property.h"
#include "Tovrin/uikit/layout_pieces.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>

#include <algorithm>
#include <string>
#include <vector>

namespace tovrin {

namespace detail {

// Calls `show` now and whenever the property changes, with the control's
// signals blocked so the shown value is not written back.
template <typename P, typename Show>
void followProperty(QWidget* control, P& property, Show show) {
    const QSignalBlocker quiet(control);
    show(property.get());
    QObject::connect(&property.owner(), &ObservableObject::changed, control, [control, &property, show](PropertyId id) {
        if (id != property.id()) return;
        const QSignalBlocker blocked(control);
        show(property.get());
    });
}

template <typename P>
QPointer<ObservableObject> ownerOf(P& property) {
    return QPointer<ObservableObject>(&property.owner());
}

}  // namespace detail

template <typename Equal>
void bindChecked(QAbstractButton* button, Property<bool, Equal>& property) {
    button->setCheckable(true);
    detail::followProperty(button, property, [button](bool on) { button->setChecked(on); });
    QObject::connect(button, &QAbstractButton::toggled, button, [owner = detail::ownerOf(property), &property](bool on) {
        if (owner) property.set(on);
    });
}

template <typename Equal>
void bindText(QLineEdit* field, Property<QString, Equal>& property) {
    detail::followProperty(field, property, [field](const QString& text) {
        if (field->text() != text) field->setText(text);
    });
    QObject::connect(field, &QLineEdit::textEdited, field, [owner = detail::ownerOf(property), &property](const QString& text) {
        if (owner) property.set(text);
    });
}

template <typename Equal>
void bindText(QLineEdit* field, Property<std::string, Equal>& property) {
    detail::followProperty(field, property, [field](const std::string& text) {
        const QString shown = QString::fromStdString(text);
        if (field->text() != shown) field->setText(shown);
    });
    QObject::connect(field, &QLineEdit::textEdited, field, [owner = detail::ownerOf(property), &property](const QString& text) {
        if (owner) property.set(text.toStdString());
    });
}

// Item i of the combo box stands for choices[i]; a value outside the
// choices shows no item.
template <typename T, typename Equal>
void bindChoice(QComboBox* box, Property<T, Equal>& property, std::vector<T> choices) {
    detail::followProperty(box, property, [box, choices](const T& value) {
        const auto it = std::find(choices.begin(), choices.end(), value);
        box->setCurrentIndex(it == choices.end() ? -1 : static_cast<int>(it - choices.begin()));
    });
    QObject::connect(box, &QComboBox::activated, box,
                     [owner = detail::ownerOf(property), &property, choices](int index) {
                         if (owner && index >= 0 && index < static_cast<int>(choices.size()))
                             property.set(choices[static_cast<std::size_t>(index)]);
                     });
}

// The sizes of the splitter's panes, written when the user drags a handle.
template <typename Equal>
void bindSizes(QSplitter* splitter, Property<QList<int>, Equal>& property) {
    detail::followProperty(splitter, property, [splitter](const QList<int>& sizes) {
        if (!sizes.isEmpty()) splitter->setSizes(sizes);
    });
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter,
                     [owner = detail::ownerOf(property), &property, splitter] {
                         if (owner) property.set(splitter->sizes());
                     });
}

template <typename Equal>
void bindExpanded(CollapsibleSection* section, Property<bool, Equal>& property) {
    detail::followProperty(section, property, [section](bool expanded) { section->setExpanded(expanded); });
    QObject::connect(section, &CollapsibleSection::expandedChanged, section,
                     [owner = detail::ownerOf(property), &property](bool expanded) {
                         if (owner) property.set(expanded);
                     });
}

}  // namespace tovrin
