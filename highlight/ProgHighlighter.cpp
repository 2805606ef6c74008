/*
 * A general token colourer for program text, set up through public fields (delimiters, string
 * rules, SymbolSet, keywords). It is used as is for form files, generic code and SQL, and as the
 * base for Pascal. GetToken splits a line into whitespace, strings, numbers, comments, symbols,
 * keywords, names and identifiers. Block-comment state across lines and name positions come from
 * markers in the view's marker list, left by a TStructureAnalysis that TextInit starts and that
 * PaintInit, LineInit and idle work advance. PaintInit locates the nearest marker before the top
 * line once, and LineInit walks on from it while lines come in order. Views of one document share
 * one marker list, so clearing it restarts every other analysis on that list.
 */
#include "highlight/ProgHighlighter.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include "highlight/CharClass.h"
#include "highlight/HighlightedView.h"
#include "highlight/Highlighters.h"
#include "highlight/StructureAnalysis.h"
#include "highlight/Tokenizer.h"
#include "platform/DebugOutput.h"
#include "util/DiagLog.h"
#include "util/StrUtils.h"
#include "view/BookmarkList.h"

using charclass::is;

// The generic highlighter has no keywords; CreateSqlHighlighter sets this list on it.
const char kSqlKeywords[] =
    "select;update;delete;alter;insert;into;from;set;where;group;order;by;having;distinct;union;and;or;not;"
    "null;outer;inner;join;on;as;add;index;ascending;descending;unique;constraint;primary;trigger;foreign;"
    "references;cascade;no;action;grant;names;create;database;user;password;page_size;default;character;"
    "domain;date;integer;char;varchar;blob;sub_type;segment;size;collate;generator;to;table;default;key;"
    "term;for;do;active;inactive;before;after;position;begin;end;execute;declare;external;function;returns;"
    "double;variable;precision;value;entry_point;module_name;cstring;smallint;time;timestamp;decimal;double;"
    "numeric;exception;procedure;returns;is;";
// The only keywords of the form-file highlighter, which also recognises form files by these words
// in IsFormFileText.
const char kFormFileKeywords[] = "object;inherited;inline;end;";

namespace {

// Attr maps role number r to kAttribNames[r], so the entries follow the role numbering; rComment,
// for example, must find "Comment".
const char* const kAttribNames[] = {"Keyword", "Identifier", "Symbol", "String", "Digit", "Comment", "Name ident"};

bool isHex(char c) { return is(c, charclass::ccHex); }
bool isAsciiWord(char c) { return is(c, charclass::ccAsciiWord); }

}  // namespace

// Every printable ASCII character from '!' to '~' except digits and letters, '_' included; derived
// highlighters remove the characters that start their strings or names.
TProgHighlighter::TCharSet TProgHighlighter::DefaultSymbolSet() {
  TCharSet set;
  for (int c = 0x21; c <= 0x7E; ++c)
    if (c <= 0x2F || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || c >= 0x7B) set.set(static_cast<size_t>(c));
  return set;
}

TProgHighlighter::TProgHighlighter() : SymbolSet(DefaultSymbolSet()) {}

TProgHighlighter::~TProgHighlighter() {
  // The markers go while this part of the object exists; the base then
  // detaches from the view.
  TextDone();
  if (keywords_) keywords_->Release();
}

void TProgHighlighter::InitAttributes() {
  TCustomHighlighter::InitAttributes();
  for (const char* name : kAttribNames) AddAttrib(name);
}

// Role pointers are cached and looked up by name again only when AttribGeneration differs from the
// generation cached with them.
THiAttrib* TProgHighlighter::Attr(TRole role) {
  AttribCount();  // builds the list on first use
  if (rolesGeneration_ != AttribGeneration()) {
    for (int r = 0; r < kRoleCount; ++r) roles_[r] = FindAttrib(kAttribNames[r]);
    rolesGeneration_ = AttribGeneration();
  }
  return roles_[role];
}

