#include "textbuf/BulkBytes.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/MemoryAdvice.h"

namespace {
constexpr size_t kHugePageSize = size_t(2) << 20;
}

TBulkBytes::TBulkBytes(size_t size) : size_(size) {
  if (size < kMappedFrom) {
    heap_ = std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
    data_ = heap_.get();
    return;
  }
  // Huge pages need room aligned to their size: the mapping is one huge
  // page larger, and the room starts at its first aligned address.
  const size_t room = (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  mappedSize_ = room + kHugePageSize;
  void* mapping = ::mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  mapping_ = mapping;
  const auto start = (reinterpret_cast<uintptr_t>(mapping) + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1);
  data_ = reinterpret_cast<char*>(start);
  AdviseHugePages(data_, room);
}

TBulkBytes::~TBulkBytes() {
  if (mapping_) ::munmap(mapping_, mappedSize_);
}
