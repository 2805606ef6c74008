#pragma once
// Form files: the binary form stream ("TPF0" and one object with its
// properties and children), its form text, and the 16-bit resource header
// that a binary ".dfm" file puts in front of the stream.
//
// Binary to text writes the text with CR LF line ends in the ANSI code page.
// Text to binary accepts every text the binary reader writes and gives a
// stream that reads back to the same text. Both raise EFormStreamError for
// damaged input; the message says what is wrong and where. Lengths and
// counts read from a stream are checked against what remains before anything
// is allocated, nesting is limited, and an unknown value type stops the read.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

class EFormStreamError : public EStreamError {
public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EFormStreamError"; }
};

// The value types of the binary form stream (the type byte before each value).
enum class TFormValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
};

// The four bytes every binary form stream starts with.
inline constexpr std::string_view kFormSignature = "TPF0";
// Objects, lists and collections nest at most this deep.
inline constexpr int kMaxFormNesting = 100;

// Flags of the optional prefix byte before an object (its high four bits set).
enum : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// ---- in memory ----------------------------------------------------------------

// The form text of the binary stream at the start of binary. Answers the text;
// consumed (when given) receives the bytes the stream took. On an error the
// text written so far is in partial (when given) and EFormStreamError is raised.
std::string FormBinaryToText(std::string_view binary, size_t* consumed = nullptr, std::string* partial = nullptr);
// The binary form stream of a form text (without a resource header).
std::string FormTextToBinary(std::string_view text);

// ---- over streams ----------------------------------------------------------------

// Reads the form stream at the input's position (its signature) and writes
// its text to the output; the input is left after the stream. On an error
// the text written so far stays in the output.
void ObjectBinaryToText(TStream& input, TStream& output);
// Reads the form text from the input's position to its end and writes the
// binary form stream to the output.
void ObjectTextToBinary(TStream& input, TStream& output);

// ---- the resource header -----------------------------------------------------------

inline constexpr uint8_t kResourceHeaderMark = 0xFF;
inline constexpr uint16_t kFormResourceType = 10;
// Memory flags of a header this code writes (moveable, pure, discardable).
inline constexpr uint16_t kFormResourceMemoryFlags = 0x1030;

struct TFormResourceHeader {
  std::string name;
  uint16_t memoryFlags = 0;
  uint32_t dataSize = 0;  // the form stream's size as the header states it
};

// True when bytes start with a well-formed form resource header.
bool HasFormResourceHeader(std::string_view bytes);
// Reads the header at the stream's position and leaves the stream after it;
// raises EFormStreamError when the mark, the type or the name is wrong.
TFormResourceHeader ReadResourceHeader(TStream& stream);
// Writes a header for the name (stored as given; callers pass it in upper
// case) with the memory flags and a size of 0; answers the position of the
// size field for FixupResourceHeader.
int64_t WriteResourceHeader(TStream& stream, std::string_view name,
                            uint16_t memoryFlags = kFormResourceMemoryFlags);
// Sets the size field at sizePosition to the bytes written after the header
// and leaves the stream at its end.
void FixupResourceHeader(TStream& stream, int64_t sizePosition);
