#include "platform/QtText.h"

#include "platform/CodePage.h"

QString ToQString(std::string_view text) {
  QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  AnsiCodePage().ToUtf16(text, reinterpret_cast<char16_t*>(result.data()));
  return result;
}

std::string FromQString(const QString& text) {
  return AnsiCodePage().FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

std::string FromQStringChecked(const QString& text, int64_t& unmappable) {
  const TCodePage& page = AnsiCodePage();
  unmappable = 0;
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* const end = p + text.size();
  while (p < end) {
    char32_t ch = *p++;
    if (ch < 0x80) continue;  // ASCII is in every ANSI code page
    if (ch >= 0xD800 && ch < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
      ch = 0x10000 + ((ch - 0xD800) << 10) + (*p++ - 0xDC00);
    if (page.FromUnicode(ch) < 0) ++unmappable;
  }
  return FromQString(text);
}
