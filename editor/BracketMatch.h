#pragma once
// Finding the partner of a bracket near the caret. The bracket characters
// come in pairs: an even index opens, the odd index after it closes
// ("()[]{}" when the highlighter names none). The search looks at most
// kBracketReach characters away from the bracket, reading the text in
// blocks of kBracketBlock, and keeps a stack of the characters it expects:
// the expected one closes a level, any other bracket character opens a
// level expecting its partner. Quotes and comments are not considered. The
// cost per caret move is therefore bounded, whatever the text.
#include <cstdint>
#include <functional>
#include <string_view>

constexpr std::string_view kDefaultBrackets = "()[]{}";
constexpr int64_t kBracketReach = 256;
constexpr int64_t kBracketBlock = 32;
constexpr int kBracketMaxDepth = 62;

// Copies count characters from offset into out; answers how many it copied
// (fewer at the end of the text).
using TTextBlockReader = std::function<int64_t(int64_t offset, int64_t count, char* out)>;

struct TBracketPair {
  int64_t Bracket = -1;   // the bracket found at or before the caret
  int64_t Partner = -1;   // its partner, -1 when none within reach
};

// The bracket at the caret (it wins) or the one before it, and its partner.
TBracketPair MatchBracketAt(const TTextBlockReader& read, int64_t textLength, int64_t caret,
                            std::string_view brackets);
// The partner of the bracket at `position`; -1 when the character there is
// no bracket or no partner lies within reach.
int64_t FindBracketPartner(const TTextBlockReader& read, int64_t textLength, int64_t position,
                           std::string_view brackets);
// The nearest opening bracket before `offset` (within reach) that is not
// closed again before it; -1 when none.
int64_t FindEnclosingOpenBracket(const TTextBlockReader& read, int64_t offset, std::string_view brackets);
