/*
 * Draws the panning pictures with QPainter when first asked for them. The icon is a white disc
 * with a black centre dot and four arrow heads, and it is kept in a function-local static. Each
 * direction gets a 32-pixel cursor made from the same upward arrow head, rotated to that
 * direction. The cursors are cached per identifier in a map owned by a QObject child of the
 * application, so they are destroyed along with it.
 */
#include "view/PanIcon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QTransform>

#include <map>

#include "view/MouseMode.h"

namespace {

// A filled arrow head pointing up from the centre of a square of `size`,
// `reach` pixels out from the centre.
QPolygonF arrowHead(qreal size, qreal reach, qreal width) {
  // The tip sits `reach` above the centre and the base is `width` lower, spreading `width` to each
  // side; for size 32, reach 12 and width 5 the points are (16,4), (11,9) and (21,9).
  const qreal c = size / 2;
  return QPolygonF({QPointF(c, c - reach), QPointF(c - width, c - reach + width),
                    QPointF(c + width, c - reach + width)});
}

// The shape turns about the square's centre: the centre is moved to the origin, rotated, then
// moved back; with y pointing down, 90 degrees turns up into right.
void drawRotated(QPainter& p, qreal size, qreal degrees, const QPolygonF& shape) {
  QTransform t;
  t.translate(size / 2, size / 2);
  t.rotate(degrees);
  t.translate(-size / 2, -size / 2);
  p.drawPolygon(t.map(shape));
}

QImage drawIcon() {
  QImage img(kPanIconSize, kPanIconSize, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  // The inset of 1.5 keeps the 1-pixel pen's stroke inside the 32-pixel square.
  p.drawEllipse(QRectF(1.5, 1.5, kPanIconSize - 3, kPanIconSize - 3));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(kPanIconSize / 2.0, kPanIconSize / 2.0), 2, 2);
  // Quarters 0 to 3 rotate the upward head by 0, 90, 180 and 270 degrees, giving up, right, down
  // and left.
  for (int quarter = 0; quarter < 4; ++quarter)
    drawRotated(p, kPanIconSize, quarter * 90, arrowHead(kPanIconSize, 12, 5));
  return img;
}

// The way each cursor points, in degrees clockwise from up.
int degreesOf(int cursorId) {
  switch (cursorId) {
    case crPanUp: return 0;
    case crPanUpRight: return 45;
    case crPanRight: return 90;
    case crPanDownRight: return 135;
    case crPanDown: return 180;
    case crPanDownLeft: return 225;
    case crPanLeft: return 270;
    case crPanUpLeft: return 315;
    default: return -1;
  }
}

QCursor drawCursor(int degrees) {
  const int size = 32;
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(size / 2.0, size / 2.0), 3, 3);
  drawRotated(p, size, degrees, arrowHead(size, 14, 7));
  p.end();
  // The hot spot is the centre, so the dot marks the mouse point.
  return QCursor(pix, size / 2, size / 2);
}

}  // namespace

const QImage& PanIconImage() {
  static const QImage icon = drawIcon();
  return icon;
}

QRect PanIconRect(QPoint origin) {
  return QRect(origin.x() - kPanIconSize / 2, origin.y() - kPanIconSize / 2, kPanIconSize, kPanIconSize);
}

QCursor PanCursor(int cursorId) {
  // The cursors hold pixmaps, which must go before the application does:
  // the cache belongs to the application object.
  struct Cache : QObject {
    using QObject::QObject;
    std::map<int, QCursor> cursors;
  };
  // QPointer turns null once the application deletes the cache, so a later call builds a fresh one
  // instead of using freed memory.
  static QPointer<Cache> cache;
  const int degrees = degreesOf(cursorId);
  // An identifier without a direction returns before the cache is touched.
  if (degrees < 0) return QCursor(Qt::IBeamCursor);
  if (!cache) cache = new Cache(QCoreApplication::instance());
  auto it = cache->cursors.find(cursorId);
  if (it == cache->cursors.end()) it = cache->cursors.emplace(cursorId, drawCursor(degrees)).first;
  return it->second;
}