void TProgHighlighter::SetKeywords(std::string_view text) {
  // The same text as the current list returns at once and keeps the shared list. An empty text
  // leaves no list and an empty start set, so IsKeyword fails at its first test.
  if (keywords_ && keywords_->Source().size() == text.size() && AnsiCmp(keywords_->Source(), text) == 0) return;
  if (keywords_) keywords_->Release();
  keywords_ = nullptr;
  keywordStart_.reset();
  if (text.empty()) return;
  keywords_ = TKeywordList::AcquireShared(text);
  // keywordStart_ lets IsKeyword reject a token by its first character before scanning the word.
  keywordStart_ = keywords_->FirstCharSet();
}

void TProgHighlighter::SetDefaultStyles() {
  AddAttrib("Keyword")->SetStyle(fsBold);
  AddAttrib("Comment")->SetStyle(fsItalic);
  AddAttrib("Digit")->SetColor(0, clBlue);
  AddAttrib("String")->SetColor(0, clNavy);
  AddAttrib("Name ident")->SetStyle(fsUnderline);
}

// -1 when no line is being painted, which never equals a real line number.
int64_t TProgHighlighter::PaintedLine() const { return CurLine() ? CurLine()->Line : -1; }

bool TProgHighlighter::IsKeyword(const char* p, int32_t n, int32_t& wordLength) {
  wordLength = 0;
  if (n <= 0 || !keywordStart_.test(static_cast<uint8_t>(p[0]))) return false;
  while (wordLength < n && isAsciiWord(p[wordLength])) ++wordLength;
  // The whole ASCII word is looked up, so "beginx" is not taken as "begin"; wordLength keeps the
  // word's length even when the lookup fails.
  return keywords_ && wordLength > 0 && keywords_->KeywordValue(p, wordLength) != 0;
}

// Length of a Pascal string made of quoted parts and #nn or #$hh codes in any order. For example,
// 'It''s'#13#10 is 13 characters: 7 quoted and 3 for each code.
int32_t TProgHighlighter::pascalStringLength(const char* p, const char* end) const {
  const char* q = p;
  while (q < end) {
    if (*q == '\'') {
      // A quoted part; '' inside stands for a quote; it ends at the line end
      // when the closing quote is missing.
      ++q;
      while (q < end && *q != '\r' && *q != '\n') {
        if (*q++ == '\'') {
          if (q < end && *q == '\'') {
            ++q;
            continue;
          }
          break;
        }
      }
    } else if (*q == '#') {
      ++q;
      if (q < end && *q == '$') {
        for (++q; q < end && isHex(*q); ++q) {
        }
      } else {
        while (q < end && is(*q, charclass::ccDigit)) ++q;
      }
    } else {
      // Any character that neither starts a quoted part nor is '#' ends the string.
      break;
    }
  }
  return static_cast<int32_t>(q - p);
}

// Colours up to and including the open comment's closer, or the whole rest when there is none; in
// that case commentState_ stays set, so the next token on this line is still comment.
bool TProgHighlighter::commentToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib) {
  const std::string& opener = commentState_ == 1 ? BlockOpen1 : BlockOpen2;
  const std::string& closer = commentState_ == 1 ? BlockClose1 : BlockClose2;
  // The closer of a comment that opens at this token is looked for after its opener.
  const size_t from = commentStartCol_ == Column() ? std::min(opener.size(), static_cast<size_t>(length)) : 0;
  const std::string_view rest(text, static_cast<size_t>(length));
  // A pair with no closer runs to the end of the text given.
  const size_t at = closer.empty() ? std::string_view::npos : rest.find(closer, from);
  if (at == std::string_view::npos) {
    tokenLength = length;
  } else {
    tokenLength = static_cast<int32_t>(at + closer.size());
    commentState_ = 0;
  }
  attrib = Attr(rComment);
  return true;
}

