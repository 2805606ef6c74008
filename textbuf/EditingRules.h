#pragma once
// The rules of the editing control that need no window: where a smart Tab
// aligns, how far Backspace unindents, which indentation Enter copies, which
// line end a new line gets, the accent pairs and the blanks of a Tab. Lines
// are read through a callback, so the rules work on any text, and tests run
// them on plain tables of lines.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TEditBuffer;

// Reads line `line` without its line end; false when there is no such line.
using TLineReader = std::function<bool(int32_t line, std::string& text)>;

// The leading blanks and tabs of a line.
int32_t IndentWidth(std::string_view line);
// Every character has code 32 or less (an empty line too).
bool IsBlankLine(std::string_view line);
// What Enter copies from the caret's line at `column`: its leading blanks
// and tabs, at most `column` characters, as they are.
std::string_view IndentationToCopy(std::string_view line, int32_t column);

// The column a smart Tab at `column` of line `line` aligns with: the first
// word start after the word at that column in the nearest line above that
// is not blank and reaches beyond the column; past the end of such a line,
// its last character. Lines that give no target beyond the column are
// passed over. -1 when no line above gives one.
int32_t SmartTabTarget(const TLineReader& read, int32_t line, int32_t column);

// How many characters Backspace at `column` of line `line` removes to go
// back to the previous indentation level: the caret must stand at the end
// of its line's indentation (or the line be blank), and the nearest line
// above that is not blank and indented less than the column gives the
// level. 0 when Backspace is an ordinary one.
int32_t UnindentWidth(const TLineReader& read, int32_t line, int32_t column);

// The characters IndentLines removes from a line for an unindent by
// `count`: at most `count`, and only leading blanks and tabs.
int32_t UnindentCount(std::string_view line, int32_t count);

// The line end a line gets when the editor gives it one: its own kind when
// it has one, else the previous line's; CR LF only when neither has one
// (a text without any line end). Kinds are those of LineEndOf, -1 = none.
std::string_view LineEndToInsert(int ownKind, int previousKind);
// The same for a line of the buffer; `line` may be LineCount() (the open
// line after a final line end), which takes the last line's line end.
std::string_view LineEndToInsert(const TEditBuffer& buffer, int32_t line);

// Blanks that a Tab typed at screen column `column` inserts without UseTab:
// up to the next tab stop of the views (stops at 7, 15, 23 ... for size 8).
int32_t TabBlankCount(int32_t column, int32_t tabSize);

// The acute accent (180) and the caron (161) of code page 1250 typed twice
// in a row give "=" and "+" (the keys that carry them on the Czech
// keyboard). Answers the character to insert for `typed` after `last`, or
// 0 when the pair is not one of them.
char AccentPairSubstitute(unsigned char typed, unsigned char last);
