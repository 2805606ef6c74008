/*
 * Shows data as hex-dump lines through the generic text view base. Every display line is built on
 * demand from 16 bytes read with ReadText and formatted by THexFormat. Positions are byte offsets,
 * mapped to line and column through the format's table for the current group. Edits go only
 * through the OnEdit and OnInsDel callbacks. A first hex digit is held as a pending high nibble,
 * shown in its line until the second digit writes the byte. THexScrivel supplies the bytes from a
 * shared string and writes edits into it in place.
 */
#include "viewer/HexView.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstring>

#include "platform/HexDigit.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"

namespace {
constexpr int64_t kBpl = THexFormat::kBytesPerLine;
constexpr TColor kNavy = 0x00800000;  // 0x00BBGGRR

}  // namespace

TCustomHexView::TCustomHexView(QWidget* parent) : TCustomScrivel(parent) { SetCaretKeys(true); }

void TCustomHexView::SetDataSize(int64_t size, uint64_t base) {
  dataSize_ = std::max<int64_t>(size, 0);
  base_ = base;
  // The width comes from the end of the whole data, so every line gets the same address width and
  // the columns line up. The pending nibble is dropped because its offset may not exist in the new
  // data.
  format_.SetAddressDigits(THexFormat::AddressDigitsFor(base_ + static_cast<uint64_t>(dataSize_)));
  pendingPos_ = -1;
  Reformat();
}

void TCustomHexView::SetEditable(bool value) {
  // Typing needs someone to write the bytes.
  TCustomScrivel::SetEditable(value && static_cast<bool>(OnEdit));
  if (!Editable()) insertMode_ = false;
  // The box caret marks overwriting; read-only or insert mode shows the vertical caret.
  SetCaretStyle(Editable() && !insertMode_ ? cstBox : cstVertical);
}

void TCustomHexView::SetInsertMode(bool value) {
  // Insert mode needs OnInsDel, the callback that grows and shrinks the data.
  insertMode_ = value && static_cast<bool>(OnInsDel);
  SetCaretStyle(Editable() && !insertMode_ ? cstBox : cstVertical);
}

void TCustomHexView::Reformat() {
  DropCharTypesCache();
  // Rounds up: size 0 gives no lines, 16 gives one and 17 gives two.
  lineCount_ = (dataSize_ + kBpl - 1) / kBpl;
  // Every line is laid out at the width of a full line plus the caret column, whatever its own
  // length.
  LayOutLines([this](int32_t) { return static_cast<int64_t>(format_.LineWidth()); });
}

int32_t TCustomHexView::DisplayLineLength(int64_t line) {
  if (line < 0 || line >= lineCount_) return 0;
  // The last line of 20 bytes holds 4 of them. With 8 address digits its length is 79 − 16 + 4 =
  // 67, which is charsStart + 4.
  return format_.FullLineLength() - kBpl + static_cast<int32_t>(std::min(kBpl, dataSize_ - line * kBpl));
}

bool TCustomHexView::GetDisplayLine(int64_t line, std::string& text) {
  text.clear();
  if (line < 0 || line >= lineCount_) return false;
  const int64_t offset = line * kBpl;
  const int count = static_cast<int>(std::min(kBpl, dataSize_ - offset));
  char bytes[kBpl + 1] = {};
  // The size includes room for the terminating zero, as THexScrivel::ReadText reserves one byte
  // for it.
  ReadText(bytes, count + 1, offset);
  // A pending first digit replaces the byte's high nibble on screen only; the stored low nibble
  // stays visible.
  if (pendingPos_ >= offset && pendingPos_ < offset + count) {
    auto& b = reinterpret_cast<uint8_t&>(bytes[pendingPos_ - offset]);
    b = static_cast<uint8_t>(pendingHigh_ | (b & 0x0F));
  }
  // At most 16 address digits give a line of 87 characters plus the zero. If the buffer were too
  // small, FormatLine would answer 0 and the line would be empty.
  char buffer[128];
  const int n = format_.FormatLine(reinterpret_cast<const uint8_t*>(bytes), count, sizeof buffer, buffer,
                                   base_ + static_cast<uint64_t>(offset));
  text.assign(buffer, static_cast<size_t>(n));
  return true;
}

