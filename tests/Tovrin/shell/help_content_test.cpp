// The help window's content as data: each topic's sections and items, the
// keys every text takes from the one shortcut table, the three shortcut
// groups; the one-time Getting Started presentation over real defaults; and
// what the launch decides about the scenes.
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/shell/getting_started_presenter.h"
#include "Tovrin/shell/help_content.h"
#include "Tovrin/shell/scene_launch_options.h"

#include "tests/support/temp_folder.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tovrin {
namespace {

namespace policy = CommandShortcutPolicy;

// Names every key by its entry, so a test sees which entry a text took.
std::string markedKeys(const policy::Shortcut& shortcut) { return "<" + std::string(shortcut.action) + ">"; }

struct SectionShape {
    const char* title;
    std::size_t items;
};

// What a help page must look like: its topic, how its summary starts, and each section's title
// with its number of items. The wording of items is mostly left open here, but adding or removing
// one, or moving it to another section, means changing the counts.
struct TopicShape {
    TovrinHelpTopic topic;
    const char* summaryBegins;
    std::vector<SectionShape> sections;
};

TEST(HelpContent, EveryTopicHasItsSectionsAndItemsInOrder) {
    const std::vector<TopicShape> shapes{
        {TovrinHelpTopic::gettingStarted, "Open a folder and work with your media where it already lives.",
         {{"Start here", 5}, {"Good to know", 2}}},
        {TovrinHelpTopic::browseAndView, "Navigate folders, inspect files, and control image, video, and audio playback.",
         {{"Browse", 6}, {"View and play", 11}}},
        {TovrinHelpTopic::searchAndTranscribe, "Find files by name, transcript text, or visual similarity.",
         {{"Search", 8}, {"Transcribe", 5}}},
        {TovrinHelpTopic::tags,
         "A tag is a Moment you mark yourself: tag whole files or exact Moments, then find, filter and merge them with "
         "everything else in Tovrin.",
         {{"Tag", 3}, {"Find and use", 5}}},
        {TovrinHelpTopic::keyboardShortcuts, "Use these shortcuts to work in Tovrin without leaving the keyboard.",
         {{"Moment Watch editor", 2}}},
        {TovrinHelpTopic::privacyAndData, "Understand what Tovrin stores and what happens when you remove something.",
         {{"On this computer", 3}, {"Files and deletion", 3}}},
    };
    // Asserted before the loop so that a topic added to TovrinHelpTopic stops the test here
    // instead of going unchecked.
    ASSERT_EQ(shapes.size(), allCases<TovrinHelpTopic>().size());
    // Shown texts speak of this computer and its desktop, and type no key.
    const std::vector<std::string> foreign{"Finder", "Mac", "macOS", "Control-click", "Siri", "Shortcuts app", "Dock",
                                           "Quick Look", "\u2318", "\u2325", "\u2303", "\u21e7", "{", "}"};
    for (const TopicShape& shape : shapes) {
        SCOPED_TRACE(rawValue(shape.topic));
        const TovrinHelpTopicContent page = helpTopicContent(shape.topic, markedKeys);
        EXPECT_TRUE(page.summary.starts_with(shape.summaryBegins)) << page.summary;
        ASSERT_EQ(page.sections.size(), shape.sections.size());
        for (std::size_t index = 0; index < shape.sections.size(); ++index) {
            const TovrinHelpSection& section = page.sections[index];
            EXPECT_EQ(section.title, shape.sections[index].title);
            EXPECT_EQ(section.items.size(), shape.sections[index].items);
            // Starts empty for every section: titles have to differ within a section, while two
            // sections may share one.
            std::set<std::string> titles;
            for (const TovrinHelpItem& item : section.items) {
                SCOPED_TRACE(item.title);
                EXPECT_TRUE(titles.insert(item.title).second) << "items are told apart by their titles";
                EXPECT_FALSE(item.symbol.empty());
                // A first sentence and more (the Moment Watch editor's texts are given whole).
                if (shape.topic != TovrinHelpTopic::keyboardShortcuts) {
                    EXPECT_NE(item.detail.find(". "), std::string::npos) << item.detail;
                }
                EXPECT_TRUE(item.detail.ends_with(".")) << item.detail;
                // The search is a plain case-sensitive substring match, so Mac also rejects macOS
                // and a word like Machine. A key sign would mean a key typed into the text instead
                // of coming from the label, and a brace could be a placeholder left unfilled.
                for (const std::string& word : foreign)
                    for (const std::string& text : {item.title, item.detail, section.title, page.summary})
                        EXPECT_EQ(text.find(word), std::string::npos) << "\"" << word << "\" in " << text;
            }
        }
        EXPECT_EQ(page, helpTopicContent(shape.topic, markedKeys)) << "a pure function of the topic";
    }
}

TEST(HelpContent, KeysInTextsComeFromTheTableThroughTheLabel) {
    // Finds an item by title in any section of a topic and returns a copy. A missing title is
    // reported by name and an empty item comes back, so the test goes on and the text comparison
    // fails as well.
    const auto item = [](TovrinHelpTopic topic, const std::string& title) {
        for (const auto& section : helpTopicContent(topic, markedKeys).sections)
            for (const auto& each : section.items)
                if (each.title == title) return each;
        ADD_FAILURE() << "no item " << title;
        return TovrinHelpItem{};
    };
    // The second Moment Watch item is the table row itself.
    const auto watch = helpTopicContent(TovrinHelpTopic::keyboardShortcuts, markedKeys).sections.at(0).items;
    ASSERT_EQ(watch.size(), 2U);
    EXPECT_EQ(watch[0].title, "Edit a long rule");
    EXPECT_EQ(watch[0].detail, "Return adds a line in Transcript Rule. Tab moves between controls. Use Expand Editor "
                               "for more space.");
    // Title and detail are tied to one table entry: the title is the entry's action, and the
    // detail holds that same action between angle marks, because markedKeys prints it where a real
    // label would print the keys.
    EXPECT_EQ(watch[1].title, policy::saveMomentWatch.action);
    EXPECT_EQ(watch[1].symbol, "checkmark");
    EXPECT_EQ(watch[1].detail, "Use <Save Moment Watch> to save a valid changed Watch while its editor is open.");

    // Each expected text shows an action name in angle marks exactly where the label was put in. A
    // key typed by hand, or taken from another entry than Find, changes the text and fails.
    EXPECT_TRUE(item(TovrinHelpTopic::gettingStarted, "Find and clear").detail.starts_with("Click Search or press <Find> to open"));
    EXPECT_NE(item(TovrinHelpTopic::tags, "Tag files").detail.find("File > Tags\u2026 (<Tags\u2026>)"), std::string::npos);
    EXPECT_TRUE(item(TovrinHelpTopic::tags, "Merge").detail.starts_with(
        "Select Moments, videos, audio files or images and choose Merge\u2026 (<Merge\u2026>)."));
    EXPECT_TRUE(item(TovrinHelpTopic::tags, "Tag Moments").detail.starts_with(
        "In a video or audio viewer press <Start Moment> (Start Moment) to mark a start and <Tag Moment\u2026> (Tag "
        "Moment\u2026) to end the Moment"));
    EXPECT_TRUE(item(TovrinHelpTopic::browseAndView, "Move files to Trash").detail.starts_with(
        "Select files and press <Move to Trash>, or right-click"));

    // The label is asked again at every call: nothing is kept from a previous one.
    int asked = 0;
    // The returned page is not used; the call is made for its effect on asked. The sections of
    // this topic mention one key, so the label runs once. The rows of the shortcut groups come
    // from helpShortcutGroups and do not pass through this label.
    helpTopicContent(TovrinHelpTopic::keyboardShortcuts, [&](const policy::Shortcut& shortcut) {
        ++asked;
        EXPECT_EQ(shortcut, policy::saveMomentWatch);
        return std::string("Ctrl+Return");
    });
    EXPECT_EQ(asked, 1);
}

TEST(HelpContent, ShortcutGroupsListRowsOfTheOneTableOnce) {
    // Held by reference because its address is compared at the end; a copy would never match.
    const auto& groups = helpShortcutGroups();
    ASSERT_EQ(groups.size(), 3U);
    const std::vector<std::pair<std::string_view, std::size_t>> expected{
        {"Browser and Files", 11}, {"Viewing and Playback", 27}, {"Panels and Output", 8}};
    // Pointers are collected, not values, so one entry used in two groups is caught, while two
    // entries with equal content would still count as two.
    std::set<const policy::Shortcut*> listed;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        EXPECT_EQ(groups[index].title, expected[index].first);
        EXPECT_EQ(groups[index].shortcuts.size(), expected[index].second);
        for (const policy::Shortcut* row : groups[index].shortcuts) {
            // A row is an entry of the table, never a copy of one.
            EXPECT_NE(std::find(policy::all.begin(), policy::all.end(), row), policy::all.end()) << row->action;
            EXPECT_TRUE(listed.insert(row).second) << row->action << " listed twice";
        }
    }
    EXPECT_EQ(groups[0].shortcuts.front(), &policy::open);
    EXPECT_EQ(groups[0].shortcuts.back(), &policy::tags);
    EXPECT_EQ(groups[1].shortcuts.front(), &policy::back);
    EXPECT_EQ(groups[1].shortcuts.back(), &policy::splitMomentAtPlayhead);
    EXPECT_EQ(groups[2].shortcuts.back(), &policy::help);
    // Everything but the Moment Watch sheet's key, which the page explains in its section.
    EXPECT_EQ(listed.size(), policy::all.size() - 1);
    // The group sizes 11, 27 and 8 make 46 rows, so the table holds 47 entries with this one. A
    // new entry has to join a group, with its count raised above, or the sum no longer fits.
    EXPECT_FALSE(listed.contains(&policy::saveMomentWatch));
    EXPECT_EQ(&helpShortcutGroups(), &groups) << "one list for the process";

