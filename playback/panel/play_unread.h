// The words the player panel tells a recording that could not be read in part with.
#pragma once

#include <QString>

struct PlayUnreadRecord;

// In the current language: the recording, the span passed over or the second from which
// nothing could be read, and the system's reason.
QString PlayUnreadText(const PlayUnreadRecord& record);
