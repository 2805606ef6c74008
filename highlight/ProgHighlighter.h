#pragma once
// TProgHighlighter colours program text: comments, strings, numbers,
// keywords, identifiers, runs of punctuation and the names of declarations.
// It is configured by data (symbol set, comment strings, string and number
// options, keyword lists), so one class serves several languages.
//
// The analysis of the text (TStructureAnalysis) records in the view's marker
// list where block comments open and close and, for languages with a
// structure table, where declarations are. Painting a line then needs only
// the nearest comment marker before it: no look-back. TextInit only starts
// the analysis: a paint reads on as far as it shows, and idle time reads the
// rest, so a large text shows at once.
#include <bitset>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "highlight/CustomHighlighter.h"
#include "highlight/IdleWork.h"
#include "highlight/KeywordList.h"

struct TMarker;
class TBookmarkList;
class TStructureAnalysis;

// Marker identifiers in the view's marker list. Name markers carry the
// length of the name as their value.
constexpr int32_t kCommentOpenMarker = -87643;   // at the opener's first character
constexpr int32_t kCommentCloseMarker = -87642;  // at the closer's last character
constexpr int32_t kNameMarker = -120;            // a named declaration
constexpr int32_t kInterfaceRoutineMarker = -119;
constexpr int32_t kClassRoutineMarker = -118;

// One row of a structure table: on a structure keyword in a state, where the
// declared name is, which marker records it, and how the state changes.
struct TStructureRow {
  static constexpr int16_t kAnyState = -1;
  static constexpr int16_t kNoState = -1;

  uint8_t Keyword;        // value in the structure keyword list
  int16_t RequiredState;  // or kAnyState
  int16_t NewState;       // or kNoState
  // The name runs from the next token to the first of these characters (none:
  // no such name).
  const char* NameTerminators;
  bool NameBeforeEquals;  // the name is the token before a lone "="
  const char* Awaits;     // the token that ends this construct (none: nothing)
  int32_t Marker;         // 0: no marker
};

class TProgHighlighter : public TCustomHighlighter, private TIdleWorker {
public:
  static constexpr const char kClassName[] = "TProgHighlighter";
  using TCharSet = std::bitset<256>;

  TProgHighlighter();
  ~TProgHighlighter() override;

  void InitAttributes() override;
  bool GetToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib) override;
  void PaintInit(THighlightedView* view, TDrawLineInfo& info) override;
  void LineInit(TDrawLineInfo& info) override;
  void TextChanged(int64_t offset, int64_t delta) override;
  void TextInit() override;
  void TextDone() override;
  // Whether a keyword starts at p; wordLength is the length of the ASCII
  // word there (0 when p cannot start a keyword).
  virtual bool IsKeyword(const char* p, int32_t n, int32_t& wordLength);
  virtual std::span<const TStructureRow> StructureTable() const { return {}; }

  // Shares the keyword list of the text (none for an empty text).
  void SetKeywords(std::string_view text);
  TKeywordList* KeywordList() const { return keywords_; }
  // Keywords bold, comments italic, numbers blue, strings navy, declared
  // names underlined.
  void SetDefaultStyles();

  // ---- the language
  TCharSet SymbolSet;
  std::string LineComment = "//";
  std::string BlockOpen1, BlockClose1, BlockOpen2, BlockClose2;
  bool ZeroXHex = false;
  bool DollarHex = false;
  bool DoubleQuote = false;
  bool PascalStrings = false;  // '...' with '' inside, and #nn character codes
  std::string StructureKeywords;

  static TCharSet DefaultSymbolSet();

  // Reads the rest of the text now, so that every marker is recorded.
  void CompleteAnalysis();
  // The analysis has read the whole text (or there is none to read).
  bool AnalysisDone() const;

protected:
  bool HasBlockComments() const { return !BlockOpen1.empty() || !BlockOpen2.empty(); }
  int64_t PaintedLine() const;
  // The attributes by role, found again whenever the list changed.
  enum TRole { rKeyword, rIdentifier, rSymbol, rString, rDigit, rComment, rName, kRoleCount };
  THiAttrib* Attr(TRole role);

private:
  bool commentToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib);
  int32_t pascalStringLength(const char* p, const char* end) const;
  bool startsAt(const char* p, const char* end, const std::string& s) const {
    return !s.empty() && static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
  }
  bool commentOpenerAt(const char* p, const char* end) const {
    return startsAt(p, end, LineComment) || startsAt(p, end, BlockOpen1) || startsAt(p, end, BlockOpen2);
  }
  // Reads on until every marker up to the offset is recorded, the text ends
  // or the deadline passes; starts again from the top first when an edit or
  // another highlighter over the same markers asked for it.
  void analyseThrough(int64_t offset,
                      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
  void startAnalysis();
  // The markers of `markers` were removed: other analyses over them start again.
  void markersCleared(TBookmarkList* markers);
  bool IdleWork(std::chrono::steady_clock::time_point deadline) override;

  std::unique_ptr<TStructureAnalysis> analysis_;
  // Set when the analysis has to start again from the top; with
  // clearMarkers_ the markers recorded so far go first.
  bool restartAnalysis_ = false;
  bool clearMarkers_ = false;
  TKeywordList* keywords_ = nullptr;
  TCharSet keywordStart_;
  uint8_t commentState_ = 0;      // 0, or the kind (1, 2) of the open block comment
  int64_t commentLine_ = -1;      // the line the comment state is valid for
  int32_t commentStartCol_ = -1;  // where an opener of this line was found
  int64_t firstNameLine_ = -1;
  int32_t nameCol_ = -1;
  int32_t nameLength_ = 0;
  // During one paint, a walk over the marker list from the top line down,
  // so that each line costs the markers on it, wherever the text is.
  struct TPaintWalk {
    bool Valid = false;
    const TMarker* Node = nullptr;         // the last marker walked (none: before the first)
    const TMarker* LastComment = nullptr;  // the last comment marker walked
    int64_t To = -1;                       // every marker at or before this offset is walked
  } walk_;
  THiAttrib* roles_[kRoleCount] = {};
  uint32_t rolesGeneration_ = UINT32_MAX;
};

// The form-file content test: the first word is "object", "inline" or "inherited".
bool IsFormFileText(std::string_view text);

// Factories of the register: each shares an existing highlighter of its kind
// among the owner's.
TCustomHighlighter* CreateFormFileHighlighter(THighlighterOwner* owner);
TCustomHighlighter* CreateGenProgHighlighter(THighlighterOwner* owner);
TCustomHighlighter* CreateSqlHighlighter(THighlighterOwner* owner);
bool IsSqlText(const std::string& fileName, std::string_view text);

constexpr intptr_t kFormFileHighlighterTag = 0x11D7B863;
constexpr intptr_t kGenProgHighlighterTag = 0x11D7B864;

extern const char kSqlKeywords[];
extern const char kFormFileKeywords[];
