#pragma once
// Mouse modes of the view: a TMouseMode lives while a button is held (a
// panning mode possibly until a second click) and receives the moves and the
// release. The view creates a mode at a press, calls its MouseMove and
// MouseUp itself and frees it after the release.
//
//   TSelectMouseMode   extends the selection by characters, words or lines
//   TRectSelMouseMode  extends a column selection (Alt+drag)
//   TViewMoveMouseMode pans the view with the middle button
//
// A mode can also be hooked into the control's mouse events (OnMouseDown …),
// saving the handlers it replaces and putting them back when unhooked.
#include <QPoint>

#include <cstdint>
#include <functional>

#include "platform/KeyCodes.h"
#include "view/CustomScrivel.h"
#include "view/PanSpeed.h"

// Cursor identifiers a mode may ask for; 0 = no preference.
enum TCursorId : int {
  crNoPreference = 0,
  crPlatformDefault = -1,
  crArrow = -2,
  crIBeam = -4,
  crPanUp = 1104,         // "CR_MV_U"
  crPanDown = 1105,       // "CR_MV_D"
  crPanLeft = 1106,       // "CR_MV_L"
  crPanRight = 1107,      // "CR_MV_R"
  crPanUpLeft = 1108,     // "CR_MV_UL"
  crPanDownLeft = 1109,   // "CR_MV_DL"
  crPanUpRight = 1110,    // "CR_MV_UR"
  crPanDownRight = 1111,  // "CR_MV_DR"
};

// Units of a selection drag: the unit of the click that started it.
enum TSelectUnit : int { suChars = 1, suWords = 2, suLines = 3 };

class TMouseMode {
public:
  // The four mouse handlers of a control.
  struct THandlers {
    TCustomScrivel::TMouseEvent MouseDown;
    TCustomScrivel::TMouseMoveEvent MouseMove;
    TCustomScrivel::TMouseEvent MouseUp;
    TCustomScrivel::TMouseWheelEvent MouseWheel;
  };

  // Hooks the mode into the control's events or unhooks it; answers the
  // previous state.
  virtual bool SetHooked(bool flag);
  // The mode's own handlers as control events.
  virtual void GetHandlers(THandlers& handlers);
  explicit TMouseMode(TCustomScrivel* control);
  virtual ~TMouseMode();
  // Base: the saved handler of the control, when there is one.
  virtual void MouseDown(TCustomScrivel* sender, Qt::MouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y);
  virtual void MouseUp(TCustomScrivel* sender, Qt::MouseButton button, TShiftState shift, int x, int y);
  virtual void MouseWheel(TCustomScrivel* sender, TShiftState shift, int delta, QPoint point, bool& handled);
  // The cursor the mode wants over the view (TCursorId), 0 for none.
  virtual int GetCursor(int hit);

  TCustomScrivel* Control() const { return control_; }
  bool Hooked() const { return hooked_; }

protected:
  TCustomScrivel* control_;

private:
  THandlers saved_;
  bool hooked_ = false;
};

class TSelectMouseMode : public TMouseMode {
public:
  // The selection the click made (start, length) and the unit it grows by.
  TSelectMouseMode(TCustomScrivel* control, int64_t initStart, int64_t initLength, TSelectUnit unit);
  void MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) override;
  TSelectUnit Unit() const { return unit_; }

private:
  // The new selection for the mouse at the text point (offsets); false
  // when it cannot be computed. `caretAtStart`: the moving end is the start.
  bool rangeFor(const TTextPoint& point, int64_t& start, int64_t& end, bool& caretAtStart);

  int64_t initStart_;
  int64_t initLength_;
  TSelectUnit unit_;
};

class TRectSelMouseMode : public TMouseMode {
public:
  using TMouseMode::TMouseMode;
  // Beyond the original behaviour (a zero-width column at the click): moves
  // extend the column selection from the click to the mouse.
  void MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) override;
};

class TViewMoveMouseMode : public TMouseMode {
public:
  // Starts panning at the point: captures the mouse, starts the step timer
  // and shows the panning icon.
  TViewMoveMouseMode(TCustomScrivel* control, QPoint origin);
  ~TViewMoveMouseMode() override;
  void MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) override;
  void MouseUp(TCustomScrivel* sender, Qt::MouseButton button, TShiftState shift, int x, int y) override;
  int GetCursor(int hit) override;
  // One panning step (the 30 ms timer).
  void Step();

  TPanSpeed Speed() const { return speed_; }
  TPanSpeed EffectiveSpeed() const;
  bool Continuing() const { return continuing_; }
  // Whether MouseUp ended the panning (else it goes on until the next click).
  bool Ended() const { return ended_; }

private:
  void end();

  QPoint origin_;
  TPanSpeed speed_;
  uint64_t startTime_ = 0;  // milliseconds; 0 once the view has scrolled
  bool continuing_ = false;
  bool ended_ = false;
};
