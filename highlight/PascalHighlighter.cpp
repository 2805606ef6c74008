/*
 * Sets up the shared program tokenizer for Pascal and adds Pascal-only behaviour on top of it. The
 * constructor chooses the comment delimiters, string and hex rules and the keyword lists.
 * PaintInit clears, and LineInit records, the line holding "property", so IsKeyword accepts the
 * property directives only on that painted line. kPascalStructure tells the structure analysis
 * which markers to leave for each keyword and state. FindDeclaration walks those markers to jump
 * between a routine's declaration and its implementation, and IsPascalText recognises a source by
 * its opening clause.
 */
#include "highlight/PascalHighlighter.h"

#include <cstring>

#include "highlight/HighlightedView.h"
#include "highlight/Highlighters.h"
#include "highlight/Tokenizer.h"
#include "platform/DebugOutput.h"
#include "util/StrUtils.h"
#include "view/BookmarkList.h"

// A semicolon-separated list, used by the highlighter through SetKeywords and by IsPascalText's
// tokenizer.
const char kPascalKeywords[] =
    "begin;end;if;then;else;while;do;repeat;until;for;case;of;set;procedure;function;constructor;destructor;"
    "class;record;array;interface;object;packed;private;protected;public;published;property;try;finally;except;"
    "on;raise;unit;program;library;package;implementation;uses;initialization;finalization;type;const;var;"
    "threadvar;out;asm;forward;external;label;goto;and;or;xor;not;shl;shr;in;mod;div;virtual;override;abstract;"
    "overload;reintroduce;dynamic;fastcall;assembler;register;stdcall;safecall;pascal;cdecl;message;string;"
    "resourcestring;nil;inherited;with;to;downto;is;as;export;exports;absolute;requires;contains;deprecated;"
    "dispinterface;platform;break;continue;";
// Each value is the keyword number that the first column of a kPascalStructure row refers to;
// class and object share 5, so one row serves both.
const char kPascalStructureKeywords[] =
    "procedure=1;function=2;constructor=3;destructor=4;class=5;object=5;record=6;array=7;packed=8;"
    "implementation=9;unit=10;program=11;package=12;library=13;forward=14;end=15;of=16";
// Looked up only by IsKeyword, and only while the painted line is the one LineInit found holding
// "property".
const char kPascalPropertyKeywords[] = "read;write;stored;default;dispid;index;implements;";

namespace {

// States: 1 start of file, 16 interface part, 64 implementation part (or a
// program, package or library), 112 class body, 0 inside a record or array type.
constexpr int16_t kAny = TStructureRow::kAnyState;
constexpr int16_t kNone = TStructureRow::kNoState;
// The character sets given in the routine rows; the rows for keyword 2 (function) add ':' to the
// other routines' set.
constexpr const char* kToParamsOrEnd = "(;";
constexpr const char* kToParamsResultOrEnd = "(;:";

// Each row pairs a keyword number from kPascalStructureKeywords with the state it applies in. The
// same routine keyword leaves a plain name marker in the implementation part (64), an interface
// routine marker in the interface part (16) and a class routine marker in a class body (112).
// FindDeclaration depends on exactly these three kinds.
constexpr TStructureRow kPascalStructure[] = {
    {1, 64, kNone, kToParamsOrEnd, false, nullptr, kNameMarker},
    {2, 64, kNone, kToParamsResultOrEnd, false, nullptr, kNameMarker},
    {3, 64, kNone, kToParamsOrEnd, false, nullptr, kNameMarker},
    {4, 64, kNone, kToParamsOrEnd, false, nullptr, kNameMarker},
    {1, 16, kNone, kToParamsOrEnd, false, nullptr, kInterfaceRoutineMarker},
    {2, 16, kNone, kToParamsResultOrEnd, false, nullptr, kInterfaceRoutineMarker},
    {1, 112, kNone, kToParamsOrEnd, false, nullptr, kClassRoutineMarker},
    {2, 112, kNone, kToParamsResultOrEnd, false, nullptr, kClassRoutineMarker},
    {3, 112, kNone, kToParamsOrEnd, false, nullptr, kClassRoutineMarker},
    {4, 112, kNone, kToParamsOrEnd, false, nullptr, kClassRoutineMarker},
    {5, kAny, 112, nullptr, true, "end", kNameMarker},  // class, object
    {6, 16, kNone, nullptr, true, "end", kNameMarker},  // record
    {7, 16, kNone, nullptr, true, ";", kNameMarker},    // array
    {6, 64, kNone, nullptr, true, "end", kNameMarker},
    {7, 64, kNone, nullptr, true, ";", kNameMarker},
    {8, kAny, kNone, nullptr, true, nullptr, kNameMarker},  // packed
    {10, 1, 16, ";", false, nullptr, kNameMarker},          // unit
    {9, kAny, 64, nullptr, false, nullptr, 0},              // implementation
    {11, 1, 64, ";", false, nullptr, kNameMarker},          // program
    {12, 1, 64, ";", false, nullptr, kNameMarker},          // package
    {13, 1, 64, ";", false, nullptr, kNameMarker},          // library
    {16, kAny, kNone, ";", false, nullptr, 0},              // of: the token after it is consumed
};

}  // namespace

