#pragma once
// Room for a large temporary text, such as a paste of many megabytes on its
// way from the clipboard into a buffer. Memory fresh from the system costs a
// page fault for every 4 KiB on its first touch, which for ten megabytes
// outweighs the work done in it; room of 4 MiB and more therefore takes a
// mapping of its own, aligned to the 2 MiB huge pages that the system is
// asked to back it with (one fault per 2 MiB). Smaller room is plain heap
// memory. The bytes start uninitialised.
#include <cstddef>
#include <memory>
#include <string_view>

class TBulkBytes {
public:
  // Raises std::bad_alloc when the system has no memory left.
  explicit TBulkBytes(size_t size);
  ~TBulkBytes();
  TBulkBytes(const TBulkBytes&) = delete;
  TBulkBytes& operator=(const TBulkBytes&) = delete;

  char* Data() { return data_; }
  size_t Size() const { return size_; }
  std::string_view View(size_t length) const { return {data_, length}; }

  // From this size on the room is a mapping of its own.
  static constexpr size_t kMappedFrom = size_t(4) << 20;

private:
  std::unique_ptr<char[]> heap_;
  void* mapping_ = nullptr;
  size_t mappedSize_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
};
