#pragma once
// Counting mouse presses into single, double and triple clicks: a press
// counts on from the previous one when it comes within the double-click time
// and within the double-click distance of it (each axis); otherwise it is a
// single click again.
#include <cstdint>
#include <cstdlib>

struct TClickCounter {
  uint64_t LastTime = 0;  // milliseconds; 0 = no previous click to count on
  int LastX = 0, LastY = 0;
  int Count = 0;

  // Counts a press at (x, y) at `time`; answers the click count.
  int Press(uint64_t time, int x, int y, int doubleClickTime, int distanceX, int distanceY) {
    // A clock that went backwards counts as a long interval.
    const bool soon = LastTime != 0 && time >= LastTime && time - LastTime < static_cast<uint64_t>(doubleClickTime);
    const bool near = std::abs(x - LastX) <= distanceX && std::abs(y - LastY) <= distanceY;
    Count = soon && near ? Count + 1 : 1;
    LastTime = time;
    LastX = x;
    LastY = y;
    return Count;
  }
  // The next press starts again at one (a replayed click must not count on).
  void Forget() { LastTime = 0; }
};
