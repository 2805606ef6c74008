// The editing control driven through Qt's key events, and its operations.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "textbuf/BulkBytes.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/TextUndo.h"

namespace {

using Keys = std::function<void(TTextEditor*)>;

// Captures the pointer only, so the text must outlive the returned closure, as a string literal
// does.
Keys type(const char* utf8) {
  return [utf8](TTextEditor* e) { TypeKeys(e, utf8); };
}
Keys press(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  return [qtKey, mods](TTextEditor* e) { PressKey(e, qtKey, mods); };
}
// Runs a, then b, on the same editor; nesting gives longer sequences such as the four Tabs below.
Keys both(Keys a, Keys b) {
  return [a, b](TTextEditor* e) {
    a(e);
    b(e);
  };
}

struct KeyCase {
  const char* what;
  std::string text;
  int64_t selStart;
  int64_t selLength;  // negative: the caret at the start
  // Editor option flags set before the keys are pressed.
  uint32_t options;
  Keys keys;
  std::string expected;
  // The caret expected after the keys; expectedSelLength is the selection length expected then.
  int64_t caret;
  int64_t expectedSelLength;
};

constexpr uint32_t kDefault = TTextEditor::kDefaultOptions;
// Only these three options are on, so auto-indent and the smarter Tab and Backspace behaviours are
// off.
constexpr uint32_t kPlain = TTextEditor::eoWantTabs | TTextEditor::eoWantReturns | TTextEditor::eoInsertMode;
// The default options with insert mode off.
constexpr uint32_t kOverwrite = kDefault & ~TTextEditor::eoInsertMode;

// Each case: keys on a loaded text give the text, caret and selection; then
// undo, step by step, gives back the loaded text byte for byte, and redo
// the edited one.
TEST(TextEditor, KeySequencesEditAndUndoBackToTheLoadedText) {
  // Enter copies indentation: in "    abcd" with the caret at 2, the new line gets the two blanks
  // before the caret plus the rest "  abcd", and the caret ends at 3 + 2 = 5. Smart Backspace: in
  // "      b" with the caret at column 6, the caret goes back to the column 2 indentation of "
  // a", leaving "  b" with the caret at 6.
  const std::vector<KeyCase> cases = {
      {"typing inserts at the caret", "abc", 2, 0, kDefault, type("XY"), "abXYc", 4, 0},
      {"overwrite replaces the character under the caret", "abc\r\ndef", 1, 0, kOverwrite, type("x"), "axc\r\ndef", 2, 0},
      {"overwrite at the end of a line inserts", "abc\r\ndef", 3, 0, kOverwrite, type("x"), "abcx\r\ndef", 4, 0},
      {"Enter in overwrite mode keeps the character", "abc\ndef", 2, 0, kOverwrite & ~TTextEditor::eoAutoIndent,
       press(Qt::Key_Return), "ab\nc\ndef", 3, 0},
      {"Insert toggles overwrite", "abc", 0, 0, kDefault, both(press(Qt::Key_Insert), type("xy")), "xyc", 2, 0},
      {"Enter copies the indentation up to the caret", "    abcd\n", 2, 0, kDefault, press(Qt::Key_Return),
       "  \n    abcd\n", 5, 0},
      {"Enter on a last line without line end in a text without any gives CR LF", "abc", 3, 0, kPlain,
       press(Qt::Key_Return), "abc\r\n", 5, 0},
      {"Enter takes the line end the text uses", "x\nabc", 5, 0, kPlain, press(Qt::Key_Return), "x\nabc\n", 6, 0},
      {"typing on the open last line keeps the final line end", "abc\r\n", 5, 0, kDefault, type("x"),
       "abc\r\nx\r\n", 6, 0},
      {"the open last line of an LF text gets LF", "abc\n", 4, 0, kDefault, type("xy"), "abc\nxy\n", 6, 0},
      {"replacing the last line's text adds no line end", "abc\r\ndef", 5, 3, kDefault, type("X"), "abc\r\nX", 6, 0},
      {"a selection of the typed length is overwritten in place", "hello world", 0, 5, kDefault, type("HELLO"),
       "HELLO world", 5, 0},
      {"smart Tab aligns with the words above", "foo = bar\n", 10, 0, kDefault,
       both(both(press(Qt::Key_Tab), press(Qt::Key_Tab)), both(press(Qt::Key_Tab), press(Qt::Key_Tab))),
       "foo = bar\n        \n", 18, 0},
      {"Tab without SmartTab inserts blanks to the tab stop", "ab", 2, 0, kPlain,
       [](TTextEditor* e) { PressKey(e, Qt::Key_Tab, Qt::NoModifier, "\t"); }, "ab     ", 7, 0},
      {"Tab with UseTab types a tab", "ab", 2, 0, kPlain | TTextEditor::eoUseTab,
       [](TTextEditor* e) { PressKey(e, Qt::Key_Tab, Qt::NoModifier, "\t"); }, "ab\t", 3, 0},
      {"Backspace goes back to the indentation above", "  a\n      b", 10, 0, kDefault, press(Qt::Key_Backspace),
       "  a\n  b", 6, 0},
      {"Backspace at a line start removes the whole CR LF", "ab\r\ncd", 4, 0, kDefault, press(Qt::Key_Backspace),
       "abcd", 2, 0},
      {"Delete at a line end removes the whole CR LF", "ab\r\ncd", 2, 0, kDefault, press(Qt::Key_Delete), "abcd", 2, 0},
      {"Delete removes the selection", "abcdef", 1, 3, kDefault, press(Qt::Key_Delete), "aef", 1, 0},
      {"Ctrl+Backspace removes the word before the caret", "foo bar", 7, 0, kDefault,
       press(Qt::Key_Backspace, Qt::ControlModifier), "foo ", 4, 0},
      {"Ctrl+Shift+Backspace removes up to the line start", "x\n  foo bar", 8, 0, kDefault,
       press(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier), "x\nbar", 2, 0},
      {"the acute accent twice gives =", "a", 1, 0, kDefault,
       [](TTextEditor* e) { PressKey(e, 0, Qt::NoModifier, QString::fromUtf8("´´")); }, "a=", 2, 0},
      {"the caron twice gives +", "a", 1, 0, kDefault,
       [](TTextEditor* e) { PressKey(e, 0, Qt::NoModifier, QString::fromUtf8("ˇˇ")); }, "a+", 2, 0},
      {"1250 letters are typed as their bytes", "", 0, 0, kDefault, type("čř"), "\xE8\xF8\r\n", 2, 0},
      {"a character outside the code page is not typed", "ab", 1, 0, kDefault, type("日"), "ab", 1, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestEditor e(c.text);
    e->SetOptions(c.options);
    // A negative length selects backwards: the second argument is then the far end, selStart plus
    // the absolute length.
    if (c.selLength < 0)
      e->SetSelection(c.selLength, c.selStart - c.selLength);
    else
      e->SetSelection(c.selLength, c.selStart);
    // The caret goes to the selection's end for a forward selection and to its start for a
    // backward one.
    e->SetCaretPos(c.selStart + std::max<int64_t>(c.selLength, 0));
    c.keys(e.editor);
    EXPECT_EQ(e.Text(), c.expected);
    EXPECT_EQ(e->CaretPos(), c.caret);
    EXPECT_EQ(e->SelLength(), c.expectedSelLength);
    std::string fault;
    // The buffer's own consistency check must hold after the keys.
    EXPECT_TRUE(e->Buffer()->CheckIntegrity(&fault)) << fault;
    int undos = 0;
    // The cap of 50 stops a history that never empties from looping forever.
    while (e->CanUndo() && undos < 50) {
      ASSERT_TRUE(e->Undo());
      ++undos;
    }
    EXPECT_EQ(e.Text(), c.text) << "after " << undos << " undo steps";
    while (e->CanRedo()) ASSERT_TRUE(e->Redo());
    EXPECT_EQ(e.Text(), c.expected);
  }
}

TEST(TextEditor, OverwriteAsksTheHostFirstAndKeepsTheTextWhenItSwitchesToInsert) {
  TestEditor e("abc");
  e->SetInsertMode(false);
  e->SetCaretAndClearSel(1);
  int asked = 0;
  // The host's handler switches to insert mode, so TypeChar does not overwrite or insert, and it
  // returns false.
  e->OnConfirmOverwrite = [&](TCustomScrivel*) {
    ++asked;
    e->SetInsertMode(true);
  };
  EXPECT_FALSE(e->TypeChar('x'));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(e.Text(), "abc");
}

TEST(TextEditor, ReadOnlyRefusesEveryEditButCopies) {
  TestEditor e("hello world");
  e->SetReadOnly(true);
  e->SetSelection(5, 0);
  QGuiApplication::clipboard()->setText("pasted");
  // The keys cover delete, backspace, paste, cut, Shift+Delete, Enter and typing.
  for (Keys k : {press(Qt::Key_Delete), press(Qt::Key_Backspace), press(Qt::Key_V, Qt::ControlModifier),
                 press(Qt::Key_X, Qt::ControlModifier), press(Qt::Key_Delete, Qt::ShiftModifier),
                 press(Qt::Key_Return), type("q")})
    k(e.editor);
  EXPECT_EQ(e.Text(), "hello world");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "pasted") << "cut copied nothing either";
  e->PasteFromClipboard();
  e->DeleteSelection();
  e->Cut();
  EXPECT_EQ(e.Text(), "hello world");
  PressKey(e.editor, Qt::Key_C, Qt::ControlModifier);
  // Copying is still allowed in read-only mode and takes the five selected characters.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
}

TEST(TextEditor, ClipboardCutAndPasteRoundTripTheCodePagesText) {
  TestEditor e("\xC8" "esk\xE1 abc");  // "Česká abc"
  e->SetSelection(5, 0);
  PressKey(e.editor, Qt::Key_X, Qt::ControlModifier);
  // The clipboard receives Unicode text.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Česká"));
  EXPECT_EQ(e.Text(), " abc");
  e->SetCaretAndClearSel(4);
  PressKey(e.editor, Qt::Key_V, Qt::ControlModifier);
  // Pasting converts the clipboard text back to the buffer's bytes.
  EXPECT_EQ(e.Text(), " abc\xC8" "esk\xE1");
}

// A clipboard text of megabytes takes the way of large texts (room of its
// own, lines entering the index in blocks) and arrives byte for byte.
TEST(TextEditor, APasteOfMegabytesArrivesWholeAndUndoesInOneStep) {
  std::string ansi;
  // Builds text just past the size from which large texts take the bulk path. Each line's number
  // is the offset it starts at, and a line starting at a multiple of 7 gets accented letters and
  // CR LF while the others get LF, so the line ends are mixed.
  while (ansi.size() < TBulkBytes::kMappedFrom + 4096)
    ansi += "line " + std::to_string(ansi.size()) + (ansi.size() % 7 == 0 ? " \xC8" "esk\xE1\r\n" : " of the text\n");
  TestEditor e("ab\r\ncd");
  e->SetCaretAndClearSel(1);
  QGuiApplication::clipboard()->setText(ToQString(ansi));
  e->PasteFromClipboard();
  // Compared with == rather than EXPECT_EQ, so a mismatch does not print both multi-megabyte
  // strings.
  EXPECT_TRUE(e.Text() == "a" + ansi + "b\r\ncd");
  std::string fault;
  EXPECT_TRUE(e->Buffer()->CheckIntegrity(&fault)) << fault;
  EXPECT_EQ(e->CaretPos(), 1 + static_cast<int64_t>(ansi.size()));
  ASSERT_TRUE(e->Undo());
  EXPECT_EQ(e.Text(), "ab\r\ncd");
  ASSERT_TRUE(e->Redo());
  EXPECT_TRUE(e.Text() == "a" + ansi + "b\r\ncd");
}

TEST(TextEditor, PastingTextTheCodePageCannotHoldAsksAndInsertsNothingUnlessAllowed) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TestEditor e("ab");
  e->SetCaretAndClearSel(1);
  QGuiApplication::clipboard()->setText(QString::fromUtf8("x日y"));
  sink.QueueAnswer(mrNo);
  e->PasteFromClipboard();
  EXPECT_EQ(e.Text(), "ab");
  ASSERT_EQ(sink.Requests().size(), 1u);
  // The question counts the characters that cannot be converted: one here.
  EXPECT_NE(sink.Requests()[0].Text.find("1 characters"), std::string::npos) << sink.Requests()[0].Text;
  sink.QueueAnswer(mrYes);
  e->PasteFromClipboard();
  // With Yes, the character the code page lacks is inserted as a question mark.
  EXPECT_EQ(e.Text(), "ax?yb");
  // Text the code page holds goes in without a question.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("čč"));
  e->PasteFromClipboard();
  // The count stays at two, so this third paste asked nothing.
  EXPECT_EQ(sink.Requests().size(), 2u);
}