TPascalHighlighter::TPascalHighlighter() {
  PascalStrings = true;
  DollarHex = true;
  DoubleQuote = false;
  // GetToken tests SymbolSet before its word branch, so these characters would otherwise be eaten
  // by symbol runs: '_' must reach the identifier branch, and the rest start Pascal strings,
  // character codes, hex numbers and comments.
  for (char c : {'#', '$', '\'', '_', '{'}) SymbolSet.reset(static_cast<uint8_t>(c));
  BlockOpen1 = "{";
  BlockClose1 = "}";
  BlockOpen2 = "(*";
  BlockClose2 = "*)";
  LineComment = "//";
  SetKeywords(kPascalKeywords);
  StructureKeywords = kPascalStructureKeywords;
  // Acquired here and released in the destructor, so each highlighter holds one reference for its
  // whole life.
  propertyWords_ = TKeywordList::AcquireShared(kPascalPropertyKeywords);
}

TPascalHighlighter::~TPascalHighlighter() { propertyWords_->Release(); }

void TPascalHighlighter::InitHighlighter() { SetDefaultStyles(); }

std::span<const TStructureRow> TPascalHighlighter::StructureTable() const { return kPascalStructure; }

void TPascalHighlighter::PaintInit(THighlightedView* view, TDrawLineInfo& info) {
  TProgHighlighter::PaintInit(view, info);
  // No line counts as a property line until LineInit sees "property" during this paint.
  propertyLine_ = -1;
}

void TPascalHighlighter::LineInit(TDrawLineInfo& info) {
  TProgHighlighter::LineInit(info);
  // Any occurrence on the line counts, even inside a comment or a string, and it lasts only while
  // that line is painted.
  if (ICPos("property", info.LineText) > 0) propertyLine_ = info.Line;
}

bool TPascalHighlighter::IsKeyword(const char* p, int32_t n, int32_t& wordLength) {
  if (TProgHighlighter::IsKeyword(p, n, wordLength)) return true;
  // The base call leaves wordLength at zero when it rejects the first character, so the length
  // check keeps the property list from being asked about an empty word.
  return wordLength >= 1 && propertyLine_ >= 0 && PaintedLine() == propertyLine_ &&
         propertyWords_->KeywordValue(p, wordLength) != 0;
}

namespace {

// The three marker kinds that carry a routine or type name; the caret's declaration is the last of
// any of them.
bool isRoutineMarker(const TMarker* m) {
  return m->Id == kNameMarker || m->Id == kInterfaceRoutineMarker || m->Id == kClassRoutineMarker;
}

}  // namespace

