#include "search/TextSearch.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace {

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool FindText(TFindSource& source, TTxFindInfo& request) {
  TTextSearch search;
  return search.Find(source, request);
}

bool TTextSearch::wholeWordAt(std::string_view text, int64_t pos, int64_t length) const {
  if (!wholeWords_ || length <= 0) return true;
  const auto byte = [&](int64_t i) { return static_cast<unsigned char>(text[static_cast<size_t>(i)]); };
  const int64_t end = pos + length;
  // A side of the match that is a word character must not continue a word.
  if (source_->IsWordByte(byte(pos)) && pos > 0 && source_->IsWordByte(byte(pos - 1))) return false;
  if (source_->IsWordByte(byte(end - 1)) && end < static_cast<int64_t>(text.size()) &&
      source_->IsWordByte(byte(end)))
    return false;
  return true;
}

bool TTextSearch::Find(TFindSource& source, TTxFindInfo& request) {
  source_ = &source;
  wholeWords_ = request.WholeWords();
  request.Flags &= static_cast<uint8_t>(~ffRestart);
  const bool regExp = request.RegExp();
  // A replace loop searches for the same text many times: the forms are
  // built once.
  const std::string_view plainText = regExp ? std::string_view() : std::string_view(request.FindText);
  const bool unicode = request.Flags & ffUnicode;
  if (!builtOnce_ || plainText != builtText_ || request.MatchCase() != builtMatchCase_ || unicode != builtUnicode_) {
    patterns_.Build(plainText, request.MatchCase(), unicode);
    builtText_.assign(plainText);
    builtMatchCase_ = request.MatchCase();
    builtUnicode_ = unicode;
    builtOnce_ = true;
  }
  if (request.FindText.empty()) return false;
  if (regExp) {
    regExpr_.SetIgnoreCase(!request.MatchCase());
    regExpr_.SetExpression(request.FindText);
    prepareRequiredLiteral();
  }

  const int64_t length = source.TextLength();
  const bool down = request.Down();
  if (length == 0) return false;
  // When the range is still a single offset (going up from 0), that offset
  // is searched: a replace loop going up must not miss a match at 0.
  if (request.From == request.To) request.To = down ? length : 0;

  for (;;) {
    const int64_t lo = std::min(request.From, request.To);
    const int64_t hi = std::max(request.From, request.To);
    int64_t pos = -1;
    int32_t found = 0;
    // A search going up from before the text's start, or down from beyond
    // its end, holds nothing; it may still wrap.
    const bool inText = down ? request.From <= length && hi >= 0 : request.From >= 0 && lo <= length;
    if (inText && (regExp ? findRegExp(source, request, std::max<int64_t>(lo, 0), std::min(hi, length), pos, found)
                          : findPlain(source, request, std::max<int64_t>(lo, 0), std::min(hi, length), pos, found))) {
      request.FoundPos = pos;
      request.FoundLen = found;
      return true;
    }
    const bool wholeText = lo == 0 && hi == length;
    if (!(request.Flags & ffWrap) || wholeText) return false;
    request.Flags &= static_cast<uint8_t>(~ffWrap);
    request.From = down ? 0 : length;
    request.To = down ? length : 0;
    request.AfterMatch = false;
  }
}

bool TTextSearch::findPlain(TFindSource& source, const TTxFindInfo& request, int64_t lo, int64_t hi,
                            int64_t& pos, int32_t& length) {
  const bool down = request.Down();
  auto scan = [&](std::string_view text, int64_t first, int64_t last) {
    const TMatchFilter filter =
        wholeWords_ ? TMatchFilter([&](int64_t at, int64_t n) { return wholeWordAt(text, at, n); }) : TMatchFilter();
    return down ? patterns_.ScanForward(text, first, last, length, filter)
                : patterns_.ScanBackward(text, first, last, length, filter);
  };

  if (const char* block = source.TextBlock()) {
    pos = scan(std::string_view(block, static_cast<size_t>(source.TextLength())), lo, hi);
    return pos >= 0;
  }
  const bool blockMode = (request.Flags & (ffUnicode | ffBlock)) || hasLineBreak(request.FindText);
  if (blockMode) {
    std::string copy;
    source.CopyText(copy);
    pos = scan(copy, lo, hi);
    return pos >= 0;
  }

  // Line by line; the lines are read without copying where the source can.
  std::string scratch;
  TFindLine line;
  if (!source.LineAt(down ? lo : hi, line, scratch)) return false;
  for (;;) {
    const int64_t at = scan(line.Text, lo - line.Start, hi - line.Start);
    if (at >= 0) {
      pos = line.Start + at;
      return true;
    }
    if (down ? (line.Next > hi || !source.NextLine(line, scratch))
             : (line.Start <= lo || !source.PreviousLine(line, scratch)))
      return false;
  }
}

