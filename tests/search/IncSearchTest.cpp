// Incremental search of lists, trees and texts, driven by key events off
// screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "platform/MessageDialogs.h"
#include "search/IncSearch.h"
#include "search/ListSearchEx.h"
#include "tests/common/QtTestApp.h"
#include "view/MemScrivel.h"

namespace {

// Delivers one key press synchronously through sendEvent, so its effects are visible as soon as
// the call returns.
void key(QWidget* widget, int qtKey, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, qtKey, mods, text);
  QApplication::sendEvent(widget, &event);
}

void typeInto(QWidget* widget, const char* text) {
  // Each character is sent with the upper-case form as the key code and the character itself as
  // the event text, the way a real keyboard reports a letter.
  for (const char* p = text; *p; ++p) key(widget, QChar(*p).toUpper().unicode(), QString(QChar(*p)));
}

// Keeps the event loop running for ms milliseconds so pending timers, such as the match recheck,
// can fire.
void waitMs(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The tests read the search box's base colour as its state: yellow while the text matches, red
// when it does not.
QColor boxColour(TCustIncSr& search) { return search.Edit()->palette().color(QPalette::Base); }

template <class W>
std::unique_ptr<W> focused() {
  // A Qt application must exist before any widget is created.
  EnsureQtApp();
  auto widget = std::make_unique<W>();
  // The widget is shown without appearing on screen, then made active and focused so that key
  // events reach it.
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->resize(300, 200);
  widget->show();
  QApplication::setActiveWindow(widget.get());
  widget->setFocus();
  return widget;
}

TEST(IncSearchRules, WhichCharactersStartASearch) {
  for (int c = 0; c < 256; ++c) {
    // The byte values that may open a search: 33 to 126, six single values, and 192 to 254. Every
    // other byte, including space, must be refused.
    const bool printable = (c >= 33 && c <= 126) || c == 138 || c == 141 || c == 142 || c == 154 || c == 157 ||
                           c == 158 || (c >= 192 && c <= 254);
    EXPECT_EQ(StartsIncSearch(static_cast<unsigned char>(c)), printable) << c;
  }
  // The list extension further refuses space, '(', '-', tab and 127, yet still allows the
  // punctuation, digits and high bytes listed next.
  for (int c : {32, '(' + 0, '-' + 0, 9, 127}) EXPECT_FALSE(ListSearchExAllows(static_cast<unsigned char>(c))) << c;
  for (int c : {'.' + 0, '7' + 0, 'Q' + 0, 'q' + 0, '\\' + 0, '_' + 0, 160, 0xE8}) EXPECT_TRUE(ListSearchExAllows(static_cast<unsigned char>(c))) << c;
}

TEST(IncSearchRules, LocateItemInEveryDirection) {
  const std::vector<std::string> items = {"apple", "Banana", "cherry", "bob", "\xC8" "ert"};
  // A result of -1 means no item. Here "b" first finds "Banana" at index 1, ignoring case.
  EXPECT_EQ(LocateItem(items, -1, "b", ldNew, true), 1);
  EXPECT_EQ(LocateItem(items, 1, "b", ldNext, true), 3);
  // Going on from "bob" at index 3 finds nothing, because the search does not wrap.
  EXPECT_EQ(LocateItem(items, 3, "b", ldNext, true), -1);
  EXPECT_EQ(LocateItem(items, 3, "b", ldPrevious, true), 1);
  // ldTest only checks the given item: "cherry" does not match "b".
  EXPECT_EQ(LocateItem(items, 2, "b", ldTest, true), -1);
  EXPECT_EQ(LocateItem(items, -1, "an", ldNew, false), -1) << "a prefix search";
  EXPECT_EQ(LocateItem(items, -1, "BAN", ldNew, false), 1);
  EXPECT_EQ(LocateItem(items, -1, "\xE8" "e", ldNew, false), 4) << "code-page letters ignore case";
  EXPECT_EQ(LocateItem(items, 0, "b", ldNew, true, 3), 3) << "the extension tries the starting item first";
}

TEST(ListIncSearch, TypingSelectsAndArrowsStep) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  auto list = focused<QListWidget>();
  list->addItems({"apple", "Banana", "cherry", "bob"});
  TListIncSearch search;
  search.SetList(list.get());
  int clicks = 0;
  search.OnListClick = [&](QListWidget*) { ++clicks; };

  // The first typed character opens the search box and selects "Banana" at row 1.
  typeInto(list.get(), "b");
  ASSERT_TRUE(search.Searching());
  EXPECT_EQ(search.Edit()->objectName(), "IS_Editor");
  EXPECT_EQ(search.Edit()->parentWidget()->objectName(), "ISE_Holder");
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(boxColour(search), QColor(Qt::yellow));
  key(search.Edit(), Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 3);
  // The second Down finds no later match, so the row stays at 3 and the box turns red.
  key(search.Edit(), Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 3);
  EXPECT_EQ(boxColour(search), QColor(Qt::red)) << "no further match";
  // After the recheck delay, the box shows that the current row still matches.
  waitMs(TCustIncSr::kRecheckMs + 100);
  EXPECT_EQ(boxColour(search), QColor(Qt::yellow)) << "the selected item still matches";
  // Each of the two row changes made by the search, to row 1 and then to row 3, calls OnListClick
  // once.
  EXPECT_EQ(clicks, 2);

  typeInto(search.Edit(), "z");
  EXPECT_EQ(boxColour(search), QColor(Qt::red));
  // Enter without a match shows the not-found message but keeps the search open.
  key(search.Edit(), Qt::Key_Return);
  EXPECT_TRUE(search.Searching()) << "the box keeps the focus";
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "\"bz\" - nenalezeno!");
  key(search.Edit(), Qt::Key_Backspace);
  // Editing the text restarts the lookup from the first item, so "b" selects row 1 again.
  EXPECT_EQ(list->currentRow(), 1) << "a changed text is looked for from the top";
  key(search.Edit(), Qt::Key_Return);
  EXPECT_FALSE(search.Searching()) << "Enter on a match ends the search";
}