bool TProgHighlighter::GetToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib) {
  // Returns false with a zero length when no branch takes the first character, and nullptr is
  // returned for whitespace runs.
  attrib = nullptr;
  tokenLength = 0;
  if (length <= 0) return false;
  // Only a state set on this painted line counts: LineInit sets commentLine_ to the line, so a
  // state from an earlier line does not carry over.
  if (commentState_ && PaintedLine() == commentLine_) return commentToken(text, length, tokenLength, attrib);
  const char* end = text + length;
  const char c = text[0];
  const char* p = text + 1;
  if (static_cast<uint8_t>(c) <= ' ') {
    while (p < end && static_cast<uint8_t>(*p) <= ' ') ++p;
  } else if (c == '"' && DoubleQuote) {
    while (p < end && *p != '\r' && *p != '\n') {
      const char ch = *p++;
      if (ch == '"') break;
      // A backslash escapes the next character, so \" does not end the string; at the line end it
      // escapes nothing.
      if (ch == '\\' && p < end && *p != '\r' && *p != '\n') ++p;
    }
    attrib = Attr(rString);
  } else if ((c == '#' || c == '\'') && PascalStrings) {
    p = text + pascalStringLength(text, end);
    attrib = Attr(rString);
  } else if (c == '$' && DollarHex) {
    while (p < end && isHex(*p)) ++p;
    attrib = Attr(rDigit);
  } else if (is(c, charclass::ccDigit)) {
    // "0x1F" is a 4-character token; "0x" followed by no hex digit is still taken as a 2-character
    // number.
    if (length > 1 && text[1] == 'x') {
      for (p = text + 2; p < end && isHex(*p); ++p) {
      }
    } else {
      p = ScanDecimalNumber(text, end);
    }
    attrib = Attr(rDigit);
  } else if (startsAt(text, end, LineComment)) {
    // A line comment takes the rest of the given text.
    p = end;
    attrib = Attr(rComment);
  } else if (startsAt(text, end, BlockOpen1) || startsAt(text, end, BlockOpen2)) {
    // State 1 or 2 selects the delimiter pair. The start column lets commentToken skip the opener
    // itself when searching for the closer.
    commentState_ = startsAt(text, end, BlockOpen1) ? 1 : 2;
    commentLine_ = PaintedLine();
    commentStartCol_ = Column();
    return commentToken(text, length, tokenLength, attrib);
  } else if (SymbolSet.test(static_cast<uint8_t>(c))) {
    // A run of punctuation stops before a comment opener, so "=/*" shows the comment.
    while (p < end && SymbolSet.test(static_cast<uint8_t>(*p)) && !commentOpenerAt(p, end)) ++p;
    attrib = Attr(rSymbol);
  } else {
    int32_t wordLength = 0;
    if (IsKeyword(text, length, wordLength)) {
      p = text + wordLength;
      attrib = Attr(rKeyword);
    } else if (is(c, charclass::ccAsciiWord) && !is(c, charclass::ccDigit)) {
      // LineInit stored the column and length of a name marker on this line. A word starting
      // exactly there takes the marker's whole length, which may span a dotted name such as
      // "TFoo.Bar" in one token; keywords are tested first and win.
      if (nameCol_ >= 0 && nameCol_ == Column() && nameLength_ > 0) {
        p = text + std::min(nameLength_, length);
        attrib = Attr(rName);
      } else {
        while (p < end && isAsciiWord(*p)) ++p;
        attrib = Attr(rIdentifier);
      }
    } else {
      return false;
    }
  }
  tokenLength = static_cast<int32_t>(p - text);
  return true;
}

namespace {

bool isCommentMarker(const TMarker* m) { return m->Id == kCommentOpenMarker || m->Id == kCommentCloseMarker; }

}  // namespace

