/*
 * Holds the help text as constant tables and turns it into content on request. kTopics ties a
 * topic to its summary and its array of items; helpTopicContent finds the topic, groups
 * neighbouring items into sections and sends each detail through composedDetail, which replaces
 * placeholders with labels from the caller's keyLabel. Keys are pointers to CommandShortcutPolicy
 * entries, so the text carries no key names of its own to keep in step. helpShortcutGroups is a
 * separate path: it returns lists of the shortcuts themselves and leaves the labelling to its
 * caller.
 */
#include "Tovrin/shell/help_content.h"

#include <array>
#include <span>

namespace tovrin {

namespace policy = CommandShortcutPolicy;

namespace {

// An item as written: "{1}" to "{4}" in the detail stand for the shown keys
// of `keys[0]` to `keys[3]`.
struct ItemText {
    // Neighbouring items with equal text here share one heading. The comparison is exact, so a
    // difference in case or spacing starts another section.
    std::string_view section;
    std::string_view title;
    // Handed on unchanged as a name; nothing in these functions checks that it exists, so a
    // misspelt one goes through unnoticed.
    std::string_view symbol;
    // Adjacent literals are joined with nothing between them, so each piece of a split sentence
    // needs its own trailing space. Placeholder numbers are positions in this item's own keys and
    // start again at {1} in the next item.
    std::string_view detail;
    // Slots left out are null, and a placeholder that points to a null slot is shown as written,
    // braces included. Four is also the highest digit composedDetail accepts, so a longer array
    // needs that test widened as well.
    std::array<const policy::Shortcut*, 4> keys{};
};

// Joins a topic to its text without owning it: the span points into one of the constexpr arrays
// below, which last as long as the program. A span over a temporary list would dangle.
struct TopicText {
    TovrinHelpTopic topic;
    std::string_view summary;
    std::span<const ItemText> items;  // in display order, sections in the order first named
};

// Gives two sections, "Start here" with five items and "Good to know" with two. The same
// placeholder means different keys in different items: {1} is back in "Open an item" and find in
// "Find and clear".
constexpr ItemText kGettingStarted[] = {
    {"Start here", "Open a folder", "folder",
     "Choose File > Open\u2026 and select a folder, or right-click a folder in your file manager and choose Open in "
     "Tovrin. Tovrin browses the folder in place: nothing is copied or imported, and the folder stays under Locations "
     "in the Library so you can come back to it."},
    {"Start here", "Choose a view", "square.grid.2x2",
     "Use Table, Grid, or Gallery in the toolbar. Table lists names, sizes and dates in columns you can sort, Grid "
     "shows thumbnails, and Gallery shows a large preview of the selected item above the others."},
    {"Start here", "Open an item", "arrow.right.circle",
     "Double-click a file, or select it and press Return or Space. Images, video, audio and documents open in "
     "Tovrin\u2019s own viewers; Back ({1}) returns to the folder.",
     {&policy::back}},
    {"Start here", "Find and clear", "magnifyingglass",
     "Click Search or press {1} to open a wider field for long queries, choose a scope, and type. Results follow "
     "as you type; clear the field to see the whole folder again.",
     {&policy::find}},
    {"Start here", "Open from the file manager", "macwindow.on.rectangle",
     "Files and folders you open with Tovrin from your file manager use the main window, even while Tovrin is "
     "running: a folder opens in the browser and a file opens paused in the viewer. Tovrin keeps one library "
     "window, so opening more items never piles up windows."},
    {"Good to know", "Continue work after closing Tovrin", "gearshape.2",
     "Settings > Background Intelligence lets queued transcription and indexing continue after Tovrin closes. A "
     "small background agent takes the queue over when you quit and hands it back when you open Tovrin again; you "
     "can turn it off there at any time."},
    {"Good to know", "Tovrin is local-first", "macbook",
     "Media, transcripts, search data, thumbnails, and exports stay on this computer unless you move or share them. "
     "Transcription and search run on this computer, and Tovrin needs no account."},
};

// A new item belongs beside the others of its section: a "Browse" item placed after the "View and
// play" ones would open a second "Browse" heading at the end. Placeholders follow the key list, so
// in the first item {1} is goUp, {2} previousItem and {3} nextItem; reordering the list without
// the sentence would attach the wrong keys. "Video and audio" fills all four slots.
constexpr ItemText kBrowseAndView[] = {
    {"Browse", "Move through a folder", "arrow.up.arrow.down",
     "Use the arrow keys to change selection. {1} opens the enclosing folder, and while a viewer is open {2} and "
     "{3} step to the previous and next item.",
     {&policy::goUp, &policy::previousItem, &policy::nextItem}},
    {"Browse", "Use the Library", "sidebar.left",
     "Collapse, expand, and scroll Library sections. Favorites, monitored folders, Moment Watches and Locations each "
     "keep a section, and Tovrin remembers which ones you left open. {1} shows or hides the Library.",
     {&policy::showHideLibrary}},
    {"Browse", "Open a slow or external drive", "externaldrive",
     "Slow drives show Opening\u2026 with Cancel while the last folder stays visible. Cancel keeps you where you "
     "were; a folder on a disconnected drive stays in the Library and opens again once the drive is back."},
    {"Browse", "Use the Inspector", "sidebar.right",
     "Expand only the sections you need. The Inspector shows the tags, details and transcription of the selection, "
     "and the folder\u2019s tags when nothing is selected. {1} shows or hides it.",
     {&policy::showHideInspector}},
    {"Browse", "Organize with drag and drop", "folder.badge.plus",
     "Drop files on a physical folder item or the current folder background. Tovrin moves the files together with "
     "their transcripts and tags, and asks before it would replace anything."},
    {"Browse", "Move files to Trash", "trash",
     "Select files and press {1}, or right-click any file in the selection. Tovrin lists what will move and asks "
     "first; the Trash keeps the files until you empty it.",
     {&policy::moveToTrash}},
    {"View and play", "Images and video", "viewfinder",
     "Use Fit to see the complete frame or Actual Size for 100%. Fit ({1}) and Actual Size ({2}) are in the View "
     "menu, beside Zoom In and Zoom Out.",
     {&policy::fit, &policy::actualSize}},
    {"View and play", "Select text in images and paused video", "text.viewfinder",
     "Drag across text in an image or a paused video frame to select it, then right-click to copy it. The text is "
     "recognised on this computer."},
    {"View and play", "Rotate a photo", "rotate.right",
     "Photos appear upright using the rotation your camera recorded. {1} and {2} turn a photo a quarter turn to the "
     "left or right; Tovrin remembers the turn without changing the file.",
     {&policy::rotateLeft, &policy::rotateRight}},
    {"View and play", "Web pages and PDFs", "lock.shield",
     "HTML and PDF previews show only what\u2019s on this computer. A web page loads nothing from the network, and "
     "a link opens in your web browser only when you click it."},
    {"View and play", "Read Markdown", "doc.richtext",
     "Rendered Markdown shows tables, nested lists, task checkboxes, code, quotes and front matter. Switch to the "
     "plain text from the viewer whenever you want to see the source."},
    {"View and play", "Read CSV and TSV tables", "tablecells",
     "CSV and TSV files show as aligned tables, including Excel exports and files with Windows line endings. "
     "Tovrin works out the separator and the text encoding by itself."},
    {"View and play", "Files Tovrin can\u2019t preview", "doc.questionmark",
     "Use Open With to choose another app, or Show in File Manager to see the file where it lives. Such files are "
     "still listed, and you can tag, rename and move them like any other."},
    {"View and play", "Video and audio", "play.circle",
     "Press {1} to play or pause. {2} and {3} skip back and forward, and {4} mutes.",
     {&policy::playPause, &policy::skipBack, &policy::skipForward, &policy::mute}},
    {"View and play", "Use the transcript panel", "text.quote",
     "Click a row\u2019s time to play from it; click elsewhere to select, and double-click or press Return to "
     "play. The panel follows playback and marks the row being spoken; {1} shows or hides it.",
     {&policy::showHideTranscript}},
    {"View and play", "Return to a video", "clock.arrow.circlepath",
     "Tovrin remembers each video\u2019s last useful position. Open the video again and it resumes there, even "
     "after the file was renamed."},
    {"View and play", "Use Play Mode", "arrow.up.left.and.arrow.down.right",
     "Play Mode fills the window and hides controls at rest. Press {1} to enter or leave it; move the pointer to "
     "bring the controls back.",
     {&policy::playMode}},
};

// Eight items on searching are followed by five on transcribing. Only "Add your own tags" and
// "Open a result" name keys; the other details come out of composedDetail unchanged. startMoment
// and tagMoment are used in kTags too, and because both tables point to the same shortcut objects,
// the two topics describe the same keys.
constexpr ItemText kSearchAndTranscribe[] = {
    {"Search", "Add your own tags", "tag",
     "Choose Tags\u2026 for any selected files, transcript rows or a marked Moment ({1} and {2} in a viewer). Tags "
     "can be searched at once with the Tags scope or tag: in a query.",
     {&policy::startMoment, &policy::tagMoment}},
    {"Search", "Choose a search scope", "magnifyingglass",
     "All searches names, paths, tags, transcripts and visual content in the current folder. Folder looks at names "
     "and paths, Tags at your tags, Transcripts at what was said, and Images at what pictures and video frames "
     "show."},
    {"Search", "Search syntax", "text.magnifyingglass",
     "Adjacent terms mean AND. Put OR between alternatives and NOT before a term to leave it out, and use quotes "
     "for an exact phrase."},
    {"Search", "Use a reference image", "photo.on.rectangle.angled",
     "In Visual search, drop one image onto Search, choose File > Choose Reference Image\u2026, or choose Find "
     "Visually Similar for a selected image or video from the File menu or its shortcut menu. The results are the "
     "pictures and video frames that look most alike."},
    {"Search", "Filter and sort visual results", "arrow.up.arrow.down",
     "To narrow Visual results by tag, check tags in the folder Inspector; files with any checked tag stay in the "
     "results. Visual results are ordered by similarity until you choose another sort order."},
    {"Search", "Select search results", "checkmark.circle",
     "In a list, drag from one result to another to select every result between them; hold Ctrl while dragging to "
     "add to the selection. Click a single result to select only that one again."},
    {"Search", "Open a result", "scope",
     "Transcript results open at the matching time. {1} and {2} move to the next and previous match.",
     {&policy::nextMatch, &policy::previousMatch}},
    {"Search", "Cite or export results", "square.and.arrow.up",
     "Select transcript results, then use the More menu to Copy Quote or Export Evidence as CSV or Markdown. A quote "
     "carries its file name and time code, so it can be found again."},
    {"Transcribe", "Enable a folder", "waveform",
     "Choose File > Folder Intelligence > Transcribe This Folder, or manage folders in Settings > Intelligence. "
     "Tovrin transcribes the folder\u2019s audio and video in the background and keeps new files transcribed; the "
     "Jobs panel pauses, resumes and stops the work."},
    {"Transcribe", "Keep transcripts with your media", "doc.text",
     "Tovrin saves each transcript beside its media file. It is named after the media file with .transcript.json "
     "added, so it moves, copies and backs up with the media, and the search index can always be rebuilt from it."},
    {"Transcribe", "Automate with the tovrin command", "terminal",
     "The tovrin command offers tovrin --open and tovrin --transcribe-once for scripts and automation. --open shows "
     "files or folders in the main window, and --transcribe-once transcribes audio and video files once without "
     "turning on their folder."},
    {"Transcribe", "Transcribe from the file manager", "contextualmenu.and.cursorarrow",
     "Right-click audio or video in your file manager and choose Transcribe Once in Tovrin. The files are "
     "transcribed once, without watching their folder, and the work shows in the Jobs panel."},
    {"Transcribe", "Know when transcription finishes", "bell.badge",
     "While Tovrin is in the background, a notification tells you when a transcription job finishes or needs "
     "attention. Choose Show Jobs in the notification to see the job."},
};

constexpr ItemText kTags[] = {
    {"Tag", "Tag files", "tag",
     "Select any files, including images, audio, PDFs and documents, and choose Tags > Edit Tags\u2026 from the "
     "context menu, File > Tags\u2026 ({1}), or edit tags in the Inspector. Typing a new name creates the tag.",
     {&policy::tags}},
    {"Tag", "Tag Moments", "timeline.selection",
     "In a video or audio viewer press {1} (Start Moment) to mark a start and {2} (Tag Moment\u2026) to end the "
     "Moment and tag it, or use the context menu. {3} and {4} later move a Moment\u2019s start and end to the "
     "playhead.",
     {&policy::startMoment, &policy::tagMoment, &policy::setMomentStartToPlayhead, &policy::setMomentEndToPlayhead}},
    {"Tag", "See tags", "eye",
     "Whole-file tags label a file in the browser; a quieter badge counts tagged Moments inside it. The Inspector "
     "lists every tag of the selection with its Moments."},
    {"Find and use", "Filter by tag", "line.3.horizontal.decrease.circle",
     "With nothing selected, the Inspector lists this folder\u2019s tags. Check tags to show only the files that "
     "carry any of them; uncheck them all to see the whole folder again."},
    {"Find and use", "Moments across folders", "magnifyingglass",
     "Search tag:favorite, or save a Moment Watch with that rule, to work with tagged Moments across folders and "
     "merge them. A saved Moment Watch stays in the Library and updates as you tag more."},
    {"Find and use", "Merge", "film",
     "Select Moments, videos, audio files or images and choose Merge\u2026 ({1}). The merge review opens with every "
     "source in order: drag an entry, or press {2} and {3}, to change the order; trim a Moment\u2019s range; set how "
     "long each image shows; and play the preview to check the cuts. Then choose the output\u2019s name and folder "
     "and render. Tovrin writes one file, with a transcript made from its sources\u2019 transcripts beside it, "
     "shows the progress in the Jobs panel, and leaves your sources untouched.",
     {&policy::merge, &policy::moveEntryUp, &policy::moveEntryDown}},
    {"Find and use", "Manage tags", "tag.fill",
     "File > Manage Tags\u2026 lists every tag with counts. Rename or delete tags there, and back all tags up to a "
     "file or restore them from one."},
    {"Find and use", "Reconnect originals", "externaldrive",
     "Manage Tags lists unavailable files. Connect the drive they are on, or choose a file\u2019s new location, and "
     "its tags and Moments come back."},
};

// No item here names a key, so keyLabel is not called for this topic. The sentences make
// statements about network use, storage and deletion, so a change to that behaviour calls for a
// change to this text.
constexpr ItemText kPrivacyAndData[] = {
    {"On this computer", "Local processing", "lock.shield",
     "Tovrin does not upload your media or transcripts and contains no analytics, advertising, or tracking. "
     "Transcription, search and visual similarity all run on this computer."},
    {"On this computer", "Models on this computer", "cpu",
     "Tovrin downloads nothing: speech recognition uses the speech models installed on this computer, and Related "
     "Search and Visual Search use models you install yourself. Without a model only the feature it serves is "
     "off."},
    {"On this computer", "Notifications and system actions", "bell.slash",
     "Tovrin\u2019s notifications never include file names, folder names or transcript text. They say only that a "
     "job finished or needs attention."},
    {"Files and deletion", "Saved and rebuildable data", "internaldrive",
     "Transcripts stay beside their media. The library, tags and Moment Watches live in Tovrin\u2019s data folder "
     "on this computer; the search index and thumbnails can always be rebuilt from the media and transcripts."},
    {"Files and deletion", "Recoverable removal", "trash.slash",
     "Move to Trash is recoverable. Files go to the desktop\u2019s Trash with their transcripts and can be restored "
     "from your file manager until the Trash is emptied."},
    {"Files and deletion", "Forget retained library data", "externaldrive.badge.minus",
     "Disconnecting or disabling a folder preserves its search work. Forget the folder in Settings to remove what "
     "Tovrin kept for it; the media and transcripts stay where they are."},
};

// Both items concern the Moment Watch editor, whose save shortcut is not listed in
// helpShortcutGroups. The second title is read from the shortcut's own action, so it follows a
// renamed command; in a constexpr array this works only while action is itself a constant
// expression.
constexpr ItemText kKeyboardShortcuts[] = {
    {"Moment Watch editor", "Edit a long rule", "text.alignleft",
     "Return adds a line in Transcript Rule. Tab moves between controls. Use Expand Editor for more space."},
    {"Moment Watch editor", policy::saveMomentWatch.action, "checkmark",
     "Use {1} to save a valid changed Watch while its editor is open.", {&policy::saveMomentWatch}},
};

// Rows are found by their topic value, so their order has no effect on helpTopicContent. Keep one
// row per topic: the search does not stop at a match, so a second row would replace the summary
// and add its items after those of the first.
constexpr TopicText kTopics[] = {
    {TovrinHelpTopic::gettingStarted, "Open a folder and work with your media where it already lives.",
     kGettingStarted},
    {TovrinHelpTopic::browseAndView, "Navigate folders, inspect files, and control image, video, and audio playback.",
     kBrowseAndView},
    {TovrinHelpTopic::searchAndTranscribe, "Find files by name, transcript text, or visual similarity.",
     kSearchAndTranscribe},
    {TovrinHelpTopic::tags,
     "A tag is a Moment you mark yourself: tag whole files or exact Moments, then find, filter and merge them with "
     "everything else in Tovrin. Tags stay on this computer and follow your files when Tovrin moves or renames them.",
     kTags},
    {TovrinHelpTopic::keyboardShortcuts, "Use these shortcuts to work in Tovrin without leaving the keyboard.",
     kKeyboardShortcuts},
    {TovrinHelpTopic::privacyAndData, "Understand what Tovrin stores and what happens when you remove something.",
     kPrivacyAndData},
};

// Copies the text byte by byte, replacing each placeholder that has a key. Multi-byte characters
// such as the ellipsis survive this because in UTF-8 none of their bytes equals '{'. A label is
// appended without being scanned again, so braces inside it stay as they are. A key mentioned
// twice is labelled twice.
std::string composedDetail(const ItemText& item, const HelpKeyLabel& keyLabel) {
    std::string detail;
    const std::string_view text = item.detail;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The length is tested before the characters ahead are read, so a '{' among the last two
        // characters is ordinary text. "{0}", "{5}" and "{12}" fail the test as well and are
        // copied as written.
        const bool placeholder = text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' &&
                                 text[at + 1] >= '1' && text[at + 1] <= '4';
        // '1' selects slot 0 and '4' slot 3; the range test above keeps the index inside the
        // array. An empty slot gives null, which then takes the same path as ordinary text.
        const policy::Shortcut* key = placeholder ? item.keys[static_cast<std::size_t>(text[at + 1] - '1')] : nullptr;
        if (!key) {
            detail += text[at];
            continue;
        }
        detail += keyLabel(*key);
        // Skips the digit and the closing brace. In "Back ({1}) returns" the '{' is at 6, so at
        // becomes 8, the '}', and the loop's own increment moves on to the ')' at 9. Without this
        // line "1}" would follow the label.
        at += 2;
    }
    return detail;
}

}  // namespace

