#pragma once
// TCustomHexView presents bytes as a hex dump (THexFormat) in the text view:
// offsets are byte offsets, the caret sits on a byte in the hexadecimal or
// the character group, and a selection shows in both. With an OnEdit
// handler the bytes can be typed over (two hex digits make a byte: the first
// is held as a pending high nibble); with an OnInsDel handler too, Insert
// switches to insert mode and Delete/Backspace remove bytes.
// THexScrivel shows a byte string it shares with its owner: a reload that
// replaces the owner's string leaves the view's bytes alive until the view
// takes the new ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "view/CustomScrivel.h"
#include "viewer/HexFormat.h"

class TCustomHexView : public TCustomScrivel {
  Q_OBJECT

public:
  // Insert (change > 0) or delete (change < 0) bytes at offset; set handled when done.
  using THexSizeChangeEvent = std::function<void(TCustomHexView* sender, int64_t offset, int64_t change, bool& handled)>;
  // Overwrite len bytes at cp with data.
  using THexEditEvent = std::function<void(TCustomHexView* sender, int64_t cp, int64_t len, const uint8_t* data)>;
  // A hint for the byte at address; may widen address and size to the span it is about.
  using THexByteHintEvent = std::function<bool(uint64_t& address, uint32_t& size, std::string& hint)>;

  // The clipboard format of copied bytes: a 32-bit little-endian length, then the bytes.
  static constexpr const char* kBinaryMimeType = "application/x-orvel-binary-data";

  explicit TCustomHexView(QWidget* parent = nullptr);

  THexFormat& Format() { return format_; }
  int64_t DataSize() const { return dataSize_; }
  uint64_t BaseAddress() const { return base_; }

  void SetEditable(bool value) override;
  bool InsertMode() const { return insertMode_; }
  void SetInsertMode(bool value);
  bool NibblePending() const { return pendingPos_ >= 0; }

  THexSizeChangeEvent OnInsDel;
  THexEditEvent OnEdit;
  THexByteHintEvent OnGetByteHint;

  void Reformat() override;
  int64_t DisplayLineCount() override { return lineCount_; }
  int32_t DisplayLineLength(int64_t line) override;
  bool GetDisplayLine(int64_t line, std::string& text) override;
  int32_t NextRunLength(TDrawLineInfo& info, int32_t column) override;
  int64_t TextLength() override { return dataSize_; }
  void SetText(std::string_view) override {}
  bool OffsetToPoint(int64_t offset, TTextPoint& point) override;
  bool PointToOffset(const TTextPoint& point, int64_t& offset) override;
  bool OffsetToLine(int64_t offset, int64_t& line, int32_t& column) override;
  bool LineToOffset(int32_t column, int64_t line, int64_t& offset) override;
  void GetSelText(std::string& text) override;
  bool CopyTextOut(std::string text) override;
  void CaretModeKey(uint16_t& key, TShiftState shift) override;
  void MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) override;
  void Paint(QPainter& painter, const QRegion& region) override;
  // 0 none, 1 thin button-face line, 2 thin text line, 3 thick text line below the line.
  virtual int SeparatorKind(int64_t line) { return 0; }

  // Types one character as a key press would (tests and the key handler).
  void TypeChar(char c);
  // Writes bytes over the selection (or at the caret), resizing the
  // selection through OnInsDel first when the counts differ.
  void WriteBytes(const std::string& bytes);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  // Sets the size and base, one address width for the whole data, and lays out again.
  void SetDataSize(int64_t size, uint64_t base);

private:
  void moveCaretTo(int64_t offset, bool extend);
  void switchGroup(int group);
  void dropPendingNibble();
  bool deleteBytes(int64_t offset, int64_t count);
  void paintMirroredSelection(QPainter& painter);

  THexFormat format_;
  int64_t dataSize_ = 0;
  int64_t lineCount_ = 0;
  uint64_t base_ = 0;
  bool insertMode_ = false;
  int64_t pendingPos_ = -1;
  uint8_t pendingHigh_ = 0;
};

class THexScrivel : public TCustomHexView {
  Q_OBJECT

public:
  explicit THexScrivel(QWidget* parent = nullptr);

  // Shows the bytes from base address `base`; the view keeps its share of
  // them. None empties the view.
  void SetData(std::shared_ptr<std::string> data, uint64_t base = 0);
  const std::shared_ptr<std::string>& Data() const { return data_; }

  int64_t ReadText(char* buffer, int64_t size, int64_t offset) override;
  void GetAllText(std::string& text) override;
  const char* GetTextBuffer(int64_t& length) override;

private:
  std::shared_ptr<std::string> data_;
};
