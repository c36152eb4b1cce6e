#include "platform/qt/PageImage.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace kex {

// A page of megabytes takes a fault for every 4 KiB as it is first filled,
// each dear (most of all in a virtual machine); in huge pages, where the
// system grants them, it takes a few.
QImage NewPageImage(int width, int height) {
  constexpr size_t kHugePage = size_t{2} << 20;
  const auto bytesPerLine = static_cast<size_t>(width) * 4;
  const size_t bytes = bytesPerLine * static_cast<size_t>(height);
  if (bytes < kHugePage) return QImage(width, height, QImage::Format_RGB32);
  const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Mapped a huge page longer, then cut to the huge page boundary inside.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return QImage(width, height, QImage::Format_RGB32);
  const auto first = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  if (start > first) ::munmap(mapped, start - first);
  ::munmap(reinterpret_cast<void*>(start + length), first + kHugePage - start);
  ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  struct Mapping {
    void* at;
    size_t length;
  };
  auto* mapping = new Mapping{reinterpret_cast<void*>(start), length};
  auto unmap = [](void* info) {
    auto* m = static_cast<Mapping*>(info);
    ::munmap(m->at, m->length);
    delete m;
  };
  return QImage(static_cast<uchar*>(mapping->at), width, height, static_cast<qsizetype>(bytesPerLine),
                QImage::Format_RGB32, unmap, mapping);
}

}  // namespace kex
