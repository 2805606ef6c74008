// The stream interface of the form conversions and the resource header.
#include "files/FormStream.h"

#include <cstring>

#include "platform/Format.h"
#include "util/BoundedReader.h"

namespace {

// Resource names longer than this are taken for damage, not read on.
constexpr size_t kMaxResourceName = 4096;
constexpr uint64_t kHeaderFixedBytes = 1 + 2 + 1 + 2 + 4;  // mark, type, empty name, flags, size

// The bytes from the stream's position to its end: a view of a memory
// stream's own buffer, else a copy read into holder.
std::string_view restOf(TStream& stream, std::string& holder) {
  int64_t position = stream.Position();
  int64_t size = stream.Size();
  if (position >= size) return {};
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream))
    return std::string_view(memory->Memory() + position, size_t(size - position));
  holder.resize(size_t(size - position));
  stream.ReadBuffer(holder.data(), int64_t(holder.size()));
  stream.SetPosition(position);
  return holder;
}

// Reads the header from bytes; answers the bytes it took, or raises.
uint64_t parseHeader(std::string_view bytes, TFormResourceHeader& header) {
  auto invalid = [](const char* what) {
    throw EFormStreamError(Format("Invalid stream format: %s", what));
  };
  if (bytes.size() < kHeaderFixedBytes || uint8_t(bytes[0]) != kResourceHeaderMark)
    invalid("not a form resource (the header's mark 0xFF is missing)");
  TBoundedReader reader(bytes);
  if (reader.U16(1) != kFormResourceType) invalid("the resource is not of the form type 10");
  size_t nameLength = reader.CString(3, kMaxResourceName + 1).size();
  if (nameLength > kMaxResourceName || 3 + nameLength >= bytes.size()) invalid("the resource name is not terminated");
  uint64_t at = 3 + nameLength + 1;
  if (!reader.InRange(at, 6)) invalid("the resource header ends early");
  header.name.assign(bytes.data() + 3, nameLength);
  header.memoryFlags = reader.U16(at);
  header.dataSize = reader.U32(at + 2);
  return at + 6;
}

}  // namespace

bool HasFormResourceHeader(std::string_view bytes) {
  TFormResourceHeader header;
  try {
    parseHeader(bytes, header);
    return true;
  } catch (const EFormStreamError&) {
    return false;
  }
}

TFormResourceHeader ReadResourceHeader(TStream& stream) {
  // Read only as much as a header can take, so that a large stream is not copied.
  int64_t position = stream.Position();
  std::string head(size_t(std::min<int64_t>(std::max<int64_t>(stream.Size() - position, 0),
                                            int64_t(kHeaderFixedBytes + kMaxResourceName))),
                   '\0');
  head.resize(size_t(stream.Read(head.data(), int64_t(head.size()))));
  TFormResourceHeader header;
  try {
    stream.SetPosition(position + int64_t(parseHeader(head, header)));
  } catch (...) {
    stream.SetPosition(position);
    throw;
  }
  return header;
}

int64_t WriteResourceHeader(TStream& stream, std::string_view name, uint16_t memoryFlags) {
  if (name.find('\0') != std::string_view::npos) throw EFormStreamError("A resource name cannot hold a zero byte");
  std::string header;
  header += char(kResourceHeaderMark);
  header += char(kFormResourceType & 0xFF);
  header += char(kFormResourceType >> 8);
  header += name;
  header += '\0';
  header += char(memoryFlags & 0xFF);
  header += char(memoryFlags >> 8);
  int64_t sizePosition = stream.Position() + int64_t(header.size());
  header.append(4, '\0');
  stream.WriteString(header);
  return sizePosition;
}

void FixupResourceHeader(TStream& stream, int64_t sizePosition) {
  int64_t end = stream.Position();
  int64_t size = end - sizePosition - 4;
  if (size < 0 || size > int64_t(UINT32_MAX)) throw EFormStreamError("The form stream does not fit its resource");
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint64_t(size) >> (8 * i));
  stream.SetPosition(sizePosition);
  stream.WriteBuffer(bytes, 4);
  stream.SetPosition(end);
}

void ObjectBinaryToText(TStream& input, TStream& output) {
  int64_t start = input.Position();
  std::string holder;
  std::string_view binary = restOf(input, holder);
  std::string partial;
  size_t consumed = 0;
  std::string text;
  try {
    text = FormBinaryToText(binary, &consumed, &partial);
  } catch (const EFormStreamError&) {
    output.WriteString(partial);
    throw;
  }
  output.WriteString(text);
  input.SetPosition(start + int64_t(consumed));
}

void ObjectTextToBinary(TStream& input, TStream& output) {
  std::string holder;
  std::string_view text = restOf(input, holder);
  std::string binary = FormTextToBinary(text);
  input.Seek(0, TSeekOrigin::soEnd);
  output.WriteString(binary);
}
