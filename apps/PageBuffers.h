#pragma once
// The print program and the PDF converter write page after page through
// Qt's PDF engine, which takes two buffers of several megabytes for every
// page and frees them again. With the allocator's defaults those buffers are
// mapped, cleared and returned to the system page by page, which cost about
// as much as drawing the pages.
#include <malloc.h>

namespace kexapp {

inline void KeepPageBuffers() {
  constexpr int kMiB = 1 << 20;
  // Blocks below this size come from the heap, whose free top is kept up to
  // the trim threshold, so each page reuses the last page's buffers.
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
}

}  // namespace kexapp
