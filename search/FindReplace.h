#pragma once
// The find and replace commands over a search target: where a search starts
// (PrepareFind), interactive find next, replace and replace all.
#include <cstdint>
#include <string>
#include <string_view>

#include "search/FindInfo.h"
#include "search/SearchTarget.h"
#include "search/TextSearch.h"

// The texts of the commands' questions and messages.
inline constexpr const char* kRestartQuestion =
    "No occurence of \"%s\"\r\nfound in this direction!\r\nRestart from %s?";
inline constexpr const char* kNotFoundMessage = "No occurence of \"%s\"\r\nfound.";
inline constexpr const char* kReplacedMessage = "%1:d  occurences of \"%0:s\" replaced.";
inline constexpr const char* kReplaceAbortedMessage = "Replace operation aborted!";
inline constexpr const char* kReplaceProgressStatus = "R %d";

// Whether the selection is the current match of the request: for a regular
// expression any non-empty selection, otherwise a selection of the find
// text's length (twice it with the Unicode flag) that one of its forms matches.
bool SelectionIsMatch(TSearchTarget& target, const TTxFindInfo& request);

// Fills From and To: from the selection or the caret, from the top visible
// line, or over the whole text when restarting. After a selection that is the
// current match a regular-expression search starts where the selection ends
// and takes no empty match there (AfterMatch), so that find next steps
// through the matches of a line.
void PrepareFind(TSearchTarget& target, TTxFindInfo& request);

// Find next as the user gives it: prepares and performs the search, skips the
// current match, asks before wrapping, selects the match or says it is not
// there. When the only match is the one selected, it stays selected. From a
// bare caret a regular expression takes no empty match at the caret (an
// empty match leaves the caret where it was). Answers
// whether a match is selected.
bool FindNext(TSearchTarget& target, TTextSearch& search, TTxFindInfo& request);

// Replace (all = false: the next match only) or replace all. The request is
// built by the caller (find text, options, flags with ffWrap for wrapping and
// ffNoUndo for "Allow Undo" off). Replace all goes over the text once: when
// it wraps, it stops where it began. It finds every match in the text as it
// stands (as s///g does on a line: a replacement is never searched again, and
// "^" matches once per line), then replaces them all in one edit, one step of
// undo. Answers the number of replacements.
int ReplaceText(TReplaceTarget& target, TTextSearch& search, TTxFindInfo& request, std::string_view replaceText,
                bool all);