void TProgHighlighter::PaintInit(THighlightedView* view, TDrawLineInfo& info) {
  TCustomHighlighter::PaintInit(view, info);
  // No name is shown until the marker scan below finds one in the visible range.
  firstNameLine_ = -1;
  walk_ = {};
  THighlightedView* v = View();
  TBookmarkList* markers = v ? v->ViewMarkers() : nullptr;
  if (!markers) return;
  int64_t first = 0, count = 0;
  v->ViewVisibleLines(first, count);
  int64_t top = 0, limit = 0;
  if (!v->ViewPointToOffset({0, first}, top)) return;
  // When the line after the last visible one does not exist, the limit is the text end.
  if (!v->ViewPointToOffset({0, first + count}, limit)) limit = v->ViewTextLength();
  // The analysis reads as far as this paint shows; idle time reads on.
  analyseThrough(limit);
  if (!AnalysisDone()) ScheduleIdleWork(*this);
  // One lookup per paint: the nearest marker of ours before the top line.
  // From it the walk goes back to the comment state at the top and forward
  // to the first name shown; LineInit then walks on line by line.
  int64_t at = top - 1;
  // The marker search works on at, which, as used here, comes back as the found marker's offset
  // for FindMarker to fetch the node.
  const int32_t id = markers->FindMarkerBefore(
      at, {kCommentOpenMarker, kCommentCloseMarker, kNameMarker, kInterfaceRoutineMarker, kClassRoutineMarker});
  if (id != -1) walk_.Node = markers->FindMarker(id, at);  // -1: none before the top
  // Walks back to the last comment marker at or before that node, which decides whether the top
  // line starts inside a block comment; this is skipped without block comments.
  for (const TMarker* m = walk_.Node; m && HasBlockComments(); m = m->Prev) {
    if (isCommentMarker(m)) {
      walk_.LastComment = m;
      break;
    }
  }
  // The first name marker at or after the top gives firstNameLine_; lines above it skip the name
  // search in LineInit.
  for (const TMarker* m = walk_.Node ? walk_.Node->Next : markers->First(); m && m->Offset <= limit; m = m->Next) {
    if (m->Id == kNameMarker && m->Offset >= top) {
      TTextPoint point;
      if (v->ViewOffsetToPoint(m->Offset, point)) firstNameLine_ = point.Line;
      break;
    }
  }
  // Everything before top has been walked, and LineInit continues in order only for lines starting
  // after To.
  walk_.To = top - 1;
  walk_.Valid = true;
}

