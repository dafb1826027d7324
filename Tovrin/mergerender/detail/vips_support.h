#pragma once
// libvips set-up shared by the image readers of this component.

namespace tovrin::detail {

// Starts libvips once per process, with its operation cache off (every
// decode here is of another file, or of one already cached by the caller).
void initialiseVips();

// Drops the text libvips keeps of its last errors (its buffer is global).
void clearVipsErrors();

}  // namespace tovrin::detail
