#pragma once
// How a received or reopened message reaches the user, by announcement style: the one decision
// that both a message window (its ShowMessage and PlayWav) and a message that waits without one
// (the start-up window's messages of the "countBox" and "folder" styles) follow.
#include "settings/yourData.h"

namespace announcement
{

struct Decision {
    bool show = false;        // the window is shown now
    bool minimised = false;   // ... in the minimised state, with its taskbar button ("min")
    bool counted = false;     // the counter box counts it (red and blinking when urgent)
    bool fileAsRead = false;  // its file becomes a read file at once
    bool keepsWindow = false; // its window (or the message waiting for one) stays afterwards
    bool playsSound = false;  // its sound plays (only for a message that has just arrived)
};

// stored: the message is on the disk (a message that could not be stored is shown, whatever the
// style, since its window holds the only copy); arrived: it has just come over the network (a
// reopened unread file plays nothing).
Decision decide(NotifyStyle style, bool stored, bool arrived);

// A message of this style that waits without a window gets one for the shut-down when it must
// still be acknowledged: that window refuses to close (never in the "folder" style, whose
// windows always close).
bool refusesShutDown(NotifyStyle style, bool mustAcknowledge);

} // namespace announcement