int32_t TCustomHexView::NextRunLength(TDrawLineInfo& info, int32_t column) {
  // The run reaches the end of the segment under the column, so each of the three parts is painted
  // as one run with its own colour.
  const THexFormat::TSegment segment = format_.GetSegment(column, static_cast<int>(info.LineText.size()));
  switch (segment.Kind) {
    case THexFormat::skAddress:
      info.RunColor = clGrayText;
      info.RunStyle = 0;
      break;
    case THexFormat::skHex:
      info.RunColor = info.BaseColor;
      info.RunStyle = info.BaseStyle;
      break;
    case THexFormat::skChars:
      info.RunColor = kNavy;
      info.RunStyle = info.BaseStyle;
      break;
  }
  info.RunBackground = info.BaseBackground;
  info.CurStyle = 0;
  return segment.Length;
}

bool TCustomHexView::OffsetToPoint(int64_t offset, TTextPoint& point) {
  offset = std::clamp<int64_t>(offset, 0, dataSize_);
  int64_t line = offset / kBpl;
  int cell = static_cast<int>(offset - line * kBpl);
  if (line > 0 && line >= lineCount_) {
    // The end of data that fills its last line: behind that line's last cell.
    point = {format_.CellToColumn(kBpl - 1, 1), line - 1};
    return true;
  }
  point = {format_.CellToColumn(cell, 0), line};
  return true;
}

bool TCustomHexView::PointToOffset(const TTextPoint& point, int64_t& offset) {
  if (point.Line < 0) {
    offset = 0;
    return true;
  }
  const int groupEnd = format_.CellToColumn(kBpl - 1, 1);
  // A column at or past the end of the last cell, still in the current group, counts as cell 16:
  // the offset after the line's last byte. With 8 digits that is column 61 in group 0.
  // ColumnToCell's -1 counts as cell 0, and the clamp maps positions on a short last line to the
  // data end.
  int cell = point.Col >= groupEnd && format_.ColumnGroup(point.Col) == format_.CurrentGroup()
                 ? static_cast<int>(kBpl)
                 : format_.ColumnToCell(point.Col);
  offset = std::clamp<int64_t>(point.Line * kBpl + std::max(cell, 0), 0, dataSize_);
  return true;
}

bool TCustomHexView::OffsetToLine(int64_t offset, int64_t& line, int32_t& column) {
  TTextPoint point;
  OffsetToPoint(offset, point);
  line = point.Line;
  column = point.Col;
  return true;
}

bool TCustomHexView::LineToOffset(int32_t column, int64_t line, int64_t& offset) {
  return PointToOffset({column, line}, offset);
}

void TCustomHexView::GetSelText(std::string& text) {
  text.clear();
  // An empty selection, or one over kMaxSelText, gives empty text.
  if (SelLength() <= 0 || SelLength() > kMaxSelText) return;
  text.resize(static_cast<size_t>(SelLength()) + 1);
  const int64_t n = ReadText(text.data(), SelLength() + 1, SelStart());
  // The string is cut back to the bytes actually read, dropping the room for the terminator.
  text.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
}

bool TCustomHexView::CopyTextOut(std::string text) {
  if (SelLength() > kMaxSelText) {
    WarnDlg("The selection of %d bytes is too large to copy (at most %d).", {SelLength(), kMaxSelText});
    return false;
  }
  bool handled = false;
  if (OnCopyText) OnCopyText(this, text, handled);
  if (handled) return true;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  auto* mime = new QMimeData;
  // Text stops at a zero byte for most readers; the binary form keeps every byte.
  mime->setText(ToQString(text));
  // The binary form is a 4-byte little-endian length followed by the bytes themselves.
  QByteArray binary(4, '\0');
  const uint32_t length = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) binary[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  binary.append(text.data(), static_cast<qsizetype>(text.size()));
  mime->setData(kBinaryMimeType, binary);
  clipboard->setMimeData(mime);
  return true;
}