void TTextSearch::prepareRequiredLiteral() {
  required_ = TFindVariant();
  const std::string& literal = regExpr_.RequiredLiteral();
  if (literal.empty()) return;
  if (!regExpr_.IgnoreCase()) {
    required_.Upper = required_.Lower = literal;
    return;
  }
  // The folded literal occurs in the folded subject exactly where the text
  // holds, at each place, the literal's byte or its upper-case form, as long
  // as no third byte folds onto a byte of the literal.
  const TCodePage& page = AnsiCodePage();
  for (int b = 0; b < 256; ++b) {
    const unsigned char folded = page.Lower(static_cast<unsigned char>(b));
    if (literal.find(static_cast<char>(folded)) == std::string::npos) continue;
    if (b != folded && b != page.Upper(folded)) return;
  }
  required_.Lower = literal;
  required_.Upper = page.UpperCase(literal);
}

bool TTextSearch::lineMayMatch(std::string_view text) const {
  if (required_.Length() == 0) return true;
  return ScanVariantForward(required_, text, 0, static_cast<int64_t>(text.size()), {}) >= 0;
}

bool TTextSearch::findRegExp(TFindSource& source, const TTxFindInfo& request, int64_t lo, int64_t hi,
                             int64_t& pos, int32_t& length) {
  const bool down = request.Down();
  // Where the previous match ended, no empty match is taken again.
  const int64_t noEmptyAt = request.AfterMatch && down ? request.From : -1;
  const char* block = source.TextBlock();
  const std::string_view blockText(block ? block : "", block ? static_cast<size_t>(source.TextLength()) : 0);
  const int64_t required = static_cast<int64_t>(required_.Length());

  std::string scratch;
  TFindLine line;
  if (!source.LineAt(down ? lo : hi, line, scratch)) return false;
  for (;;) {
    const int64_t textLength = static_cast<int64_t>(line.Text.size());
    const int64_t firstCol = std::max<int64_t>(lo - line.Start, 0);
    const int64_t lastCol = std::min<int64_t>(hi - line.Start, textLength);
    int64_t col = 0;
    if (firstCol <= lastCol && lineMayMatch(line.Text) &&
        matchInLine(line.Text, firstCol, lastCol, down, noEmptyAt - line.Start, col, length)) {
      pos = line.Start + col;
      return true;
    }
    if (down) {
      if (line.Next > hi || line.Next >= source.TextLength()) return false;
      if (block && required > 0) {
        // Straight to the line of the literal's next occurrence.
        const int64_t at = ScanVariantForward(required_, blockText, line.Next, source.TextLength(), {});
        if (at < 0 || !source.LineAt(at, line, scratch) || line.Start > hi) return false;
      } else if (!source.NextLine(line, scratch)) {
        return false;
      }
    } else {
      if (line.Start <= lo) return false;
      if (block && required > 0) {
        const int64_t at = ScanVariantBackward(required_, blockText, 0, line.Start - required, {});
        if (at < 0 || !source.LineAt(at, line, scratch)) return false;
      } else if (!source.PreviousLine(line, scratch)) {
        return false;
      }
    }
  }
}

bool TTextSearch::matchInLine(std::string_view text, int64_t firstCol, int64_t lastCol, bool down,
                              int64_t noEmptyAt, int64_t& col, int32_t& length) {
  // Matches are taken as a global search takes them: after an empty match
  // the next search starts one character further, and an empty match is not
  // taken where the previous one ended.
  int64_t start = down ? firstCol : 0;
  int64_t previousEnd = down ? noEmptyAt : -1;
  bool found = false;
  while (start <= lastCol && regExpr_.ExecFrom(text, static_cast<int>(start))) {
    const int64_t at = regExpr_.GroupPos(0) - 1;
    const int32_t n = regExpr_.GroupLen(0);
    if (at > lastCol) break;
    if ((n == 0 && at == previousEnd) || !wholeWordAt(text, at, n)) {
      start = at + 1;
      continue;
    }
    if (at >= firstCol) {
      col = at;
      length = n;
      found = true;
      if (down) return true;
    }
    previousEnd = at + n;
    start = n > 0 ? at + n : at + 1;
  }
  return found;
}
