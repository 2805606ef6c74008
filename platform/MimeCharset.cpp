/*
 * Converts between the ANSI code page and a named charset by going through UTF-32LE units with
 * iconv. Decoding turns the charset's bytes into units and maps each unit through the code page.
 * Encoding expands the ANSI bytes to units and lets iconv encode them. convertSkipping drives
 * iconv over the whole input, growing its output. At each spot it cannot convert, it drops a fixed
 * number of input bytes and lets a callback append a replacement; the callbacks are where losses
 * are counted. Handles live in TIconv, so they are closed on every path, exceptions included.
 */
#include "platform/MimeCharset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <type_traits>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"

namespace {

// Little-endian UTF-32 fixes every unit at four bytes in a known order, which appendUnit and the
// decoding loop rely on.
constexpr const char* kUnits = "UTF-32LE";
constexpr char32_t kQuestionMark = U'?';

struct IconvClose {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using TIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose>;

TIconv openIconv(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // iconv_open signals failure with (iconv_t)-1, not null; that case becomes an empty handle here.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return TIconv(cd);
}

TIconv openOrRaise(const std::string& to, const std::string& from, const std::string& charset) {
  TIconv cd = openIconv(to, from);
  if (!cd) throw Exception("The character set \"" + charset + "\" is not known");
  return cd;
}

void appendUnit(std::string& out, char32_t ch) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((ch >> (8 * i)) & 0xFF);
}

// Converts all of `in` and flushes the shift state. At a sequence iconv
// cannot take, `skip` input bytes are dropped and `replace` appends what
// stands for them.
template <class TReplace>
std::string convertSkipping(iconv_t cd, std::string_view in, size_t skip, TReplace replace) {
  // The starting room is twice the input plus 64 bytes; E2BIG doubles it as needed.
  std::string out(in.size() * 2 + 64, '\0');
  size_t used = 0;
  char* ip = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  bool flushing = false;
  for (;;) {
    // The pointers are recomputed every round because resize may move the buffer.
    char* op = out.data() + used;
    size_t outLeft = out.size() - used;
    // iconv succeeds only once it has taken all of the input.
    const size_t result =
        flushing ? iconv(cd, nullptr, nullptr, &op, &outLeft) : iconv(cd, &ip, &inLeft, &op, &outLeft);
    used = out.size() - outLeft;
    if (result != static_cast<size_t>(-1)) {
      // After all input is taken, a second call with null input writes any pending shift sequence,
      // and only its success ends the loop.
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // A flush that fails for a reason other than room ends the conversion with what was written so
    // far.
    if (flushing) break;
    // EILSEQ, or EINVAL for a sequence cut off at the end.
    const size_t drop = std::min(skip, inLeft);
    ip += drop;
    inLeft -= drop;
    // The buffer is cut to what was written, so the replacement follows the converted text
    // directly; room is then made again.
    out.resize(used);
    replace(out);
    used = out.size();
    out.resize(used + inLeft * 2 + 64);
  }
  out.resize(used);
  return out;
}

}  // namespace

bool MimeCharsetKnown(const std::string& charset) {
  // Both directions must open, because decoding and encoding each need one of them.
  return !charset.empty() && openIconv(kUnits, charset) && openIconv(charset, kUnits);
}

std::string MimeCharsetToAnsi(std::string_view bytes, const std::string& charset, size_t& lost) {
  TIconv cd = openOrRaise(kUnits, charset, charset);
  // Each dropped byte becomes the unit 0xFFFF, which the loop below turns into "?" and counts, the
  // same way as a character the code page lacks.
  const std::string units = convertSkipping(cd.get(), bytes, 1, [](std::string& out) { appendUnit(out, 0xFFFF); });
  const TCodePage& ansi = AnsiCodePage();
  std::string text;
  text.reserve(units.size() / 4);
  // Each group of four bytes is reassembled least significant byte first, matching UTF-32LE.
  for (size_t i = 0; i + 4 <= units.size(); i += 4) {
    const char32_t ch = static_cast<unsigned char>(units[i]) | static_cast<unsigned char>(units[i + 1]) << 8 |
                        static_cast<unsigned char>(units[i + 2]) << 16 |
                        static_cast<char32_t>(static_cast<unsigned char>(units[i + 3])) << 24;
    // A negative answer means the code page has no byte for the character.
    const int byte = ch == 0xFFFF ? -1 : ansi.FromUnicode(ch);
    if (byte < 0) ++lost;
    text += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return text;
}

std::string AnsiToMimeCharset(std::string_view text, const std::string& charset, size_t& lost) {
  TIconv cd = openOrRaise(charset, kUnits, charset);
  std::string question;
  {
    // A separate handle encodes "?" itself, so the replacement is in the charset's own encoding,
    // and the main handle starts its conversion unused.
    TIconv mark = openOrRaise(charset, kUnits, charset);
    std::string unit;
    appendUnit(unit, kQuestionMark);
    question = convertSkipping(mark.get(), unit, 4, [](std::string&) {});
  }
  const TCodePage& ansi = AnsiCodePage();
  std::string units;
  units.reserve(text.size() * 4);
  for (unsigned char c : text) appendUnit(units, ansi.ToUnicode(c));
  // Each unit iconv rejects drops its four bytes and counts once.
  return convertSkipping(cd.get(), units, 4, [&](std::string& out) {
    ++lost;
    out += question;
  });
}