TEST(TextEditor, IndentLinesIsOneUndoStepWithOneNotification) {
  std::string text;
  // Enough lines for the records to go past the log's memory into its file.
  for (int i = 0; i < 3000; ++i) text += "  line\r\n";
  TestEditor e(text);
  e->SetSelection(static_cast<int64_t>(text.size()), 0);
  int changes = 0;
  e->OnChange = [&](TCustomScrivel*) { ++changes; };
  // Each of the 3000 lines gains three blanks.
  ASSERT_TRUE(e->IndentLines(3));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e.Text().substr(0, 18), "     line\r\n     li");
  EXPECT_EQ(e->SelStart(), 0);
  // The selection covers the whole result: the old size plus 3000 * 3 = 9000.
  EXPECT_EQ(e->SelLength(), static_cast<int64_t>(text.size()) + 9000);
  // Shows that the undo records went past the log's memory into its file.
  EXPECT_TRUE(e->Buffer()->UndoLog()->Spilled());
  changes = 0;
  ASSERT_TRUE(e->Undo());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e.Text(), text);
  // Undoing the indentation removed it all in one step, with nothing left to undo.
  EXPECT_FALSE(e->CanUndo());
  ASSERT_TRUE(e->Redo());
  EXPECT_EQ(e.Text().substr(0, 11), "     line\r\n");
  EXPECT_FALSE(e->CanRedo());
}