void TCustomHexView::moveCaretTo(int64_t offset, bool extend) {
  ExtendSelection(extend, std::clamp<int64_t>(offset, 0, dataSize_));
}

void TCustomHexView::switchGroup(int group) {
  if (group == format_.CurrentGroup()) return;
  const int64_t caret = CaretPos();
  format_.SelectGroup(group);
  // The selection is cleared, and the caret is placed at the same offset in the new group's
  // columns.
  SetSelectionByPoints(nullptr, nullptr);
  TTextPoint point;
  if (OffsetToPoint(caret, point)) SetCaretPoint(point);
  viewport()->update();
}

void TCustomHexView::dropPendingNibble() {
  if (pendingPos_ < 0) return;
  const int64_t line = pendingPos_ / kBpl;
  pendingPos_ = -1;
  // Redrawing the line makes the pending digit disappear, showing the stored byte again.
  InvalidateLine(line);
}

bool TCustomHexView::deleteBytes(int64_t offset, int64_t count) {
  if (!OnInsDel || count <= 0) return false;
  bool handled = false;
  // A negative count asks OnInsDel to remove bytes; TypeChar and WriteBytes pass positive counts
  // to insert. The caret moves only when the handler reports the change as done.
  OnInsDel(this, offset, -count, handled);
  if (handled) {
    moveCaretTo(offset, false);
    viewport()->update();
  }
  return handled;
}

void TCustomHexView::CaretModeKey(uint16_t& key, TShiftState shift) {
  const bool extend = shift & ssShift;
  const bool ctrl = shift & ssCtrl;
  const bool alt = shift & ssAlt;
  // Any key except a hex digit, or a modifier pressed alone, abandons a half-typed byte before the
  // key is acted on.
  if (key != 0 && key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU) {
    const bool digit = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') ||
                       (key >= VK_NUMPAD0 && key <= VK_NUMPAD9);
    if (!digit) dropPendingNibble();
  }
  const int64_t caret = CaretPos();
  switch (key) {
    case VK_TAB:
      if (ctrl || alt) return;
      // With two groups, Tab and Shift+Tab both toggle between them.
      switchGroup((format_.CurrentGroup() + (extend ? THexFormat::kGroupCount - 1 : 1)) % THexFormat::kGroupCount);
      key = 0;
      return;
    case VK_LEFT:
    case VK_RIGHT: {
      const int64_t sign = key == VK_LEFT ? -1 : 1;
      if (alt) {
        // Alt+Left and Alt+Right select group 0 or 1 by clamping, without wrapping.
        switchGroup(std::clamp(format_.CurrentGroup() + static_cast<int>(sign), 0, THexFormat::kGroupCount - 1));
      } else {
        // Ctrl moves by four bytes, one block of the hex display.
        moveCaretTo(caret + sign * (ctrl ? 4 : 1), extend);
      }
      key = 0;
      return;
    }
    case VK_UP:
    case VK_DOWN:
      if (alt || ctrl) return;
      // When a whole line down would pass the data end, the caret stays. With 20 bytes and the
      // caret at 5, 21 > 20, so Down does nothing.
      if (key == VK_DOWN && caret + kBpl > dataSize_) {
        key = 0;
        return;
      }
      moveCaretTo(caret + (key == VK_UP ? -kBpl : kBpl), extend);
      key = 0;
      return;
    case VK_HOME:
      moveCaretTo(ctrl ? 0 : caret - caret % kBpl, extend);
      key = 0;
      return;
    case VK_END:
      // End goes to the line's last byte or the data end. With 20 bytes, caret 5 goes to 15 and
      // caret 17 goes to 20.
      moveCaretTo(ctrl ? dataSize_ : std::min(dataSize_, caret - caret % kBpl + kBpl - 1), extend);
      key = 0;
      return;
    case VK_INSERT:
      // Only a plain Insert in an editable view with OnInsDel toggles the mode; any other Insert
      // goes to the base class.
      if (Editable() && !shift && OnInsDel) {
        SetInsertMode(!insertMode_);
        key = 0;
        return;
      }
      break;
    case VK_DELETE:
    case VK_BACK:
      if (Editable() && insertMode_ && !extend && OnInsDel) {
        // In insert mode these keys delete the selection, or else the byte after or before the
        // caret. With Shift they go to the base class.
        if (!SelectionEmpty()) deleteBytes(SelStart(), SelLength());
        else if (key == VK_DELETE && caret < dataSize_) deleteBytes(caret, 1);
        else if (key == VK_BACK && caret > 0) deleteBytes(caret - 1, 1);
        key = 0;
        return;
      }
      break;
    default:
      break;
  }
  TCustomScrivel::CaretModeKey(key, shift);
}