void TProgHighlighter::LineInit(TDrawLineInfo& info) {
  commentState_ = 0;
  commentLine_ = info.Line;
  commentStartCol_ = -1;
  nameCol_ = -1;
  THighlightedView* v = View();
  TBookmarkList* markers = v ? v->ViewMarkers() : nullptr;
  int64_t lineStart = 0;
  if (!markers || !v->ViewPointToOffset({0, info.Line}, lineStart)) return;
  // A line beyond what the paint began with (or painted without PaintInit).
  analyseThrough(lineStart + static_cast<int64_t>(info.LineText.size()) + 2);
  // No name marker was found in the shown range, or this line lies above the first one, so this
  // line needs no name lookup.
  const bool wantName = firstNameLine_ >= 0 && info.Line >= firstNameLine_;
  int64_t nextStart = 0;
  // The last line has no next line, so one past the text length lets a name that ends at the text
  // end count.
  if (wantName && !v->ViewPointToOffset({0, info.Line + 1}, nextStart)) nextStart = v->ViewTextLength() + 1;
  // The comment state is decided at the first visible character.
  const int64_t firstVisible = lineStart + info.CutChars;
  int64_t openerAt = -1;

  if (walk_.Valid && walk_.To < lineStart) {
    // Walk on from the previous line: every marker before this line, then
    // look at this line's markers without passing them.
    const TMarker* n = walk_.Node ? walk_.Node->Next : markers->First();
    // Advances the walk over every marker before this line, remembering the last comment marker
    // among them.
    for (; n && n->Offset < lineStart; n = n->Next) {
      if (isCommentMarker(n)) walk_.LastComment = n;
      walk_.Node = n;
    }
    walk_.To = lineStart - 1;
    const TMarker* comment = walk_.LastComment;
    // Scans to just after the first visible character, or to the next line when a name is wanted,
    // without moving walk_.Node, so the next line sees these markers again.
    const int64_t end = std::max(firstVisible + 1, wantName ? nextStart : 0);
    bool nameSeen = !wantName;
    for (; n && n->Offset < end; n = n->Next) {
      // With CutChars 4, a comment marker at column 2 of this line counts and one at column 6 does
      // not.
      if (n->Offset <= firstVisible && isCommentMarker(n)) comment = n;
      if (!nameSeen && n->Id == kNameMarker && n->Offset < nextStart) {
        nameCol_ = static_cast<int32_t>(n->Offset - lineStart);
        nameLength_ = n->Value;
        nameSeen = true;
      }
    }
    // Only an open marker means a comment is running at the first visible character; a close
    // marker or none means it is not.
    if (comment && comment->Id == kCommentOpenMarker) openerAt = comment->Offset;
  } else {
    // Lines out of order: look each up on its own.
    int64_t at = firstVisible;
    // Out of order, each line pays its own searches: the last comment marker before the first
    // visible character, and the first name marker on the line.
    if (markers->FindMarkerBefore(at, {kCommentOpenMarker, kCommentCloseMarker}) == kCommentOpenMarker) openerAt = at;
    if (wantName) {
      at = lineStart;
      int32_t value = 0;
      if (markers->FindMarkerInRange(at, kNameMarker, value, kNameMarker, nextStart - 1) == kNameMarker &&
          at < nextStart) {
        nameCol_ = static_cast<int32_t>(at - lineStart);
        nameLength_ = value;
      }
    }
  }
  if (openerAt >= 0 && HasBlockComments()) {
    // Reads enough of the opener, capped at 15 characters, to tell which of the two delimiter
    // pairs it was.
    const size_t longest = std::min<size_t>(15, std::max(BlockOpen1.size(), BlockOpen2.size()));
    const std::string head = ReadViewText(openerAt, static_cast<int32_t>(longest));
    if (!BlockOpen1.empty() && head.starts_with(BlockOpen1))
      commentState_ = 1;
    else if (!BlockOpen2.empty() && head.starts_with(BlockOpen2))
      commentState_ = 2;
  }
}

void TProgHighlighter::TextChanged(int64_t offset, int64_t delta) {
  walk_.Valid = false;  // markers may have gone
  // When the analysis cannot follow the edit, its markers are cleared and it starts again in idle
  // time; a restart already pending skips the question.
  if (analysis_ && !restartAnalysis_ && !analysis_->TextChanged(offset, delta)) {
    restartAnalysis_ = clearMarkers_ = true;
    ScheduleIdleWork(*this);
  }
  // Text the analysis has not read yet it reads as it is then.
  if (analysis_ && (restartAnalysis_ || offset >= analysis_->Covered())) return;
  // Only a deletion can join the characters of an opener or closer that
  // no analysis has seen; insertions wait for the next TextInit.
  if (delta >= 0 || !View() || !HasBlockComments()) return;
  TBookmarkList* markers = View()->ViewMarkers();
  if (!markers) return;
  // The text now at the deletion point is checked against the delimiters, so a deletion that
  // brings '(' and '*' together records an open marker there.
  const std::string head = ReadViewText(offset, 4);
  auto begins = [&](const std::string& s) { return !s.empty() && head.starts_with(s); };
  if (begins(BlockOpen1) || begins(BlockOpen2))
    markers->SetMarker(kCommentOpenMarker, 0, offset);
  else if (begins(BlockClose1) || begins(BlockClose2))
    markers->SetMarker(kCommentCloseMarker, 0, offset);
}

