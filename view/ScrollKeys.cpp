/*
 * Turns a scroll-mode key into a scroll request: Page Up/Down, Home, End and the vertical arrows
 * become vertical codes, and Left and Right become column moves.
 */
#include "view/ScrollKeys.h"

bool ScrollModeKeyAction(uint16_t key, TShiftState shift, TScrollKeyAction& action) {
  if (shift & (ssShift | ssAlt)) return false;
  // The action is reset first, so a horizontal key keeps the default Code and a vertical key keeps
  // Columns at zero.
  action = TScrollKeyAction();
  switch (key) {
    case VK_PRIOR: action.Code = SB_PAGEUP; return true;
    case VK_NEXT: action.Code = SB_PAGEDOWN; return true;
    case VK_HOME: action.Code = SB_TOP; return true;
    case VK_END: action.Code = SB_BOTTOM; return true;
    case VK_UP: action.Code = SB_LINEUP; return true;
    case VK_DOWN: action.Code = SB_LINEDOWN; return true;
    case VK_LEFT:
    case VK_RIGHT: {
      const int32_t step = (shift & ssCtrl) ? kCtrlScrollColumns : 1;
      action.Vertical = false;
      action.Columns = key == VK_LEFT ? -step : step;
      return true;
    }
    default: return false;
  }
}
