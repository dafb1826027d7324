#pragma once
// The tagged ranges of the open file are tag values (the tag controller
// builds them); the state and the views include them from here.

#include "Tovrin/tags/viewer_tag_range.h"
