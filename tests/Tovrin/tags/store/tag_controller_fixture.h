#pragma once
// The tag controller's tests over TagStoreTest's database: "Beach" and
// "Sunny" seeded, the file choices scripted, and the clip a test tags with
// them in its SetUp before it makes the controller.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/scripted_tag_file_choices.h"

#include <memory>

namespace tovrin::test {

class TagControllerTest : public TagStoreTest {
protected:
    TaskLauncher m_launcher{4};
    std::shared_ptr<ScriptedTagFileChoices> m_choices = std::make_shared<ScriptedTagFileChoices>();
    std::unique_ptr<UserTagController> m_controller;
    UserTag m_beach = seeded("Beach");
    UserTag m_sunny = seeded("Sunny");
    UserTagSource m_clip;
};

}  // namespace tovrin::test