TEST(ListIncSearch, ShortcutStartsEmptyAndClearingEnds) {
  auto list = focused<QListWidget>();
  list->addItems({"one", "two"});
  TListIncSearch search;
  search.SetList(list.get());
  // F7 opens the search with an empty text, and a typed "t" then moves to "two".
  key(list.get(), Qt::Key_F7);
  ASSERT_TRUE(search.Searching());
  EXPECT_TRUE(search.Edit()->text().isEmpty());
  typeInto(search.Edit(), "t");
  EXPECT_EQ(list->currentRow(), 1);
  key(search.Edit(), Qt::Key_Backspace);
  EXPECT_FALSE(search.Searching()) << "deleting the whole text ends the search";

  // Space and control characters never start a search.
  key(list.get(), Qt::Key_Space, " ");
  EXPECT_FALSE(search.Searching());
  typeInto(list.get(), "o");
  EXPECT_TRUE(search.Searching());
  // Escape closes the search; row 0 is still selected.
  key(search.Edit(), Qt::Key_Escape);
  EXPECT_FALSE(search.Searching());
  EXPECT_EQ(list->currentRow(), 0);
}

TEST(ListSearchEx, FiltersCompletesAndStaysQuiet) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  auto list = focused<QListWidget>();
  list->addItems({"TForm1", "TButton", "TLabel"});
  list->setCurrentRow(2);
  TListIncSearch search;
  search.SetList(list.get());
  // Attaching the extension switches on the extra character veto and the text completion.
  new TListSearchEx(&search);
  for (const char* vetoed : {" ", "("}) {
    typeInto(list.get(), vetoed);
    EXPECT_FALSE(search.Searching()) << vetoed;
  }
  typeInto(list.get(), "t");
  ASSERT_TRUE(search.Searching());
  // Row 2 is selected at the start and matches "t", so it is tried first and the row does not
  // move.
  EXPECT_EQ(list->currentRow(), 2) << "the item selected at the start is tried first";
  typeInto(search.Edit(), "b");
  EXPECT_EQ(list->currentRow(), 1);
  // Each Right arrow copies one more character from the selected item, turning "tb" into "tbut".
  key(search.Edit(), Qt::Key_Right);
  key(search.Edit(), Qt::Key_Right);
  EXPECT_EQ(search.Edit()->text(), "tbut") << "completed from the selected item";
  typeInto(search.Edit(), "x");
  key(search.Edit(), Qt::Key_Return);
  EXPECT_TRUE(sink.Texts().empty()) << "no message without a match";
  key(search.Edit(), Qt::Key_Escape);
}

