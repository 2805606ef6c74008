#pragma once
// TTxFindInfo: one search request for a text view's PrepareFind and Find, and
// the option and flag bits it carries. The caller owns the record and fills
// it anew for each command.
#include <cstdint>
#include <string>

// Option bits, in the layout of the find dialog's option set.
enum : uint16_t {
  frDown = 0x0001,
  frHideMatchCase = 0x0004,
  frHideWholeWord = 0x0008,
  frHideUpDown = 0x0010,
  frMatchCase = 0x0020,
  frDisableMatchCase = 0x0040,
  frDisableUpDown = 0x0080,
  frDisableWholeWord = 0x0100,
  frReplace = 0x0200,
  frReplaceAll = 0x0400,
  frWholeWord = 0x0800,
};

// Flag bits of a request.
enum : uint8_t {
  ffUnicode = 0x01,      // also look for the UTF-16 form of the text
  ffRegExp = 0x04,       // the find text is a regular expression
  ffRestart = 0x08,      // ignore the caret: search the whole text from its beginning or end
  ffWrap = 0x10,         // wrapping allowed; the search clears it when it had to wrap
  ffBlock = 0x20,        // search the text as one block
  ffNoSelMatch = 0x40,   // never treat the current selection as the current match
  ffNoUndo = 0x80,       // replace without undo
};

// The code page a request records; the search itself uses the process's
// ANSI code page for case.
constexpr uint32_t kFindCodePage = 1250;

struct TTxFindInfo {
  std::string FindText;
  int64_t From = 0;   // where the search starts
  int64_t To = 0;     // where it ends (inclusive)
  uint16_t Options = 0;
  uint8_t Flags = 0;
  uint32_t CodePage = 0;
  int64_t FoundPos = 0;
  int32_t FoundLen = 0;
  // From is where the previous match ended (the selection that was the
  // current match, or the text a replacement just inserted): an empty
  // regular-expression match is not taken there again, so that repeated
  // searches step through every match and a replace loop always ends.
  bool AfterMatch = false;

  bool Down() const { return Options & frDown; }
  bool MatchCase() const { return Options & frMatchCase; }
  bool WholeWords() const { return Options & frWholeWord; }
  bool RegExp() const { return Flags & ffRegExp; }
};
