#pragma once
// TTextDragObject: the text a view hands to a drop target while a text drag
// runs. Inside this process the target reaches the object itself through the
// drag's mime data (TTextMimeData), and with it the source view and range;
// other programs get the text as "text/plain" and, byte for byte, under the
// private type kQuillTextMimeType.
#include <QMimeData>
#include <QPointer>

#include <cstdint>
#include <string>

class TCustomScrivel;

// Carries the exact 8-bit bytes of a text drag (and of the clipboard, where a
// caller wants them), without a round trip through Unicode.
inline constexpr char kQuillTextMimeType[] = "application/x-quill-text";

class TTextDragObject {
public:
  TTextDragObject(TCustomScrivel* source, int64_t selStart, std::string text);

  // The view the drag started from; null once it is gone.
  TCustomScrivel* Source() const;
  // The source selection's start and the dragged text's length.
  int64_t SelStart() const { return selStart_; }
  int32_t Length() const { return length_; }
  const std::string& Text() const { return text_; }

  // A target that carried out a move completely (a drop into the source view
  // itself, where the editor removes the source range as part of the same
  // undo step) marks it here, so the source does not remove the text again.
  void SetSourceHandled() { sourceHandled_ = true; }
  bool SourceHandled() const { return sourceHandled_; }

private:
  QPointer<TCustomScrivel> source_;
  int64_t selStart_;
  int32_t length_;
  std::string text_;
  bool sourceHandled_ = false;
};

// The mime data of a text drag started by a view: "text/plain" and the
// private type, and the drag object for targets in this process.
class TTextMimeData : public QMimeData {
  Q_OBJECT
public:
  explicit TTextMimeData(TTextDragObject* drag);
  TTextDragObject* DragObject() const { return drag_; }
  // The drag ended and its object is gone; the bytes stay.
  void Detach() { drag_ = nullptr; }

private:
  TTextDragObject* drag_;
};

// The drag object when the mime data belongs to a text drag of this process.
TTextDragObject* TextDragObjectOf(const QMimeData* data);
// The exact bytes under the private type; false when the data has none
// (text/plain then needs a code-page conversion by the caller).
bool ExactTextOf(const QMimeData* data, std::string& text);
// Puts the bytes on mime data: the private type and "text/plain".
void SetMimeText(QMimeData& data, const std::string& text);
