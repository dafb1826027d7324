#pragma once
// The JSON form of what the menus read, for tools and tests: an object with
// "state" (MenuState's fields by name, enumerations by their raw values,
// paths as strings, "enclosingFolderChain" as [{"url", "displayName"}]) and
// "focus" (MenuFocus: "documentFind": {"canOpen", "canStep"},
// "mergeReviewEditActions", "transcriptTagAction", "selectAll" (its enabled
// flag), "textField": {"canUndo", "canRedo", "hasSelectedText",
// "isReadOnly", "lastEditStamp"}); both optional, absent fields keep their
// defaults. An unknown field or a value of the wrong type is an error that
// names it. And an operation as JSON.
//
//   std::string error;
//   if (auto fixture = MenuFixture::fromJson(bytes, &error)) MenuModel::menus(fixture->state, fixture->focus);
//
// Pure; any thread.

#include "Tovrin/menucommands/menu_model.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>
#include <string>

namespace tovrin {

struct MenuFixture {
    MenuState state;
    MenuFocus focus;

    static std::optional<MenuFixture> fromJson(const QByteArray& json, std::string* error);
};

// {"operation": rawValue, and "url", "source", "cullingSource", "frames", "rate" where they apply}.
QJsonObject menuOperationJson(const MenuOperation& operation);

}  // namespace tovrin
