#pragma once
// The tagging a transcript panel offers for its own selection, published as
// a focused value while the panel has the keyboard; the File menu's
// "Tags…" performs it in place of opening the tag sheet.
//
//   focused.publish(panel, kTranscriptTagActionKey, TranscriptTagAction{[=] { panel->tagSelection(); }});
//
// Main thread only.

#include <functional>

namespace tovrin {

inline constexpr char kTranscriptTagActionKey[] = "transcriptTagAction";

struct TranscriptTagAction {
    std::function<void()> perform;
};

}  // namespace tovrin
