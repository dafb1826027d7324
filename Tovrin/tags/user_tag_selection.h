#pragma once
// What a tag command applies to: one file, and either the whole file or one
// time range of it.
//
//   UserTagSelection whole{"/media/a.mov", UserTagExtent::wholeFile()};
//   UserTagSelection moment{"/media/a.mov", UserTagExtent::range(MomentInterval(10, 12))};

#include "Tovrin/tags/user_tag_extent.h"

#include <filesystem>

namespace tovrin {

struct UserTagSelection {
    std::filesystem::path url;
    UserTagExtent extent;
    friend bool operator==(const UserTagSelection&, const UserTagSelection&) = default;
};

}  // namespace tovrin
