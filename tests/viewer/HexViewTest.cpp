// The hex view offscreen: typing bytes with the pending nibble, insert mode
// through OnInsDel, caret positions on a short last line, group switching,
// copying as text and binary data, and bytes that outlive their owner's copy.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>

#include "platform/KeyCodes.h"
#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "viewer/HexView.h"

namespace {

struct HexFixture : testing::Test {
  HexFixture() {
    view.resize(700, 300);
    data = std::make_shared<std::string>("0123456789abcdefX");
    view.SetData(data);
  }
  void key(uint16_t vk, TShiftState shift = 0) { view.KeyDown(vk, shift); }
  std::string line(int64_t n) {
    std::string text;
    view.GetDisplayLine(n, text);
    return text;
  }
  QApplication& app = EnsureQtApp();
  THexScrivel view;
  std::shared_ptr<std::string> data;
};

TEST_F(HexFixture, SeventeenBytesMakeTwoLinesAndPositionsStayInTheData) {
  EXPECT_EQ(view.DisplayLineCount(), 2);
  EXPECT_EQ(line(1), "00000010   58" + std::string(50, ' ') + "X");
  int64_t offset = -1;
  // A click far right on the short last line lands on the data's end, not past it.
  view.Format().SetMouseActive(true);
  ASSERT_TRUE(view.PointToOffset({60, 1}, offset));
  EXPECT_EQ(offset, 17);
  view.Format().SetMouseActive(false);
  ASSERT_TRUE(view.PointToOffset({5, 1}, offset));  // the address column: the line's first byte
  EXPECT_EQ(offset, 16);
  TTextPoint point;
  ASSERT_TRUE(view.OffsetToPoint(16, point));
  EXPECT_EQ(point, (TTextPoint{11, 1}));
  auto empty = std::make_shared<std::string>();
  view.SetData(empty);
  EXPECT_EQ(view.DisplayLineCount(), 0);
}

TEST_F(HexFixture, TwoDigitsWriteOneByteAndAMoveStartsANewOne) {
  view.SetEditable(true);
  ASSERT_TRUE(view.Editable());
  view.SetCaretAndClearSel(1);
  view.TypeChar('a');
  EXPECT_TRUE(view.NibblePending());
  EXPECT_EQ(line(0).substr(14, 2), "a1");  // the new high nibble over the old low one
  EXPECT_EQ((*data)[1], '1');
  view.TypeChar('B');
  EXPECT_EQ(static_cast<uint8_t>((*data)[1]), 0xAB);
  EXPECT_EQ(view.CaretPos(), 2);
  // A first digit, a move, then a digit: the second starts a new byte.
  view.TypeChar('4');
  key(VK_RIGHT);
  EXPECT_FALSE(view.NibblePending());
  EXPECT_EQ((*data)[2], '2');
  view.TypeChar('4');
  view.TypeChar('1');
  EXPECT_EQ((*data)[3], 'A');
  // In the character group a typed character replaces the byte.
  key(VK_TAB);
  EXPECT_EQ(view.Format().CurrentGroup(), 1);
  view.TypeChar('z');
  EXPECT_EQ((*data)[4], 'z');
  key(VK_TAB, ssShift);
  EXPECT_EQ(view.Format().CurrentGroup(), 0);
}

TEST_F(HexFixture, InsertModeNeedsAnInsDelHandler) {
  view.SetEditable(true);
  key(VK_INSERT);
  EXPECT_FALSE(view.InsertMode());
  view.SetCaretAndClearSel(0);
  key(VK_DELETE);
  EXPECT_EQ(data->size(), 17u);

  view.OnInsDel = [this](TCustomHexView*, int64_t offset, int64_t change, bool& handled) {
    if (change > 0) data->insert(static_cast<size_t>(offset), static_cast<size_t>(change), '\0');
    else data->erase(static_cast<size_t>(offset), static_cast<size_t>(-change));
    view.SetData(data);
    handled = true;
  };
  key(VK_INSERT);
  ASSERT_TRUE(view.InsertMode());
  view.SetCaretAndClearSel(0);
  view.TypeChar('f');
  view.TypeChar('f');
  EXPECT_EQ(data->substr(0, 3), "\xff" "01");
  key(VK_DELETE);  // the byte at the caret
  EXPECT_EQ(data->substr(0, 3), "\xff" "12");
  key(VK_BACK);  // the byte before it
  EXPECT_EQ(data->substr(0, 2), "12");
  EXPECT_EQ(view.CaretPos(), 0);
}

TEST_F(HexFixture, CopyPutsTextAndBinaryDataOnTheClipboard) {
  auto bytes = std::make_shared<std::string>(std::string("a\0b", 3));
  view.SetData(bytes);
  view.SelectAll();
  view.CopyToClipboard();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(mime->hasFormat(TCustomHexView::kBinaryMimeType));
  EXPECT_EQ(mime->data(TCustomHexView::kBinaryMimeType), QByteArray("\x03\0\0\0a\0b", 7));
}

TEST_F(HexFixture, ACopyAboveTheLimitIsRefusedWithAMessage) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  auto big = std::make_shared<std::string>(static_cast<size_t>(TCustomScrivel::kMaxSelText + 1), 'x');
  view.SetData(big);
  view.SelectAll();
  bool reached = false;
  view.OnCopyText = [&](TCustomScrivel*, std::string&, bool& handled) { reached = handled = true; };
  view.CopyTextOut(std::string());
  EXPECT_FALSE(reached);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_NE(sink.Texts()[0].find("too large"), std::string::npos);
}

TEST_F(HexFixture, TheViewKeepsItsBytesWhenTheOwnerDropsThem) {
  data.reset();  // the owner reloads and lets its old string go
  EXPECT_EQ(line(0).substr(63), "0123456789abcdef");
}

}  // namespace
