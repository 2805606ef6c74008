/*
 * Carries a text drag between views and out to other programs. The drag object keeps the source
 * view through a QPointer, plus the selection start and the text. TTextMimeData wraps that object,
 * so a drop target in the same process can get it back with TextDragObjectOf. SetMimeText puts the
 * bytes both under the private type and as text/plain, and ExactTextOf reads the private type back
 * unchanged.
 */
#include "view/TextDragObject.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <climits>

#include "platform/QtText.h"
#include "view/CustomScrivel.h"

TTextDragObject::TTextDragObject(TCustomScrivel* source, int64_t selStart, std::string text)
    : source_(source),
      selStart_(selStart),
      length_(static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX))),
      text_(std::move(text)) {}

TCustomScrivel* TTextDragObject::Source() const { return source_; }

TTextMimeData::TTextMimeData(TTextDragObject* drag) : drag_(drag) {
  if (drag_) SetMimeText(*this, drag_->Text());
}

TTextDragObject* TextDragObjectOf(const QMimeData* data) {
  // qobject_cast answers null for null data and for mime data of any other class, so only drags
  // built from TTextMimeData reach their object.
  const auto* mime = qobject_cast<const TTextMimeData*>(data);
  return mime ? mime->DragObject() : nullptr;
}

bool ExactTextOf(const QMimeData* data, std::string& text) {
  const QString type = QString::fromLatin1(kQuillTextMimeType);
  if (!data || !data->hasFormat(type)) return false;
  const QByteArray bytes = data->data(type);
  text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

void SetMimeText(QMimeData& data, const std::string& text) {
  data.setData(QString::fromLatin1(kQuillTextMimeType),
               QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  data.setText(ToQString(text));
}
