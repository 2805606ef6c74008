#include "viewer/MapAddresses.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/HexDigit.h"
#include "util/BoundedReader.h"

namespace {

// The image header of the program file lies within its first bytes.
constexpr size_t kHeaderProbe = 1022;
constexpr uint32_t kNewHeaderOffsetAt = 0x3C;
// The optional header's fields, counted from the "PE\0\0" signature.
constexpr uint32_t kBaseOfCodeAt = 0x2C;
constexpr uint32_t kBaseOfDataAt = 0x30;
constexpr uint32_t kImageBaseAt = 0x34;
// The signature and the file and optional headers of a 32-bit image.
constexpr uint32_t kPeHeaderSize = 248;
constexpr size_t kAddressLength = 13;  // "SSSS:OOOOOOOO"

bool hexRun(std::string_view text, size_t at, size_t count, uint32_t& value) {
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const int digit = HexDigitValue(text[at + i]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string readHead(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string head(kHeaderProbe, '\0');
  const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return head;
}

bool basesOfImage(std::string_view head, TMapBases& bases) {
  if (head.substr(0, 2) != "MZ") return false;
  const TBoundedReader image(head);
  if (!image.InRange(kNewHeaderOffsetAt, 4)) return false;
  const uint32_t pe = image.U32(kNewHeaderOffsetAt);
  if (pe == 0 || pe >= 0x80000000u || !image.InRange(pe, kPeHeaderSize)) return false;
  if (image.U32(pe) != 0x00004550) return false;  // "PE\0\0"
  const uint32_t imageBase = image.U32(pe + kImageBaseAt);
  bases.Code = imageBase + image.U32(pe + kBaseOfCodeAt);
  // An image that leaves its base of data 0 tells nothing about the data
  // segment: its addresses stay relative rather than pointing at the header.
  const uint32_t baseOfData = image.U32(pe + kBaseOfDataAt);
  bases.Data = baseOfData ? imageBase + baseOfData : 0;
  return true;
}

}  // namespace

bool IsMapText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  return text.substr(i, 6) == "Start ";
}

TMapBases MapBasesOf(const std::string& mapFileName) {
  const size_t slash = mapFileName.rfind('/');
  const size_t dot = mapFileName.rfind('.');
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? mapFileName.substr(0, dot) : mapFileName;
  for (const char* extension : {".exe", ".dll", ".bpl"}) {
    const std::string head = readHead(stem + extension);
    if (head.empty()) continue;
    TMapBases bases;
    // The first program file that exists decides, readable or not.
    return basesOfImage(head, bases) ? bases : TMapBases{};
  }
  return {};
}

size_t RewriteMapAddresses(std::string& text, const TMapBases& bases) {
  size_t count = 0;
  for (size_t colon = text.find(':', 4); colon != std::string::npos; colon = text.find(':', colon + 1)) {
    if (colon + 9 > text.size()) break;
    const size_t start = colon - 4;
    uint32_t segment = 0, offset = 0;
    if (!hexRun(text, start, 4, segment) || !hexRun(text, colon + 1, 8, offset)) continue;
    if ((start > 0 && isWordChar(text[start - 1])) || (colon + 9 < text.size() && isWordChar(text[colon + 9])))
      continue;
    const uint32_t base = segment == 1 ? bases.Code : segment == 2 ? bases.Data : 0;
    if (base == 0) continue;
    char absolute[kAddressLength + 1];
    std::snprintf(absolute, sizeof absolute, "     %08x", static_cast<unsigned>(base + offset));
    text.replace(start, kAddressLength, absolute, kAddressLength);
    ++count;
    colon += 8;
  }
  return count;
}
