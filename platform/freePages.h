#pragma once
// Memory the program took for a while (requests of up to a mebibyte, the pixel buffers of
// windows) is freed in the middle of the heap, where the allocator keeps it for later instead
// of returning it to the system.

namespace freePages
{
// A second after the first call of a batch, the free pages of the heap are returned to the
// system together (glibc; elsewhere nothing happens).
void returnSoon();
} // namespace freePages