namespace {

// The marker ids the analysis leaves; they are always removed together.
const std::vector<int32_t> kAnalysisMarkerIds = {kCommentOpenMarker, kCommentCloseMarker, kNameMarker,
                                                 kInterfaceRoutineMarker, kClassRoutineMarker};

// The highlighters that analyse a text. Views of one document share the
// buffer's marker list: when one highlighter clears it, the others' analyses
// read their text again.
std::vector<TProgHighlighter*>& analysing() {
  // A function-local static, so the list exists before the first highlighter registers and is
  // shared by all of them.
  static std::vector<TProgHighlighter*> list;
  return list;
}

}  // namespace

void TProgHighlighter::TextDone() {
  // Runs from TextInit and from the destructor. It cancels idle work and drops the analysis before
  // the markers go, then makes other analyses on the same list start over.
  walk_.Valid = false;
  CancelIdleWork(*this);
  std::erase(analysing(), this);
  analysis_.reset();
  restartAnalysis_ = clearMarkers_ = false;
  if (!View()) return;
  if (TBookmarkList* markers = View()->ViewMarkers()) {
    markers->RemoveMarkers(kAnalysisMarkerIds);
    markersCleared(markers);
  }
}

void TProgHighlighter::markersCleared(TBookmarkList* markers) {
  for (TProgHighlighter* other : analysing()) {
    // Only analyses on this same marker list are restarted, and their walk is invalidated because
    // it may point at removed markers.
    if (other == this || !other->analysis_ || other->analysis_->Markers() != markers) continue;
    other->restartAnalysis_ = true;
    other->walk_.Valid = false;
    ScheduleIdleWork(*other);
  }
}

void TProgHighlighter::TextInit() {
  TextDone();
  // An empty text or a view without markers gets no analysis, and AnalysisDone then reports done.
  if (!View() || View()->ViewTextLength() <= 0 || !View()->ViewMarkers()) return;
  startAnalysis();
}

void TProgHighlighter::startAnalysis() {
  analysis_ = std::make_unique<TStructureAnalysis>(*this, *View(), *View()->ViewMarkers());
  restartAnalysis_ = clearMarkers_ = false;
  // The highlighter joins the list once, however often the analysis restarts.
  if (std::find(analysing().begin(), analysing().end(), this) == analysing().end()) analysing().push_back(this);
}

void TProgHighlighter::analyseThrough(int64_t offset, std::chrono::steady_clock::time_point deadline) {
  if (!analysis_ || !View()) return;
  TBookmarkList* markers = View()->ViewMarkers();
  if (!markers) return;
  // The view now has a different marker list: the analysis starts over on it without clearing,
  // since its old markers belong to the other list.
  if (analysis_->Markers() != markers) {
    restartAnalysis_ = true;
    clearMarkers_ = false;
  }
  if (restartAnalysis_) {
    walk_.Valid = false;
    if (clearMarkers_) {
      markers->RemoveMarkers(kAnalysisMarkerIds);
      markersCleared(markers);
    }
    startAnalysis();
  }
  // Once the analysis is done, no further work is done until TextChanged, markersCleared or a list
  // change asks for a restart.
  if (analysis_->Done()) return;
  try {
    if (analysis_->RunTo(offset, deadline)) {
      Debug("ProgHighlighter.Parse, Time=%d",
            static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(analysis_->TimeSpent()).count()));
    }
  } catch (...) {
    // A text that cannot be read on is coloured with what was found so far.
    LogException(nullptr, "TProgHighlighter.TextInit");
    analysis_->Abandon();
  }
}

void TProgHighlighter::CompleteAnalysis() { analyseThrough(std::numeric_limits<int64_t>::max()); }

// A missing analysis counts as done; a pending restart counts as not done even when the old
// analysis had finished.
bool TProgHighlighter::AnalysisDone() const { return !analysis_ || (!restartAnalysis_ && analysis_->Done()); }

