#pragma once
// The pictures of panning with the middle button: the icon drawn where
// panning began ("XR_MV", 32 × 32) and the eight cursors that point the way
// the view moves ("CR_MV_U" … "CR_MV_DR", TCursorId 1104 to 1111). They are
// drawn once, the first time they are needed.
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>

inline constexpr int kPanIconSize = 32;

const QImage& PanIconImage();
// The icon's rectangle centred on the origin.
QRect PanIconRect(QPoint origin);
// The cursor of a panning direction; the I-beam for an unknown identifier.
QCursor PanCursor(int cursorId);
