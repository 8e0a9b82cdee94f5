#include "settings/announcement.h"

namespace announcement
{

Decision decide(NotifyStyle style, bool stored, bool arrived)
{
    Decision d;
    if (!stored) {
        // Its window holds the only copy: shown, and kept; the "folder" style plays nothing.
        d.show = true;
        d.keepsWindow = true;
        d.playsSound = arrived && style != NotifyStyle::Folder;
        return d;
    }
    switch (style) {
    case NotifyStyle::Min:
        d.show = true;
        d.minimised = true;
        d.keepsWindow = true;
        d.playsSound = arrived;
        break;
    case NotifyStyle::CountBox:
        d.counted = true;
        d.keepsWindow = true;
        d.playsSound = arrived;
        break;
    case NotifyStyle::Folder:
        // Stored as read and counted: nothing is played, and the window has done its work.
        d.counted = true;
        d.fileAsRead = true;
        // A reopened unread file stays until the program ends; one that has just arrived goes.
        d.keepsWindow = !arrived;
        break;
    case NotifyStyle::PopUp:
        d.show = true;
        d.keepsWindow = true;
        d.playsSound = arrived;
        break;
    }
    return d;
}

bool refusesShutDown(NotifyStyle style, bool mustAcknowledge)
{
    return mustAcknowledge && style != NotifyStyle::Folder;
}

} // namespace announcement