    for (TovrinHelpTopic topic : allCases<TovrinHelpTopic>())
        EXPECT_EQ(topicShowsShortcutGrid(topic), topic == TovrinHelpTopic::keyboardShortcuts);
}

// ---- Getting Started

struct Presentation {
    // Declaration order carries the setup: the file path needs the folder and the settings need
    // the file path. On destruction the settings go before the folder that holds their file.
    test::TempFolder folder;
    QString file = QString::fromStdString((folder / "com.tovrin.mac.conf").string());
    QSettings defaults{file, QSettings::IniFormat};
    HelpTopicSelection topic;
    int opened = 0;
    bool flagOnDiskWhenOpened = false;

    // Makes a presenter over the members of this object, and the callback holds the object's
    // address, so a Presentation must stay in place and outlive its presenters. Several presenters
    // may be made in turn over one set of defaults, which is how a later launch is played out.
    std::unique_ptr<AutomaticGettingStartedPresenter> presenter(bool enabled = true) {
        return std::make_unique<AutomaticGettingStartedPresenter>(defaults, topic, enabled, [this] {
            // The flag is looked up inside the callback, at the moment of opening; a presenter
            // that stored it only afterwards would leave flagOnDiskWhenOpened false.
            ++opened;
            // What another process would read right now.
            QSettings disk(file, QSettings::IniFormat);
            flagOnDiskWhenOpened = disk.value(QString::fromLatin1(kGettingStartedPresentedKey)).toString() == "true";
        });
    }
};

