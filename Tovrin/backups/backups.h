#pragma once
// Tags and Moment Watch backups: the envelope around their payloads and the
// plan that merges a restored Moment Watch backup into the existing watches.

#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/backups/moment_watch_backup.h"
