#pragma once
// The keys of a view without caret (scroll mode) as scroll requests: the
// paging and arrow keys move the view, not a caret.
#include <cstdint>

#include "platform/KeyCodes.h"

// Scroll request codes of the scroll bars and the scroll-mode keys.
enum TScrollCode : int {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

// What a scroll-mode key does: a vertical scroll request, or a horizontal
// move by columns.
struct TScrollKeyAction {
  bool Vertical = true;
  TScrollCode Code = SB_LINEDOWN;  // vertical
  int32_t Columns = 0;             // horizontal, negative to the left
};

// Columns Ctrl+Left and Ctrl+Right move the view.
inline constexpr int32_t kCtrlScrollColumns = 8;

// The action of a key in scroll mode; false for keys that do not scroll
// (and for any key with Shift or Alt).
bool ScrollModeKeyAction(uint16_t key, TShiftState shift, TScrollKeyAction& action);