TEST(TreeSearchEx, VisibleNodesFirstAndNoStaleNodes) {
  auto tree = focused<QTreeWidget>();
  auto* units = new QTreeWidgetItem(tree.get(), QStringList{"Units"});
  new QTreeWidgetItem(units, QStringList{"SysUtils"});
  auto* forms = new QTreeWidgetItem(tree.get(), QStringList{"Forms"});
  auto* main = new QTreeWidgetItem(forms, QStringList{"MainForm"});
  new QTreeWidgetItem(main, QStringList{"Button1"});
  new QTreeWidgetItem(forms, QStringList{"AboutBox"});
  forms->setExpanded(true);
  std::vector<std::string> order;
  // The flattened order puts visible nodes first: the top level and the children of the expanded
  // "Forms". The hidden nodes "SysUtils" and "Button1" come after.
  for (const auto& node : TTreeSearchEx::FlattenTree(tree.get())) order.push_back(node.first);
  EXPECT_EQ(order, (std::vector<std::string>{"Units", "Forms", "MainForm", "AboutBox", "SysUtils", "Button1"}));

  TGenIncSearch search;
  auto* extension = new TTreeSearchEx(&search, tree.get());
  tree->setCurrentItem(units);
  typeInto(tree.get(), "b");
  ASSERT_TRUE(search.Searching());
  typeInto(search.Edit(), "ut");
  EXPECT_EQ(tree->currentItem()->text(0), "Button1") << "hidden nodes are searched too";
  EXPECT_EQ(search.EditorWidth, 260);
  // The tree changes under the search: the node list is built again.
  delete main;
  typeInto(search.Edit(), "x");
  key(search.Edit(), Qt::Key_Backspace);
  // Back at "but", the box is red because "Button1" is gone.
  EXPECT_EQ(boxColour(search), QColor(Qt::red)) << "the deleted node is not found";
  key(search.Edit(), Qt::Key_Backspace);
  key(search.Edit(), Qt::Key_Backspace);
  ASSERT_NE(tree->currentItem(), nullptr);
  // Two more Backspaces bring the text back to "b", which now selects "AboutBox".
  EXPECT_EQ(tree->currentItem()->text(0), "AboutBox");
  key(search.Edit(), Qt::Key_Escape);
  EXPECT_FALSE(extension->HasNodeList()) << "the list is dropped after the search";
}

TEST(TextIncSearch, TypingSelectsInTheView) {
  auto view = focused<TMemScrivel>();
  // Offsets in this text: "beta" at 6, "BETTER" at 11, the second "beta" at 18.
  view->SetText("alpha beta\nBETTER beta");
  view->SetCaretKeys(true);
  TGenIncSearch search;
  search.SetControl(view.get());
  search.CtrlReadOnly = true;
  search.OnGenLocate = TextViewLocate(view.get());
  typeInto(view.get(), "b");
  ASSERT_TRUE(search.Searching());
  typeInto(search.Edit(), "e");
  // "be" first matches the "beta" at 6.
  EXPECT_EQ(view->SelStart(), 6);
  typeInto(search.Edit(), "tt");
  // "bett" no longer matches at 6, so the search moves on to "BETTER" at 11 and ignores case.
  EXPECT_EQ(view->SelStart(), 11) << "a longer text is looked for from where the search began";
  key(search.Edit(), Qt::Key_Backspace);
  // Shortening the text to "bet" searches again from where the search began, which is offset 6.
  EXPECT_EQ(view->SelStart(), 6);
  key(search.Edit(), Qt::Key_Down);
  EXPECT_EQ(view->SelStart(), 11);
  key(search.Edit(), Qt::Key_Down);
  EXPECT_EQ(view->SelStart(), 18);
  key(search.Edit(), Qt::Key_Up);
  EXPECT_EQ(view->SelStart(), 11);
  key(search.Edit(), Qt::Key_Return);
  EXPECT_FALSE(search.Searching());
  // The match stays selected after Enter; its length is 3, the length of "bet".
  EXPECT_EQ(view->SelLength(), 3);
}

}  // namespace
