/*
 * Implements the frame's text commands over plain strings: case changes through the ANSI code
 * page, lookup of the bracket and HTML wrap items, HTML entities, tag wrapping from a typed
 * answer, go-to numbers, and GUID-style identifiers formatted from an MD5 digest of the host name,
 * the time and a counter.
 */
#include "editor/TextCommands.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Format.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// Indexed by tag minus one, so the order of the items is the order of the tags.
constexpr TWrapCommand kBracketWraps[kBracketWrapCount] = {
    {"&(Sel)", "(", ")", kEditorWrapCaret, true},      {"&[Sel]", "[", "]", kEditorWrapCaret, true},
    {"&{Sel}", "{", "}", kEditorWrapCaret, true},      {"&\"Sel\"", "\"", "\"", kEditorWrapCaret, true},
    {"&'Sel'", "'", "'", kEditorWrapCaret, true},      {"&<Sel>", "<", ">", kEditorWrapCaret, true},
    {"<&/Sel>", "</", ">", 2, false},                  {"%Sel%", "%", "%", kEditorWrapCaret, true},
};

constexpr TWrapCommand kHtmlWraps[kHtmlWrapCount] = {
    {"<b>Sel</b>", "<b>", "</b>", 3, false},
    {"<i>Sel</i>", "<i>", "</i>", 3, false},
    {"<u>Sel</u>", "<u>", "</u>", 3, false},
    {"<a href=\"\">Sel</a>", "<a href=\"\">", "</a>", 9, false},
    {"<font>Sel</font>", "<font >", "</font>", 6, false},
    {"<!--Sel-->", "<!--", "-->", 4, false},
    {"<a name=\"\">Sel</a>", "<a name=\"\">", "</a>", 9, false},
};

}  // namespace

std::string UpperCaseText(std::string_view text) { return AnsiUpperCase(text); }

std::string LowerCaseText(std::string_view text) { return AnsiLowerCase(text); }

std::string ToggleCaseText(std::string_view text) {
  const TCodePage& page = AnsiCodePage();
  std::string out(text);
  for (char& ch : out) {
    auto c = static_cast<unsigned char>(ch);
    unsigned char upper = page.Upper(c);
    // A character the upper table changes becomes upper case; any other one is passed through the
    // lower table.
    ch = static_cast<char>(upper != c ? upper : page.Lower(c));
  }
  return out;
}

// A tag outside 1 to kBracketWrapCount falls back to the first item: tag 9 gives "&(Sel)".
const TWrapCommand& BracketWrapCommand(int tag) { return kBracketWraps[(tag >= 1 && tag <= kBracketWrapCount ? tag : 1) - 1]; }

const TWrapCommand& HtmlWrapCommand(int tag) { return kHtmlWraps[(tag >= 1 && tag <= kHtmlWrapCount ? tag : 1) - 1]; }

std::optional<std::string> HtmlEntityFor(std::string_view selection) {
  if (selection.size() == 1) {
    switch (selection[0]) {
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '&': return "&amp;";
      case '"': return "&quot;";
      case '\'': return "&apos;";
      default: break;
    }
  }
  // A single blank also reaches here and gives one "&nbsp;"; "  " gives "&nbsp;&nbsp;", and mixed
  // text gives none.
  if (selection.empty() || selection.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < selection.size(); ++i) out += "&nbsp;";
  return out;
}

THtmlTagWrap HtmlTagWrap(std::string_view answer) {
  std::string tag;
  int caret = -1;
  for (size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] != '|') {
      tag += answer[i];
    } else if (i + 1 < answer.size() && answer[i + 1] == '|') {
      tag += '|';
      ++i;
    } else if (caret < 0) {
      // Only the first lone "|" sets the caret: "td|" gives tag "td", Before "<td>" and caret 3,
      // just before the ">".
      caret = static_cast<int>(tag.size()) + 1;  // after the "<"
    }
  }
  size_t wordEnd = tag.find_first_of(" \t");
  std::string word = tag.substr(0, wordEnd);
  THtmlTagWrap wrap;
  wrap.Before = "<" + tag + ">";
  wrap.After = "</" + word + ">";
  // Without a mark the caret goes after the opening tag: 16 for "<table border=1>".
  wrap.CaretOffset = caret >= 0 ? caret : static_cast<int>(wrap.Before.size());
  return wrap;
}

std::optional<int64_t> ParseGotoNumber(std::string_view digits) {
  bool any = false;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    any = true;
    int d = c - '0';
    // Saturation is tested before multiplying, so value * 10 + d never overflows; non-digits are
    // skipped, so "1,234" gives 1234.
    value = value > (INT64_MAX - d) / 10 ? INT64_MAX : value * 10 + d;
  }
  return any ? std::optional<int64_t>(value) : std::nullopt;
}

std::string FormatGuid(const TMd5Digest& d) {
  auto le = [&](int at, int bytes) {
    uint32_t v = 0;
    // Bytes at to at + bytes - 1 with the last one most significant: bytes 01 02 03 04 give
    // 0x04030201.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + i];
    return v;
  };
  return Format("{%.8x-%.4x-%.4x-%.4x-%.2x%.2x%.2x%.2x%.2x%.2x}", le(0, 4), le(4, 2), le(6, 2), le(8, 2), d[10],
                d[11], d[12], d[13], d[14], d[15]);
}

std::string FormatRandomByte(const TMd5Digest& digest) { return Format("%.2x", digest[0]); }

TMd5Digest FreshDigest() {
  std::string seed;
  char host[256] = {};
  // One byte more than passed is zero-filled, so the name stays terminated; on failure the seed
  // starts empty.
  if (::gethostname(host, sizeof host - 1) == 0) seed = host;
  // The time as 16 bytes (seconds and nanoseconds), then the counter as 8.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t parts[2] = {std::chrono::duration_cast<std::chrono::seconds>(now).count(),
                      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000000};
  seed.append(reinterpret_cast<const char*>(parts), sizeof parts);
#if defined(__x86_64__) || defined(__i386__)
  uint64_t counter = __rdtsc();
#else
  // Off x86 the steady clock's tick count fills the same 8 bytes.
  uint64_t counter = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
  seed.append(reinterpret_cast<const char*>(&counter), sizeof counter);
  return Md5Of(seed);
}
