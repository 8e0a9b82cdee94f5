#pragma once
// The time and size limits of the listener's gathering of requests: the program context carries
// them (a test narrows them), the listener keeps to them.
#include <QtGlobal>

struct GathererLimits {
    int idleMs = 10000;                     // no new bytes for this long: dropped
    int totalMs = 30000;                    // this long after the connection came: dropped
    qint64 maxBytes = 1024 * 1024;          // a longer request is dropped whole
    qint64 maxHeldBytes = 32 * 1024 * 1024; // bytes of requests still gathering, in all
    int maxConnections = 0; // connections held at once; 0: what the descriptors allow, less a reserve
    int maxWaiting = 256;   // complete requests waiting to be served
    qint64 maxWaitingBytes = 32 * 1024 * 1024; // their bytes in all
};
