/*
 * Implements TRegExpr on top of the compiler and matcher. Setting an expression compiles it,
 * folded through the lower-case table when ignoring case, and keeps any error text so that a later
 * Exec or a repeat of the same text raises it again. Exec copies and folds the subject, then
 * search picks candidate start positions from the program's literal and start-set shortcuts and
 * hands each one to the matcher. Group queries read the matcher's records. Every failure passes
 * through the virtual Error and then fail.
 */
#include "search/RegExpr.h"

#include <climits>
#include <cstring>

#include "platform/CodePage.h"
#include "search/RegExprCompiler.h"

void TRegExpr::Error(const std::string& message) { throw ERegExpr(message); }

// Error may be overridden to return, so the throw after it keeps fail from ever returning into the
// operation.
void TRegExpr::fail(const std::string& message) {
  Error(message);
  // A descendant's Error returned: the operation still cannot go on.
  throw ERegExpr(message);
}

void TRegExpr::SetExpression(const char* text) {
  // A null text leaves no expression and no error text, so a later Exec raises "Not assigned
  // expression property".
  if (text == nullptr) {
    expression_.clear();
    assigned_ = false;
    compileError_.clear();
    program_ = RegExprProgram();
    fail("NULL argument");
  }
  SetExpression(std::string_view(text));
}

void TRegExpr::SetExpression(std::string_view text) {
  // Repeating the text skips the compile but replays the stored error; assigned_ lets a first
  // empty text still compile.
  if (assigned_ && text == expression_) {
    if (!compileError_.empty()) fail(compileError_);
    return;
  }
  expression_.assign(text);
  assigned_ = true;
  compile();
}

void TRegExpr::compile() {
  compileError_.clear();
  // The program is cleared first because a throwing compile never reaches the assignment, which
  // leaves it empty.
  program_ = RegExprProgram();
  try {
    program_ = compileRegExpr(expression_, ignoreCase_ ? AnsiCodePage().LowerTable().data() : nullptr);
  } catch (const RegExprFailure& failure) {
    compileError_ = failure.message;
    fail(compileError_);
  }
}

void TRegExpr::SetIgnoreCase(bool value) {
  if (value == ignoreCase_) return;
  ignoreCase_ = value;
  // Folding is applied to the compiled operands, so the program must be rebuilt whenever the
  // setting changes.
  if (assigned_) compile();
}

const std::string& TRegExpr::RequiredLiteral() const {
  // Both fields hold literals that every match contains; firstLiteral is preferred when it is set.
  return program_.firstLiteral.empty() ? program_.requiredLiteral : program_.firstLiteral;
}

bool TRegExpr::Exec(std::string_view subject) { return ExecFrom(subject, 0); }

bool TRegExpr::ExecFrom(std::string_view subject, int startOffset) {
  matched_ = false;
  matcher_.ClearGroups();
  if (program_.Empty()) fail(compileError_.empty() ? "Not assigned expression property" : compileError_);
  if (program_.code[0] != RegExprMagic) fail("Exec: Corrupted program");

  // Bytes after the first zero are dropped: "ab\0cd" is searched as "ab".
  size_t length = subject.size();
  if (const void* zero = length ? std::memchr(subject.data(), 0, length) : nullptr)
    length = static_cast<const char*>(zero) - subject.data();
  // Offsets are held in int, so a subject must stay below INT_MAX bytes.
  if (length >= static_cast<size_t>(INT_MAX)) fail("Exec: subject too long");
  subject_.assign(subject.data(), length);
  if (ignoreCase_) {
    const auto& lower = AnsiCodePage().LowerTable();
    for (char& c : subject_) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
  }

  try {
    matched_ = search(startOffset);
  } catch (const RegExprFailure& failure) {
    matcher_.ClearGroups();
    fail(failure.message);
  }
  return matched_;
}

// The first occurrence of literal at or after from, or -1. memchr finds the
// candidates for the first byte with vector instructions; for the short
// subjects of a line-by-line search that beats a general substring search,
// whose set-up costs more than the scan.
int TRegExpr::findLiteral(const std::string& literal, int from) const {
  // Only starts where the whole literal still fits are scanned. For "abc" in "xxabc", rest is 2
  // and memchr looks at the first three bytes.
  const char* text = subject_.data();
  const char* end = text + subject_.size();
  const char* p = text + from;
  size_t rest = literal.size() - 1;
  char first = literal[0];
  while (end - p > static_cast<ptrdiff_t>(rest)) {
    p = static_cast<const char*>(std::memchr(p, first, (end - p) - rest));
    if (p == nullptr) return -1;
    if (std::memcmp(p + 1, literal.data() + 1, rest) == 0) return static_cast<int>(p - text);
    ++p;
  }
  return -1;
}

bool TRegExpr::startsWithStartLiteral(int pos) const {
  const char* p = subject_.data() + pos;
  size_t rest = subject_.size() - pos;
  for (const std::string& literal : program_.startLiterals)
    if (literal.size() <= rest && std::memcmp(p, literal.data(), literal.size()) == 0) return true;
  return false;
}

bool TRegExpr::tryAt(int pos) { return matcher_.MatchAt(pos); }

bool TRegExpr::search(int from) {
  int length = static_cast<int>(subject_.size());
  // The empty position after the last byte is tried only in an empty subject.
  if (from < 0 || from > length || (from == length && length > 0)) return false;

  const std::string& firstLiteral = program_.firstLiteral;
  int firstAt = 0;
  if (!firstLiteral.empty()) {
    firstAt = findLiteral(firstLiteral, from);
    if (firstAt < 0) return false;
  }
  // A required literal that is absent rules out every match before the matcher is set up.
  if (!program_.requiredLiteral.empty() && program_.requiredLiteral != firstLiteral &&
      findLiteral(program_.requiredLiteral, from) < 0)
    return false;

  matcher_.Begin(program_, reinterpret_cast<const uint8_t*>(subject_.c_str()), length, backtrackLimit_,
                 stepLimit_);
  // An anchored program can only match at the start of the subject, so any other offset fails.
  if (program_.anchored) return from == 0 && tryAt(0);

  if (!firstLiteral.empty()) {
    // Every match begins with this literal: try only where it occurs.
    for (int pos = firstAt; pos >= 0; pos = findLiteral(firstLiteral, pos + 1))
      if (tryAt(pos)) return true;
    return false;
  }

  if (program_.startSetComplete) {
    const RegExprByteSet& start = program_.startSet;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(subject_.data());
    bool literals = !program_.startLiterals.empty();
    for (int pos = from; pos < length; ++pos)
      if (start[bytes[pos]] && (!literals || startsWithStartLiteral(pos)) && tryAt(pos)) return true;
    return false;
  }

  // pos == 0 lets an empty subject be tried once at its only position.
  for (int pos = from; pos < length || pos == 0; ++pos)
    if (tryAt(pos)) return true;
  return false;
}

int TRegExpr::GroupPos(int i) const {
  if (!matched_ || i < 0 || i >= RegExprGroupCount) return -1;
  int start = matcher_.GroupStart(i);
  if (start < 0 || matcher_.GroupEnd(i) < 0) return -1;
  // Group positions are 1-based: a start offset of 3 is reported as 4.
  return start + 1;
}

int TRegExpr::GroupLen(int i) const {
  if (!matched_ || i < 0 || i >= RegExprGroupCount) return -1;
  int start = matcher_.GroupStart(i);
  int end = matcher_.GroupEnd(i);
  if (start < 0 || end < 0) return -1;
  return end - start;
}