void TCustomHexView::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // A printable character without Ctrl or Alt is typed, but only if it converts to exactly one
  // byte; other characters go to the base class.
  if (Editable() && plain && text.size() == 1 && text[0].unicode() >= 0x20 && event->key() != Qt::Key_Delete &&
      event->key() != Qt::Key_Backspace) {
    const std::string typed = FromQString(text);
    if (typed.size() == 1) {
      TypeChar(typed[0]);
      event->accept();
      return;
    }
  }
  TCustomScrivel::keyPressEvent(event);
}

bool TCustomHexView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Tab and Shift+Tab switch the group instead of moving the focus.
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab is caught in event(), since QWidget's own event handling uses Tab and Backtab for focus
    // changes before keyPressEvent sees them. Backtab is forced to Shift.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      uint16_t vk = VK_TAB;
      KeyDown(vk, key->key() == Qt::Key_Backtab ? TShiftState(ssShift) : ShiftStateOf(*key));
      return true;
    }
  }
  if (event->type() == QEvent::ToolTip && OnGetByteHint) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPoint at = viewport()->mapFrom(this, help->pos());
    TTextPoint point;
    int64_t offset;
    if (PointAtPixel(at.x(), at.y(), point) && format_.ColumnGroup(point.Col) != THexFormat::kNoGroup &&
        PointToOffset(point, offset) && offset < dataSize_) {
      uint64_t address = base_ + static_cast<uint64_t>(offset);
      uint32_t size = static_cast<uint32_t>(std::min<int64_t>(SelLength(), UINT32_MAX));
      std::string hint;
      if (OnGetByteHint(address, size, hint)) {
        QToolTip::showText(help->globalPos(), ToQString(hint), this);
        return true;
      }
    }
    QToolTip::hideText();
    return true;
  }
  return TCustomScrivel::event(event);
}