bool TProgHighlighter::IdleWork(std::chrono::steady_clock::time_point deadline) {
  analyseThrough(std::numeric_limits<int64_t>::max(), deadline);
  // True while work remains, so idle time keeps calling until the analysis reaches the end.
  return !AnalysisDone();
}

// ---- the form-file and general program kinds

bool IsFormFileText(std::string_view text) {
  // The first word after leading blanks, at most 15 characters; "object Form1: TForm1" gives
  // "object".
  size_t i = 0;
  while (i < text.size() && static_cast<uint8_t>(text[i]) <= ' ') ++i;
  size_t j = i;
  while (j < text.size() && j - i < 15 && static_cast<uint8_t>(text[j]) > ' ') ++j;
  const std::string_view word = text.substr(i, j - i);
  for (const char* w : {"object", "inline", "inherited"})
    if (word.size() == std::strlen(w) && AnsiCmp(word, w) == 0) return true;
  return false;
}

TCustomHighlighter* CreateFormFileHighlighter(THighlighterOwner* owner) {
  if (TCustomHighlighter* h = FindOwnedHighlighter(HighlighterClassOf<TProgHighlighter>(), owner, kFormFileHighlighterTag))
    return h;
  auto* h = new TProgHighlighter;
  h->Tag = kFormFileHighlighterTag;
  // A form file has no line comments and no block comments, so GetToken never enters a comment
  // state.
  h->LineComment.clear();
  h->DollarHex = true;
  h->PascalStrings = true;
  h->DoubleQuote = false;
  // The quote starts Pascal strings, so it must not be eaten by symbol runs.
  h->SymbolSet.reset('\'');
  h->SetKeywords(kFormFileKeywords);
  h->SetDefaultStyles();
  // The form kind keeps the other default styles but has no "Comment" attribute.
  h->RemoveAttrib("Comment");
  h->Setup(owner);
  return h;
}

TCustomHighlighter* CreateGenProgHighlighter(THighlighterOwner* owner) {
  if (TCustomHighlighter* h = FindOwnedHighlighter(HighlighterClassOf<TProgHighlighter>(), owner, kGenProgHighlighterTag))
    return h;
  auto* h = new TProgHighlighter;
  h->Tag = kGenProgHighlighterTag;
  h->LineComment.clear();
  h->DollarHex = true;
  h->PascalStrings = true;
  h->DoubleQuote = true;
  // Both quote characters leave the symbol set: single quotes start Pascal strings and double
  // quotes start backslash-escaped strings.
  h->SymbolSet.reset('\'');
  h->SymbolSet.reset('"');
  h->BlockOpen1 = "/*";
  h->BlockClose1 = "*/";
  h->Setup(owner);
  return h;
}

TCustomHighlighter* CreateSqlHighlighter(THighlighterOwner* owner) {
  // The generic factory may return an existing highlighter with the generic tag; the SQL keywords
  // are set on whatever it returns.
  TCustomHighlighter* h = CreateGenProgHighlighter(owner);
  if (auto* prog = dynamic_cast<TProgHighlighter*>(h)) prog->SetKeywords(kSqlKeywords);
  return h;
}

bool IsSqlText(const std::string& fileName, std::string_view text) {
  if (extComp(fileName, ".sql")) return true;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && static_cast<uint8_t>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  // Leading block comments are skipped; an unclosed one rejects the text.
  while (text.substr(i).starts_with("/*")) {
    const size_t close = text.find("*/", i + 2);
    if (close == std::string_view::npos) return false;
    i = close + 2;
    skipBlanks();
  }
  for (const char* w : {"select", "update", "delete", "alter", "create", "insert", "set"}) {
    const size_t n = std::strlen(w);
    if (text.size() > i + n && AnsiSame(text.data() + i, w, n) && static_cast<uint8_t>(text[i + n]) < '!') return true;
  }
  return false;
}
