#pragma once
// Shared pieces of the editor tests: an editor shown off screen with a
// pinned font, and key events sent through Qt as the keyboard sends them.
#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>

#include <string>

#include "tests/common/QtTestApp.h"
#include "textbuf/TextEditor.h"

// Own device: Qt's default device objects are never freed; this one goes
// with the application at the end of the run.
inline const QInputDevice& TestKeyboard() {
  static const QInputDevice* device =
      new QInputDevice("editor test keyboard", 11, QInputDevice::DeviceType::Keyboard, QString(), &EnsureQtApp());
  return *device;
}

// One key press as Qt delivers it: the key, its modifiers and the text it types.
inline void PressKey(QWidget* w, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier,
                     const QString& text = QString()) {
  QKeyEvent e(QEvent::KeyPress, qtKey, mods, 0, 0, 0, text, false, 1, &TestKeyboard());
  QApplication::sendEvent(w, &e);
}

// Types the characters of a UTF-8 string, one key event each.
inline void TypeKeys(QWidget* w, const char* utf8) {
  for (const QChar ch : QString::fromUtf8(utf8)) PressKey(w, ch.unicode() < 128 ? ch.toUpper().unicode() : 0, Qt::NoModifier, QString(ch));
}

// A TTextEditor of a fixed size, shown off screen, with the text loaded.
// A window on the (offscreen) screen is grabbed as it was painted; one that
// is not shown there paints only when asked.
struct TestEditor {
  explicit TestEditor(const std::string& text = std::string(), int width = 400, int height = 200,
                      bool onScreen = false) {
    EnsureQtApp();
    editor = new TTextEditor();
    QFont font(editor->font());
    font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    editor->setFont(font);
    // No focus on screen: no blinking caret, two grabs of one state are equal.
    if (onScreen)
      editor->setFocusPolicy(Qt::NoFocus);
    else
      editor->setAttribute(Qt::WA_DontShowOnScreen);
    editor->resize(width, height);
    editor->show();
    editor->SetText(text);
  }
  ~TestEditor() { delete editor; }
  TestEditor(const TestEditor&) = delete;
  TestEditor& operator=(const TestEditor&) = delete;
  TTextEditor* operator->() const { return editor; }
  std::string Text() const {
    std::string text;
    editor->GetAllText(text);
    return text;
  }
  TTextEditor* editor;
};
