#pragma once
// Checked reading of bytes that come from outside (images, form streams):
// every access tests offset and length against the end first, in 64-bit
// arithmetic, and a miss raises an exception with a readable message instead
// of touching memory past the data. TBoundedReader reads at offsets;
// TReadCursor reads in sequence from a position and checks lengths and
// counts taken from the data against what remains before anything is
// allocated for them.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

// Data ends before a structure it describes, or holds a count beyond its limits.
class EBoundsError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EBoundsError"; }
};

class TBoundedReader {
public:
  TBoundedReader() = default;
  TBoundedReader(const void* data, uint64_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit TBoundedReader(std::string_view bytes) : TBoundedReader(bytes.data(), bytes.size()) {}
  virtual ~TBoundedReader() = default;
  TBoundedReader(const TBoundedReader&) = default;
  TBoundedReader& operator=(const TBoundedReader&) = default;

  uint64_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }

  bool InRange(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  // Raises (through Outside) unless [offset, offset + length) lies inside the data.
  void Check(uint64_t offset, uint64_t length) const {
    if (!data_ || !InRange(offset, length)) Outside(offset, length);
  }

  // Little-endian integers.
  uint8_t U8(uint64_t offset) const {
    Check(offset, 1);
    return data_[offset];
  }
  uint16_t U16(uint64_t offset) const {
    Check(offset, 2);
    return Load16(data_ + offset);
  }
  uint32_t U32(uint64_t offset) const {
    Check(offset, 4);
    return Load32(data_ + offset);
  }
  uint64_t U64(uint64_t offset) const {
    Check(offset, 8);
    return Load64(data_ + offset);
  }
  // The checked view of [offset, offset + length).
  const uint8_t* Bytes(uint64_t offset, uint64_t length) const {
    Check(offset, length);
    return data_ + offset;
  }
  // The zero-terminated text at offset, at most maxLength bytes, cut at the end of the data.
  std::string CString(uint64_t offset, size_t maxLength = 4096) const;

  // Raises the reader's error for [offset, offset + length).
  [[noreturn]] void RaiseOutside(uint64_t offset, uint64_t length) const;

  static uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
  static uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  static uint64_t Load64(const uint8_t* p) { return uint64_t(Load32(p)) | uint64_t(Load32(p + 4)) << 32; }

protected:
  void Reset(const void* data, uint64_t size) {
    data_ = static_cast<const uint8_t*>(data);
    size_ = size;
  }
  // Raises the owner's error for an access outside the data; the default is
  // EBoundsError naming the offset, the length and the size.
  [[noreturn]] virtual void Outside(uint64_t offset, uint64_t length) const;

private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// Sequential reads over a reader's data from a position up to an end.
class TReadCursor {
public:
  explicit TReadCursor(const TBoundedReader& reader) : TReadCursor(reader, 0, reader.Size()) {}
  // The cursor reads [start, end) of the reader, which must lie inside its data.
  TReadCursor(const TBoundedReader& reader, uint64_t start, uint64_t end) : reader_(reader), pos_(start), end_(end) {
    if (end < start || !reader.InRange(start, end - start)) reader.RaiseOutside(start, end - start);
  }

  uint64_t Position() const { return pos_; }
  uint64_t End() const { return end_; }
  uint64_t Remaining() const { return end_ - pos_; }
  bool AtEnd() const { return pos_ >= end_; }
  void Seek(uint64_t position) {
    if (position > end_) fail(position, 0);
    pos_ = position;
  }

  uint8_t Peek() const {
    need(1);
    return reader_.Data()[pos_];
  }
  uint8_t U8() {
    need(1);
    return reader_.Data()[pos_++];
  }
  uint16_t U16() { return TBoundedReader::Load16(Take(2)); }
  uint32_t U32() { return TBoundedReader::Load32(Take(4)); }
  uint64_t U64() { return TBoundedReader::Load64(Take(8)); }
  // The next length bytes, checked; the cursor moves past them.
  const uint8_t* Take(uint64_t length) {
    need(length);
    const uint8_t* p = reader_.Data() + pos_;
    pos_ += length;
    return p;
  }
  std::string_view TakeText(uint64_t length) { return {reinterpret_cast<const char*>(Take(length)), size_t(length)}; }
  void Skip(uint64_t length) { Take(length); }
  // A count read from the data of items at least itemSize bytes each: raises
  // when that many items cannot fit in what remains, so that the count is
  // safe to allocate for.
  uint64_t CheckCount(uint64_t count, uint64_t itemSize) const {
    if (itemSize && count > Remaining() / itemSize) fail(pos_, count > UINT64_MAX / itemSize ? UINT64_MAX : count * itemSize);
    return count;
  }

private:
  void need(uint64_t length) const {
    if (length > end_ - pos_) fail(pos_, length);
  }
  [[noreturn]] void fail(uint64_t offset, uint64_t length) const { reader_.RaiseOutside(offset, length); }

  const TBoundedReader& reader_;
  uint64_t pos_;
  uint64_t end_;
};