TEST(TextEditor, IndentLinesShiftsColumnsAndUnindentsOnlyLeadingBlanks) {
  struct Case {
    const char* what;
    std::string text;
    int64_t selStart, selLength;
    int32_t n;
    std::string expected;
    int64_t expectedStart, expectedLength;
  };
  const std::vector<Case> cases = {
      {"unindent by 4 takes the 2 there are", "  a\n  b\nc\n", 2, 5, -4, "a\nb\nc\n", 0, 3},
      {"the end line at column 0 is not indented", "a\nb\nc\n", 0, 4, 2, "  a\n  b\nc\n", 0, 8},
      {"an empty selection indents the caret's line", "a\nb\n", 3, 0, 2, "a\n  b\n", 5, 0},
      {"a tab counts as indentation", "\tx\n", 1, 0, -1, "x\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEditor e(c.text);
    e->SetSelection(c.selLength, c.selStart);
    e->SetCaretPos(c.selStart + c.selLength);
    e->IndentLines(c.n);
    EXPECT_EQ(e.Text(), c.expected);
    EXPECT_EQ(e->SelStart(), c.expectedStart);
    EXPECT_EQ(e->SelLength(), c.expectedLength);
    ASSERT_TRUE(e->Undo());
    EXPECT_EQ(e.Text(), c.text);
  }
}

TEST(TextEditor, EncloseLeavesTheCaretBetweenOrAfterAndUndoesAsOne) {
  TestEditor e("abc def");
  e->SetCaretAndClearSel(3);
  // With nothing selected the pair goes in at the caret, and the caret goes between its halves.
  e->EnclosePair("()");
  EXPECT_EQ(e.Text(), "abc() def");
  EXPECT_EQ(e->CaretPos(), 4);
  e->SetSelection(3, 6);
  // The tags wrap "def" at 6..9, and the caret goes after the closing tag at 16.
  e->EncloseSelection("<b>", "</b>");
  EXPECT_EQ(e.Text(), "abc() <b>def</b>");
  EXPECT_EQ(e->CaretPos(), 16);
  EXPECT_EQ(e->LastEditPos(), 16);
  ASSERT_TRUE(e->Undo());
  EXPECT_EQ(e.Text(), "abc() def");
  // A one-character pair changes nothing.
  e->EnclosePair("(");
  EXPECT_EQ(e.Text(), "abc() def");
}

TEST(TextEditor, LineAndWordDeletions) {
  struct Case {
    const char* what;
    std::string text;
    int64_t caret;
    std::function<void(TTextEditor*)> op;
    std::string expected;
  };
  const auto toWordEnd = [](TTextEditor* e) { e->DeleteToWordEnd(); };
  // DeleteToWordEnd removes the rest of a word, or the blanks, punctuation and line end up to the
  // next word.
  const std::vector<Case> cases = {
      {"a word to its end", "foo bar", 1, toWordEnd, "f bar"},
      {"blanks up to the next word", "foo   bar", 3, toWordEnd, "foobar"},
      {"blanks over one line end", "foo  \r\n  bar", 3, toWordEnd, "foobar"},
      {"punctuation up to the next word", "a:=  b", 1, toWordEnd, "ab"},
      {"punctuation on to the next line", "a;\r\n  b", 1, toWordEnd, "ab"},
      {"the line with its line end", "one\r\ntwo\r\nthree", 6, [](TTextEditor* e) { e->DeleteLine(); }, "one\r\nthree"},
      {"to the line end, which stays", "one\r\ntwo", 1, [](TTextEditor* e) { e->DeleteToLineEnd(); }, "o\r\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEditor e(c.text);
    e->SetCaretAndClearSel(c.caret);
    c.op(e.editor);
    EXPECT_EQ(e.Text(), c.expected);
    ASSERT_TRUE(e->Undo());
    EXPECT_EQ(e.Text(), c.text);
  }
}

TEST(TextEditor, EditorsOnOneBufferSeeEveryChangeAndKeepTheirOwnPlaces) {
  TestEditor a("first\r\nsecond\r\n");
  TestEditor b;
  b->SetBuffer(a->Buffer());
  EXPECT_EQ(a->Buffer()->Editors().size(), 2u);
  b->SetSelection(3, 7);  // "sec"
  b->SetCaretPos(10);
  a->SetCaretAndClearSel(0);
  TypeKeys(a.editor, "new ");
  EXPECT_EQ(b.Text(), "new first\r\nsecond\r\n");
  // The four typed bytes before it shift b's selection from 7 to 11 and its caret from 10 to 14.
  EXPECT_EQ(b->SelStart(), 11);
  EXPECT_EQ(b->SelLength(), 3);
  EXPECT_EQ(b->CaretPos(), 14);
  std::string selected;
  b->GetSelText(selected);
  EXPECT_EQ(selected, "sec");
  // The longer line widens the other editor's scroll range as well.
  EXPECT_EQ(b->LongestLine(), 9);

  // Closing the second editor leaves the shared history and the list.
  delete b.editor;
  b.editor = nullptr;
  EXPECT_EQ(a->Buffer()->Editors().size(), 1u);
  ASSERT_TRUE(a->CanUndo());
  ASSERT_TRUE(a->Undo());
  EXPECT_EQ(a.Text(), "first\r\nsecond\r\n");

  // The editor that made the buffer may go first: the buffer lives on
  // with the other editor and no longer names it as its owner.
  TestEditor c;
  c->SetBuffer(a->Buffer());
  // The buffer still names a, the editor that created it, as its owner.
  EXPECT_EQ(c->Buffer()->Owner(), a.editor);
  delete a.editor;
  a.editor = nullptr;
  EXPECT_EQ(c->Buffer()->Owner(), nullptr);
  c->SetCaretAndClearSel(0);
  ASSERT_TRUE(c->InsertText("!"));
  EXPECT_EQ(c.Text(), "!first\r\nsecond\r\n");
}

TEST(TextEditor, AnEditorOutOfFocusGetsItsSelectionBackFromTheBuffersMarkers) {
  TestEditor a("0123456789");
  TestEditor b;
  b->SetBuffer(a->Buffer());
  // A length of -3 with end 5 selects 2..5 backwards.
  b->SetSelection(-3, 5);  // 2..5, caret at the start
  b->SetCaretPos(2);
  QFocusEvent out(QEvent::FocusOut);
  // Losing focus saves b's selection in the shared buffer's markers.
  QApplication::sendEvent(b.editor, &out);
  ASSERT_TRUE(b->StateSaved());
  EXPECT_TRUE(a->Buffer()->MarkerList()->FindMarker(b->SavedStateBase(), -1));
  a->SetCaretAndClearSel(0);
  a->InsertText("ab");
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(b.editor, &in);
  EXPECT_FALSE(b->StateSaved());
  // Markers move with the text, so the two bytes inserted at 0 shift 2..5 to 4..7.
  EXPECT_EQ(b->SelStart(), 4);
  EXPECT_EQ(b->SelLength(), 3);
  EXPECT_EQ(b->CaretPos(), 4);
  // Regaining focus consumes the saved markers.
  EXPECT_FALSE(a->Buffer()->MarkerList()->FindMarker(b->SavedStateBase(), -1));
}

TEST(TextEditor, TheLongestLineFollowsEditsWithoutMeasuringEveryLine) {
  TestEditor e("ab\r\nabcdef\r\nabc\r\n");
  EXPECT_EQ(e->LongestLine(), 6);
  e->SetCaretAndClearSel(2);
  TypeKeys(e.editor, "123456");
  EXPECT_EQ(e->LongestLine(), 8);
  e->SetCaretAndClearSel(2);
  e->DeleteChars(6);
  // An upper bound until the editing pauses; exact after that.
  EXPECT_GE(e->LongestLine(), 6);
  // Waits up to 50 rounds of events and 20 ms sleeps for the idle-time rebuild to make the width
  // exact.
  for (int i = 0; i < 50 && e->LongestLine() != 6; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    usleep(20000);
  }
  EXPECT_EQ(e->LongestLine(), 6);
}

TEST(TextEditor, APasteOfManyLinesIsOneChangeAndMeasuresThePastedLines) {
  TestEditor e("ab\r\nabcdef\r\n");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i == 2000 ? std::string(50, 'y') + "\r\n" : "x\n";
  int changes = 0;
  e->OnChange = [&](TCustomScrivel*) { ++changes; };
  e->SetCaretAndClearSel(2);
  ASSERT_TRUE(e->InsertText(text));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e->LongestLine(), 50);
  EXPECT_EQ(e->Buffer()->LineCount(), 3002);
  EXPECT_EQ(e->CaretPos(), 2 + static_cast<int64_t>(text.size()));
  ASSERT_TRUE(e->Undo());
  EXPECT_EQ(e.Text(), "ab\r\nabcdef\r\n");
}

TEST(TextEditor, EditsAtAnOffsetMoveTheCaretAndClearTheHistory) {
  TestEditor e("hello");
  e->SetCaretAndClearSel(5);
  e->InsertText("!");
  ASSERT_TRUE(e->CanUndo());
  int64_t at = 0;
  ASSERT_TRUE(e->InsertTextAt(at, ">> "));
  // The position is moved past the inserted text.
  EXPECT_EQ(at, 3);
  EXPECT_EQ(e.Text(), ">> hello!");
  // The caret at the end moves along with the three bytes inserted before it.
  EXPECT_EQ(e->CaretPos(), 9);
  // An edit at an offset clears the undo history.
  EXPECT_FALSE(e->CanUndo());
  ASSERT_TRUE(e->DeleteTextAt(0, 3));
  EXPECT_EQ(e.Text(), "hello!");
}

}  // namespace