void TCustomHexView::TypeChar(char c) {
  if (!Editable()) return;
  const int64_t caret = CaretPos();
  if (format_.CurrentGroup() == 1) {
    // In the character group the typed byte is written through WriteBytes, which also handles
    // insert mode and the selection.
    WriteBytes(std::string(1, c));
    return;
  }
  const int digit = HexDigitValue(c);
  if (digit < 0) return;
  if (pendingPos_ != caret) {
    dropPendingNibble();
    int64_t at = SelectionEmpty() ? caret : SelStart();
    if (insertMode_) {
      // Insert mode with no selection inserts one byte at the caret to receive the digits. A
      // longer selection loses all but its first byte, which is then overwritten. If the handler
      // refuses, nothing is typed.
      bool handled = false;
      if (SelectionEmpty()) OnInsDel(this, at, 1, handled);
      else if (SelLength() > 1) OnInsDel(this, at + 1, -(SelLength() - 1), handled);
      else handled = true;
      if (!handled) return;
    }
    // At the data end there is no byte to overwrite, so the digit is discarded.
    if (at >= dataSize_) return;
    moveCaretTo(at, false);
    pendingPos_ = at;
    pendingHigh_ = static_cast<uint8_t>(digit << 4);
    InvalidateLine(at / kBpl);
    TTextPoint point;
    OffsetToPoint(at, point);
    // The caret moves one column right, onto the second digit of the cell.
    SetCaretPoint({point.Col + 1, point.Line});
    return;
  }
  // The second digit completes the byte, which is written through OnEdit before the caret moves to
  // the next byte.
  const uint8_t byte = static_cast<uint8_t>(pendingHigh_ | digit);
  pendingPos_ = -1;
  OnEdit(this, caret, 1, &byte);
  InvalidateLine(caret / kBpl);
  moveCaretTo(caret + 1, false);
}

void TCustomHexView::WriteBytes(const std::string& bytes) {
  if (!OnEdit || bytes.empty()) return;
  dropPendingNibble();
  const int64_t start = SelectionEmpty() ? CaretPos() : SelStart();
  int64_t count = static_cast<int64_t>(bytes.size());
  if (insertMode_) {
    // In insert mode the data grows or shrinks by the difference between the new bytes and the
    // selection. Pasting 5 bytes over 2 inserts 3 at start + 2; pasting 2 over 5 removes the 3
    // bytes from start + 2. If growth is refused, only the selection's length is written.
    const int64_t change = count - SelLength();
    bool handled = change == 0;
    if (change != 0) {
      OnInsDel(this, start + std::min<int64_t>(count, SelLength()), change, handled);
      if (!handled && change > 0) count = SelLength();  // only what fits
    }
  }
  // Bytes beyond the data end are dropped; at the end itself nothing is written.
  count = std::min(count, dataSize_ - start);
  if (count <= 0) return;
  OnEdit(this, start, count, reinterpret_cast<const uint8_t*>(bytes.data()));
  // Redraws from the line of the first changed byte to the line of the offset after the last.
  InvalidateLines(start / kBpl, (start + count) / kBpl);
  moveCaretTo(start + count, false);
}

void TCustomHexView::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  // The mouse flag makes ColumnToCell clamp within the current group for the whole base-class
  // handling. A click inside a group first switches to that group.
  format_.SetMouseActive(true);
  dropPendingNibble();
  TTextPoint point;
  if (PointAtPixel(x, y, point)) {
    const uint8_t group = format_.ColumnGroup(point.Col);
    if (group != THexFormat::kNoGroup) switchGroup(group);
  }
  TCustomScrivel::MouseDown(button, shift, x, y);
  format_.SetMouseActive(false);
}

void TCustomHexView::MouseMove(TShiftState shift, int x, int y) {
  format_.SetMouseActive(true);
  TCustomScrivel::MouseMove(shift, x, y);
  format_.SetMouseActive(false);
}

void TCustomHexView::MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) {
  format_.SetMouseActive(true);
  TCustomScrivel::MouseUp(button, shift, x, y);
  format_.SetMouseActive(false);
}

void TCustomHexView::Paint(QPainter& painter, const QRegion& region) {
  TCustomScrivel::Paint(painter, region);
  paintMirroredSelection(painter);
  // Separator lines below the lines that ask for one.
  const QRect text = TextRect();
  for (int64_t line = TopLine(); line < std::min(lineCount_, BottomLine() + 1); ++line) {
    const int kind = SeparatorKind(line);
    if (kind == 0) continue;
    // Kind 3 draws a 2-pixel line and any other non-zero kind a 1-pixel line, at the bottom of the
    // line's cell. Kind 1 uses the button colour, the others the text colour.
    const int y = text.top() + static_cast<int>(line - TopLine() + 1) * LineHeight() - (kind == 3 ? 2 : 1);
    painter.fillRect(QRect(text.left(), y, text.width(), kind == 3 ? 2 : 1),
                     palette().color(kind == 1 ? QPalette::Button : QPalette::WindowText));
  }
}

