#include "platform/QtText.h"

#include "platform/CodePage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QString ToQString(std::string_view text) {
  QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  AnsiCodePage().ToUtf16(text, reinterpret_cast<char16_t*>(result.data()));
  return result;
}

std::string FromQString(const QString& text) {
  return AnsiCodePage().FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

namespace {

// One character at p: its byte, or a "?" counted in unmappable (a surrogate
// pair is one character).
inline void convertChecked(const TCodePage& page, const char16_t*& p, const char16_t* end, char*& out,
                           int64_t& unmappable) {
  const char32_t ch = *p++;
  const int byte = page.FromUnicode(ch);
  if (byte >= 0) {
    *out++ = static_cast<char>(byte);
    return;
  }
  if (ch >= 0xD800 && ch < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000) ++p;
  *out++ = '?';
  ++unmappable;
}

// Whether the code page keeps ASCII as it is (every ANSI code page does).
bool keepsAscii(const TCodePage& page) {
  for (char32_t c = 0; c < 0x80; ++c)
    if (page.FromUnicode(c) != static_cast<int>(c)) return false;
  return true;
}

}  // namespace

size_t FromQStringCheckedTo(const QString& text, char* out, int64_t& unmappable) {
  const TCodePage& page = AnsiCodePage();
  unmappable = 0;
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* const end = p + text.size();
  char* const begin = out;
#if defined(__SSE2__)
  // Pasted text is mostly ASCII: eight units at a time while they are.
  static const bool asciiAsIs = keepsAscii(page);
  if (asciiAsIs) {
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (end - p >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), _mm_setzero_si128())) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
        p += 8;
        out += 8;
        continue;
      }
      for (const char16_t* stop = p + 8; p < stop;) convertChecked(page, p, end, out, unmappable);
    }
  }
#endif
  while (p < end) convertChecked(page, p, end, out, unmappable);
  return static_cast<size_t>(out - begin);
}

std::string FromQStringChecked(const QString& text, int64_t& unmappable) {
  std::string out(static_cast<size_t>(text.size()), '\0');
  out.resize(FromQStringCheckedTo(text, out.data(), unmappable));
  // Stand-ins wanted: the nearest equivalents, converted again.
  return unmappable > 0 ? FromQString(text) : out;
}