int64_t TPascalHighlighter::FindDeclaration(int direction, int64_t offset) {
  // The partner may lie anywhere in the text.
  CompleteAnalysis();
  // Analysis may have stopped at the painted part, and a partner further on would otherwise have
  // no marker yet.
  THighlightedView* v = View();
  TBookmarkList* markers = v ? v->ViewMarkers() : nullptr;
  if (!markers) return offset;
  TTextPoint caret;
  if (!v->ViewOffsetToPoint(offset, caret)) return offset;
  int64_t lineEnd = 0;
  // Offset of the caret line's last character: one before the next line's start, or the text
  // length when the caret is on the last line.
  if (v->ViewPointToOffset({0, caret.Line + 1}, lineEnd))
    --lineEnd;
  else
    lineEnd = v->ViewTextLength();

  // The declaration the caret's line belongs to.
  const TMarker* p = nullptr;
  // Markers run in text order, so the last routine marker up to the line end is the one the
  // caret's line belongs to. For example, with markers at 10 and 200 and the line ending at 150, p
  // is the marker at 10.
  for (const TMarker* m = markers->First(); m && m->Offset <= lineEnd; m = m->Next)
    if (isRoutineMarker(m)) p = m;
  if (!p) return offset;
  // A marker's Value is the length of its name, so the name is read from the view at the marker's
  // offset.
  auto nameOf = [&](const TMarker* m) { return ReadViewText(m->Offset, m->Value); };
  auto named = [&](const TMarker* m, int32_t id, const std::string& name) {
    // Id and length are compared first, so the view text is read only for markers whose length
    // already matches.
    return m->Id == id && m->Value == static_cast<int32_t>(name.size()) && AnsiSameText(nameOf(m), name);
  };
  // The nearest earlier marker with that id, or null when none comes before m.
  auto nearestBefore = [](const TMarker* m, int32_t id) {
    for (m = m->Prev; m && m->Id != id; m = m->Prev) {
    }
    return m;
  };
  const std::string name = nameOf(p);

  // An interface declaration looks forward for a plain name marker with the same name, which is
  // the kind the implementation part leaves.
  if (p->Id == kInterfaceRoutineMarker && direction > 0) {
    Debug("Search proc-implem for \"%s\"", name);
    for (const TMarker* m = p->Next; m; m = m->Next)
      if (named(m, kNameMarker, name)) return m->Offset;
    return offset;
  }
  if (p->Id == kClassRoutineMarker && direction > 0) {
    Debug("Searching class-proc \"%s\"", name);
    // The owning class is the nearest plain name marker before the method, so the search is for
    // "ClassName.Method" anywhere in the text.
    const TMarker* cls = nearestBefore(p, kNameMarker);
    if (!cls) return offset;
    const std::string className = nameOf(cls);
    Debug("ClassName is \"%s\"", className);
    const std::string full = className + "." + name;
    for (const TMarker* m = markers->First(); m; m = m->Next)
      if (named(m, kNameMarker, full)) return m->Offset;
    return offset;
  }
  const size_t dot = name.find('.');
  // Going back works from an implementation name, plain or dotted, or from a dotted class routine
  // name.
  if (direction < 0 && (p->Id == kNameMarker || (p->Id == kClassRoutineMarker && dot != std::string::npos))) {
    Debug("Searching ProcDeclaration for \"%s\"", name);
    if (dot == std::string::npos) {
      // Only markers before p are searched, since the interface declaration comes before the
      // implementation.
      for (const TMarker* m = markers->First(); m && m != p; m = m->Next)
        if (named(m, kInterfaceRoutineMarker, name)) return m->Offset;
      return offset;
    }
    const std::string className = name.substr(0, dot);
    const std::string method = name.substr(dot + 1);
    const TMarker* from = markers->First();
    // For "TFoo.Bar", each round finds the next name marker "TFoo" before the caret, then the next
    // class routine marker "Bar" after it. The match is kept only if that routine's nearest
    // preceding name marker is "TFoo"; otherwise the search resumes after the routine, for at most
    // 128 rounds.
    for (int round = 0; round < 128 && from; ++round) {
      const TMarker* cls = from;
      while (cls && cls->Offset < offset && !named(cls, kNameMarker, className)) cls = cls->Next;
      if (!cls || cls->Offset >= offset) break;
      const TMarker* decl = cls->Next;
      while (decl && decl->Offset < offset && !named(decl, kClassRoutineMarker, method)) decl = decl->Next;
      if (!decl || decl->Offset >= offset) break;
      const TMarker* owner = nearestBefore(decl, kNameMarker);
      if (owner && named(owner, kNameMarker, className)) return decl->Offset;
      from = decl->Next;
    }
  }
  return offset;
}

TCustomHighlighter* CreatePascalHighlighter(THighlighterOwner* owner) {
  // An owner that already has a highlighter with the Pascal tag gets that one back, and no second
  // one is made.
  if (TCustomHighlighter* h = FindOwnedHighlighter(HighlighterClassOf<TProgHighlighter>(), owner, kPascalHighlighterTag))
    return h;
  auto* h = new TPascalHighlighter;
  h->Tag = kPascalHighlighterTag;
  h->Setup(owner);
  return h;
}

// The file name is ignored. For "unit Foo;", the first token is the keyword unit, Next reaches
// Foo, a further Next reaches ';', and the text is accepted.
bool IsPascalText(const std::string&, std::string_view text) {
  TTokenizer tok;
  TKeywordList* words = TKeywordList::AcquireShared(kPascalKeywords);
  tok.SetKeywords(words);
  words->Release();
  tok.SetLineComment("//");
  tok.SetBlockComments("{", "}", "(*", "*)");
  tok.SetText(text);
  if (!tok.Next() || !tok.IsKind(tkKeyword)) return false;
  if (!tok.TokenIs("unit") && !tok.TokenIs("program") && !tok.TokenIs("package") && !tok.TokenIs("library"))
    return false;
  if (!tok.Next()) return false;
  // A name that is itself a keyword is accepted too. With no name at all, the token after the
  // opening word must already be ';', so "program;" passes.
  if (tok.IsKind(tkIdent) || tok.IsKind(tkKeyword)) {
    if (!tok.Next()) return false;
    // A dotted unit name ("System.SysUtils") is one name.
    while (tok.IsKind(tkSymbol) && tok.TokenIs(".")) {
      if (!tok.Next() || !(tok.IsKind(tkIdent) || tok.IsKind(tkKeyword)) || !tok.Next()) return false;
    }
  }
  return tok.IsKind(tkSymbol) && tok.TokenIs(";");
}