namespace {

// What the window shows (its backing store, as the offscreen screen grabs
// it) against a full paint of the same state: stale lines left by a scroll
// that moved pixels differ.
void ExpectScreenMatchesAFullPaint(TTextEditor* editor, const char* when) {
  QApplication::processEvents();
  // Grabs what the window shows before anything forces a repaint.
  const QImage shown = editor->screen()->grabWindow(editor->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  // Forces a full repaint, so the second grab is the reference to compare against.
  editor->viewport()->repaint();
  QApplication::processEvents();
  const QImage full = editor->screen()->grabWindow(editor->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(full.isNull()) << when;
  EXPECT_TRUE(shown == full) << when;
}

}  // namespace

// Edits and selections that move the text by a few lines scroll the pixels
// and paint the uncovered lines; the lines they changed must not stay as
// they were before the scroll.
TEST(TextEditor, ScrollingAfterAnEditOrASelectionShowsTheTextAsItIs) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
  TestEditor e(text, 300, 160, true);
  TTextEditor* editor = e.editor;
  QApplication::processEvents();
  // More than three visible lines are needed so that the moves below scroll the view by a few
  // lines.
  const int64_t visible = editor->VisibleLines();
  ASSERT_GT(visible, 3);

  // Typing on the last visible line, then Enter: the line changes, the view
  // moves down by one.
  editor->SetCaretAndClearSel(editor->Buffer()->LineStart(static_cast<int32_t>(visible - 1)) + 4);
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) {
    TypeKeys(editor, "xyz");
    PressKey(editor, Qt::Key_Return, Qt::NoModifier, "\r");
    ExpectScreenMatchesAFullPaint(editor, "typing and Enter at the bottom");
  }
  // A selection dragged past the bottom, a line and then two at a time, and
  // back past the top.
  const int64_t anchor = editor->CaretPos();
  for (int i = 1; i <= 4; ++i) {
    // The end jumps 1, 2, 3 and then 4 lines below the caret's line each time.
    editor->ExtendSelection(true, editor->Buffer()->LineStart(static_cast<int32_t>(editor->CaretPoint().Line + i)) + 2);
    ExpectScreenMatchesAFullPaint(editor, "selection extended down");
  }
  for (int i = 0; i < 4; ++i) {
    const int64_t line = editor->TopLine() - 2;
    editor->ExtendSelection(true, editor->Buffer()->LineStart(static_cast<int32_t>(std::max<int64_t>(line, 0))) + 1);
    ExpectScreenMatchesAFullPaint(editor, "selection extended up");
  }
  editor->ExtendSelection(false, anchor);
  ExpectScreenMatchesAFullPaint(editor, "selection cleared");