// Builds the content anew on each call, because the details depend on the keyLabel passed in and a
// different labeller gives different text. A topic with no row in kTopics is not an error: the
// content is returned as it was constructed, with no sections added.
TovrinHelpTopicContent helpTopicContent(TovrinHelpTopic topic, const HelpKeyLabel& keyLabel) {
    TovrinHelpTopicContent content;
    for (const TopicText& text : kTopics) {
        if (text.topic != topic) continue;
        content.summary = text.summary;
        for (const ItemText& item : text.items) {
            // Only the last section is compared, so grouping relies on a section's items being
            // adjacent in the table. For the tags topic the first item opens "Tag" and the next
            // two join it, then the fourth opens "Find and use" and the remaining four join that.
            // The empty test has to come first, since back() on an empty vector is undefined.
            if (content.sections.empty() || content.sections.back().title != item.section)
                content.sections.push_back({std::string(item.section), {}});
            // The values go in as title, detail, symbol, whereas ItemText declares symbol before
            // detail. All three are strings, so swapping two of them would still compile and would
            // show the symbol's name where the explanation belongs.
            content.sections.back().items.push_back(
                {std::string(item.title), composedDetail(item, keyLabel), std::string(item.symbol)});
        }
    }
    return content;
}

// Returns the shortcuts as pointers to the policy's entries, grouped under headings, in the order
// they are written here. No key text is stored, so one list serves whatever labelling the caller
// applies, and the returned reference can be kept until the program's static objects are
// destroyed.
const std::vector<TovrinHelpShortcutGroup>& helpShortcutGroups() {
    using namespace policy;
    // Built on the first call and reused by later ones; the language guarantees that this
    // initialisation happens once even if threads race for it. The groups hold addresses, so each
    // name listed must be an object that outlives them. A shortcut added to the policy does not
    // appear by itself: it has to be added to a group here, while one removed from the policy
    // stops this list from compiling. The using-directive above keeps short names such as fit and
    // mute confined to this function.
    static const std::vector<TovrinHelpShortcutGroup> groups{
        {"Browser and Files",
         {&open, &find, &rename, &moveToTrash, &previousItem, &nextItem, &goUp, &refreshFolder, &toggleFavorite,
          &toggleTranscription, &tags}},
        {"Viewing and Playback",
         {&back, &previousOpenedFile, &nextOpenedFile, &nextMatch, &previousMatch, &playPause, &playPauseVideo, &mute,
          &skipBack, &skipForward, &stepBackFrame, &stepForwardFrame, &slower, &normalSpeed, &faster, &fit, &actualSize,
          &zoomIn, &zoomOut, &rotateLeft, &rotateRight, &playMode, &startMoment, &tagMoment, &setMomentStartToPlayhead,
          &setMomentEndToPlayhead, &splitMomentAtPlayhead}},
        {"Panels and Output",
         {&showHideLibrary, &showHideInspector, &showHideTranscript, &exportMoments, &merge, &moveEntryUp,
          &moveEntryDown, &help}},
    };
    return groups;
}

}  // namespace tovrin
