// Keys and characters of the editor: macro recording, the editing keys
// after the view's navigation and clipboard keys, typed characters and
// input-method text, and the Tab and Enter keys in dialogs.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

#include "platform/CodePage.h"
#include "textbuf/EditingRules.h"
#include "textbuf/TextEditor.h"
#include "textbuf/TextUndo.h"

namespace {

bool movesCaret(uint16_t key) {
  switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
      return true;
    default:
      return false;
  }
}

bool isCutKey(uint16_t key, TShiftState shift) {
  const bool ctrl = shift & ssCtrl, sh = shift & ssShift;
  return (ctrl && !sh && key == 'X') || (sh && !ctrl && key == VK_DELETE);
}

}  // namespace

void TTextEditor::keyPressEvent(QKeyEvent* event) {
  const uint16_t vk = VirtualKeyOf(*event);
  const TShiftState shift = ShiftStateOf(*event);
  if (vk && vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU && OnRecordKey)
    OnRecordKey(this, vk + static_cast<uint32_t>(shift & 0xFF) * 0x10000u);
  // Without WantReturns, Enter belongs to the dialog around the editor.
  if (vk == VK_RETURN && !WantReturns()) {
    event->ignore();
    return;
  }
  // A read-only editor cuts nothing (the view's Cut would still copy).
  if (!Editable() && isCutKey(vk, shift)) {
    event->accept();
    return;
  }
  uint16_t key = vk;
  if (key) KeyDown(key, shift);
  if (vk && !key) {
    if (movesCaret(vk) && buffer_) buffer_->UndoLog()->BreakMerge();
    event->accept();
    return;
  }
  if (key && Editable()) EditorKeyDown(key, shift);
  if (vk && !key) {
    event->accept();
    return;
  }
  // Characters: not with Ctrl or Alt, which make shortcuts.
  const QString text = event->text();
  if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    typeText(text);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TTextEditor::EditorKeyDown(uint16_t& key, TShiftState shift) {
  const bool ctrl = shift & ssCtrl, sh = shift & ssShift, alt = shift & ssAlt;
  switch (key) {
    case VK_INSERT:
      if (shift) return;
      SetInsertMode(!InsertMode());
      if (OnModeChange) OnModeChange(this);
      break;
    case VK_DELETE:
      if (sh || alt || !SelectionEmpty()) return;
      DeleteChars(1);
      break;
    case VK_RETURN:
      if (!(AutoIndent() && SmartKey('\r'))) TypeChar('\r');
      break;
    case VK_TAB:
      if (shift || !SmartTab() || !SmartKey('\t')) return;
      break;
    case VK_BACK:
      if (alt) return;
      if (!SelectionEmpty()) {
        DeleteSelection();
      } else if (!ctrl) {
        if (!(BackspaceUnindent() && SmartKey('\b'))) DeleteChars(-1);
      } else if (sh) {
        // Ctrl+Shift: from the start of the line to the caret.
        const int64_t caret = CaretPos();
        if (caret >= 0 && CaretPoint().Col > 0) {
          SetSelection(-CaretPoint().Col, caret);
          DeleteSelection();
        }
      } else {
        // Ctrl: back to the start of the word before the caret, or to the
        // end of the word before a run of other characters.
        const TTextPoint p = CaretPoint();
        const int64_t caret = CaretPos();
        if (caret < 0 || p.Col == 0) break;
        const TLineCharTypes& types = LineCharTypes(p.Line);
        int32_t col = std::min(p.Col, types.Length()) - 1;
        if (types.IsWordAt(col)) {
          while (col > 0 && types.IsWordAt(col - 1)) --col;
        } else if (!types.WordEndBackward(col)) {
          col = 0;
        }
        SetSelection(-(p.Col - col), caret);
        DeleteSelection();
      }
      break;
    default:
      return;
  }
  key = 0;
}

void TTextEditor::KeyPress(unsigned char c) { pressChar(c, false); }

void TTextEditor::pressChar(unsigned char c, bool moreWaiting) {
  if (OnRecordKey) OnRecordKey(this, c + kRecordedCharFlag);
  if (!Editable()) return;
  if (c == '\t') {
    // With SmartTab the Tab key did its work (or had nothing to align to).
    if (SmartTab()) return;
    if (!UseTab()) {
      insertTabBlanks();
      return;
    }
  }
  // Control characters and DEL are not typed.
  if (c == '\t' || (c >= 32 && c != 127)) typeChar(c, moreWaiting);
}

void TTextEditor::typeText(const QString& text) {
  const TCodePage& page = AnsiCodePage();
  std::vector<unsigned char> chars;
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* const end = p + text.size();
  while (p < end) {
    char32_t ch = *p++;
    if (ch >= 0xD800 && ch < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
      ch = 0x10000 + ((ch - 0xD800) << 10) + (*p++ - 0xDC00);
    const int byte = page.FromUnicode(ch);
    if (byte < 0) {
      // The code page has no such character: nothing stands in for it.
      QApplication::beep();
      continue;
    }
    chars.push_back(static_cast<unsigned char>(byte));
  }
  for (size_t i = 0; i < chars.size(); ++i) pressChar(chars[i], i + 1 < chars.size());
}

void TTextEditor::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty()) typeText(event->commitString());
  event->accept();
}

QVariant TTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) return CaretRect();
  if (query == Qt::ImEnabled) return Editable();
  return TCustomScrivel::inputMethodQuery(query);
}

bool TTextEditor::focusNextPrevChild(bool next) {
  // Tab belongs to the text while the editor wants it.
  if (WantTabs() && Editable()) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}