  // With the caret's line marked in its own colour, the mark follows the
  // caret from line to line, also where the caret's move scrolls.
  editor->SetCurLineColor(0x00F0FFFF);
  // Short steps, a far jump and a step back up, each of which may scroll.
  for (const int32_t line : {2, 3, 9, 10, 12, 30, 29}) {
    editor->SetCaretAndClearSel(editor->Buffer()->LineStart(line) + 1);
    ExpectScreenMatchesAFullPaint(editor, "caret line marked");
  }
  editor->ExtendSelection(true, editor->Buffer()->LineStart(31) + 3);
  ExpectScreenMatchesAFullPaint(editor, "caret line mark gone with a selection");

  // A selection that runs past the bottom right corner moves the text both
  // ways; the bookmarks in the gutter follow their lines.
  editor->SetCurLineColor(editor->Color());
  editor->SetGutterWidth(20);
  editor->SetGutterFlag(TCustomScrivel::gfShowBookmarks, true);
  for (int32_t line = 30; line < 45; line += 3) editor->Buffer()->MarkerList()->SetMarker(1 + line % 9, 0, editor->Buffer()->LineStart(line));
  editor->SetCaretAndClearSel(editor->Buffer()->LineStart(32));
  editor->SetLeftCol(0);
  int64_t at = editor->Buffer()->LineStart(40);
  editor->InsertTextAt(at, std::string(40, 'w'));
  for (int32_t line = 35; line <= 41; ++line) {
    // The selection ends at each line's end, so the widest line pulls the view right.
    editor->ExtendSelection(true, editor->Buffer()->LineStart(line) + editor->Buffer()->LineTextLength(line));
    ExpectScreenMatchesAFullPaint(editor, "selection past the corner");
  }
}