TEST(AutomaticGettingStarted, OpensOnceOnGetStartedWritingTheFlagFirst) {
    Presentation run;
    run.topic.setSelectedTopic(TovrinHelpTopic::tags);
    auto first = run.presenter();
    EXPECT_TRUE(first->windowAppeared());
    EXPECT_EQ(run.opened, 1);
    EXPECT_TRUE(run.flagOnDiskWhenOpened);
    EXPECT_EQ(run.topic.selectedTopic(), TovrinHelpTopic::gettingStarted);
    // The library window appearing again, or a later launch over the same defaults: nothing.
    EXPECT_FALSE(first->windowAppeared());
    // This presenter is new and knows nothing of the first one's calls, so the stored flag alone
    // holds it back.
    EXPECT_FALSE(run.presenter()->windowAppeared());
    EXPECT_EQ(run.opened, 1);

    // Removing the key brings it back.
    run.defaults.remove(QString::fromLatin1(kGettingStartedPresentedKey));
    run.defaults.sync();
    EXPECT_TRUE(run.presenter()->windowAppeared());
    EXPECT_EQ(run.opened, 2);
}

TEST(AutomaticGettingStarted, StoredValuesAndTheDisabledModes) {
    // Only the stored text true keeps the window closed for an enabled presenter: false and an
    // unexpected value such as maybe count like no key. A disabled presenter does not open in
    // either of its rows.
    struct Case {
        const char* stored;  // nullptr: no key
        bool enabled;
        bool opens;
    };
    const Case cases[] = {
        {nullptr, true, true},  {"true", true, false}, {"false", true, true}, {"maybe", true, true},
        {nullptr, false, false}, {"false", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + (c.enabled ? " enabled" : " disabled"));
        Presentation run;
        if (c.stored) run.defaults.setValue(QString::fromLatin1(kGettingStartedPresentedKey), QString::fromLatin1(c.stored));
        run.topic.setSelectedTopic(TovrinHelpTopic::privacyAndData);
        EXPECT_EQ(run.presenter(c.enabled)->windowAppeared(), c.opens);
        EXPECT_EQ(run.opened, c.opens ? 1 : 0);
        EXPECT_EQ(run.topic.selectedTopic(), c.opens ? TovrinHelpTopic::gettingStarted : TovrinHelpTopic::privacyAndData);
        // A disabled presenter writes nothing at all.
        if (!c.enabled) {
            // The key is there afterwards exactly if it was there before, so neither adding it nor
            // removing it would go unnoticed.
            EXPECT_EQ(run.defaults.contains(QString::fromLatin1(kGettingStartedPresentedKey)), c.stored != nullptr);
        }
    }
}

