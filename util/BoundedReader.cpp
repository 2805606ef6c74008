/*
 * Reads bytes from a bounded buffer with every access checked first, and reports misses through a
 * virtual hook. An override of Outside may substitute its own exception.
 */
#include "util/BoundedReader.h"

#include <algorithm>

#include "platform/Format.h"

std::string TBoundedReader::CString(uint64_t offset, size_t maxLength) const {
  Check(offset, 0);
  // Check with length 0 accepts offset == size_, which yields an empty string. The scan is capped
  // by both maxLength and the bytes left; with no terminator, all of them are taken.
  size_t available = size_t(std::min<uint64_t>(size_ - offset, maxLength));
  const char* start = reinterpret_cast<const char*>(data_ + offset);
  const void* end = std::memchr(start, 0, available);
  return std::string(start, end ? static_cast<const char*>(end) - start : available);
}

void TBoundedReader::Outside(uint64_t offset, uint64_t length) const {
  throw EBoundsError(Format("The data ends before offset %d (%d bytes wanted, %d bytes present)", offset, length,
                            size_));
}

// The call is virtual, so an owner's error is raised first; the base class's call follows in case
// the override returns.
void TBoundedReader::RaiseOutside(uint64_t offset, uint64_t length) const {
  Outside(offset, length);
  // An owner's Outside must raise; should one return, the miss still never reads.
  TBoundedReader::Outside(offset, length);
}
