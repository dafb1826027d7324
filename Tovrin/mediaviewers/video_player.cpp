// The player interface's signals (moc).
#include "Tovrin/mediaviewers/video_player.h"