TEST(SceneLaunchOptions, LaunchModesAndTheDemoReduceMotion) {
    // Starts from an empty environment and not the process's own, so variables set on the machine
    // that runs the tests cannot change a result.
    const auto environment = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QProcessEnvironment env;
        for (const auto& [name, value] : values) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        return env;
    };
    const QStringList plain{"tovrin"};
    EXPECT_TRUE(automaticallyPresentsGettingStarted(plain, environment({})));
    // Arguments are compared whole: one that merely begins with --ui-testing does not count as the
    // flag.
    EXPECT_TRUE(automaticallyPresentsGettingStarted({"tovrin", "--ui-testing-later"}, environment({})));
    EXPECT_FALSE(automaticallyPresentsGettingStarted({"tovrin", "--ui-testing"}, environment({})));
    EXPECT_FALSE(automaticallyPresentsGettingStarted({"tovrin", "--demo-studio"}, environment({})));
    // For TOVRIN_TEST_HOSTED being present is enough, so an empty value and even 0 turn the window
    // off.
    EXPECT_FALSE(automaticallyPresentsGettingStarted(plain, environment({{"TOVRIN_TEST_HOSTED", ""}})));
    EXPECT_FALSE(automaticallyPresentsGettingStarted(plain, environment({{"TOVRIN_TEST_HOSTED", "0"}})));

    const QStringList demo{"tovrin", "--demo-studio"};
    // Of these cases only --demo-studio with the exact text 1 gives an override; the others give
    // nullopt, which is distinct from false.
    EXPECT_EQ(sceneReduceMotionOverride(demo, environment({{"TOVRIN_DEMO_STUDIO_REDUCE_MOTION", "1"}})), true);
    EXPECT_EQ(sceneReduceMotionOverride(demo, environment({{"TOVRIN_DEMO_STUDIO_REDUCE_MOTION", "true"}})), std::nullopt);
    EXPECT_EQ(sceneReduceMotionOverride(demo, environment({})), std::nullopt);
    EXPECT_EQ(sceneReduceMotionOverride({"tovrin", "--ui-testing"}, environment({{"TOVRIN_DEMO_STUDIO_REDUCE_MOTION", "1"}})),
              std::nullopt);
}

}  // namespace
}  // namespace tovrin