void TCustomHexView::paintMirroredSelection(QPainter& painter) {
  // Highlights the selected bytes in the group that is not current, so the selection shows in both
  // the hex and the character form.
  if (SelLength() <= 0 || CharWidth() <= 0) return;
  const int64_t selEnd = SelStart() + SelLength();
  const QRect text = TextRect();
  painter.save();
  painter.setClipRect(text);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  std::string line;
  // Only lines that are both visible and overlapped by the selection are visited.
  for (int64_t l = std::max(TopLine(), SelStart() / kBpl); l <= std::min(BottomLine(), (selEnd - 1) / kBpl); ++l) {
    const int64_t first = std::max(SelStart(), l * kBpl);
    const int64_t last = std::min(selEnd, l * kBpl + kBpl);
    if (first >= last || !GetDisplayLine(l, line)) continue;
    format_.MapRange(static_cast<int>(first - l * kBpl), static_cast<int>(last - first), [&](int group, int from, int to) {
      if (group == format_.CurrentGroup()) return;
      // A short last line ends its character group early, so the cell is cut at the line's length.
      to = std::min<int>(to, static_cast<int>(line.size()));
      const int x = text.left() + (from - LeftCol()) * CharWidth();
      const int y = text.top() + static_cast<int>(l - TopLine()) * LineHeight();
      const QRect cell(x, y, (to - from) * CharWidth(), LineHeight());
      painter.fillRect(cell, palette().color(QPalette::Highlight));
      painter.setPen(palette().color(QPalette::HighlightedText));
      painter.drawText(QPointF(x, y + metrics.ascent()), ToQString(std::string_view(line).substr(from, to - from)));
    });
  }
  painter.restore();
}

// ---------------------------------------------------------------- THexScrivel

THexScrivel::THexScrivel(QWidget* parent) : TCustomHexView(parent) {
  OnEdit = [this](TCustomHexView*, int64_t cp, int64_t len, const uint8_t* data) {
    // Edits are written in place and cut at the data's end, so the data never grows. No OnInsDel
    // is set here, so insert mode stays unavailable.
    if (!data_ || cp < 0 || cp >= static_cast<int64_t>(data_->size())) return;
    len = std::min<int64_t>(len, static_cast<int64_t>(data_->size()) - cp);
    std::memcpy(data_->data() + cp, data, static_cast<size_t>(len));
    TextModified();
  };
}

void THexScrivel::SetData(std::shared_ptr<std::string> data, uint64_t base) {
  data_ = std::move(data);
  SetDataSize(data_ ? static_cast<int64_t>(data_->size()) : 0, base);
}

int64_t THexScrivel::ReadText(char* buffer, int64_t size, int64_t offset) {
  if (size <= 0) return 0;
  const int64_t have = data_ ? static_cast<int64_t>(data_->size()) : 0;
  // Copies at most size − 1 bytes and always writes the terminating zero. An offset at or past the
  // end copies nothing.
  const int64_t n = std::clamp<int64_t>(std::min(size - 1, have - offset), 0, size - 1);
  if (n > 0) std::memcpy(buffer, data_->data() + offset, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

void THexScrivel::GetAllText(std::string& text) {
  if (data_) text = *data_;
  else text.clear();
}

const char* THexScrivel::GetTextBuffer(int64_t& length) {
  length = data_ ? static_cast<int64_t>(data_->size()) : 0;
  // The pointer points into the shared string, so it is only usable while that string is held and
  // unchanged.
  return data_ ? data_->data() : nullptr;
}
