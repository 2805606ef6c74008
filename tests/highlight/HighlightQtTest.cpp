// The highlighters in the real text view, checked on rendered pixels, the
// shipped colour configuration, and the setup dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "files/IniMem.h"
#include "highlight/FHiliSetup.h"
#include "highlight/Highlighters.h"
#include "highlight/IdleWork.h"
#include "highlight/IdleWorkTimer.h"
#include "highlight/PascalHighlighter.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "util/FileText.h"
#include "view/MemScrivel.h"

namespace {

// Writes the PNG only when QUILL_SCREENSHOTS names a folder, creating the folder first.
void saveScreenshot(const QImage& image, const char* name) {
  const char* folder = std::getenv("QUILL_SCREENSHOTS");
  if (!folder || !*folder) return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  image.save(QString::fromLocal8Bit(folder) + "/" + name + ".png", "PNG");
}

struct RenderedView {
  // A fixed monospace font and window size keep the character grid predictable;
  // WA_DontShowOnScreen lets the view render without appearing.
  explicit RenderedView(const std::string& text) {
    EnsureQtApp();
    view = new TMemScrivel;
    QFont font = view->font();
    font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    font.setPointSize(11);
    view->setFont(font);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(520, 260);
    view->show();
    view->SetText(text);
  }
  ~RenderedView() { delete view; }

  // Whether some pixel of the character cell has the colour (glyph edges
  // are blended with the background, so the core of a stroke may be a shade
  // off the exact colour).
  bool cellHas(const QImage& img, int col, int row, TColor color) const {
    // The cell's corner is the text rectangle's corner plus col character widths and row line
    // heights; each channel may differ by up to 16. Example: col 2 with 9-pixel characters starts
    // 18 pixels into the text.
    const QColor want = ColorToQColor(color, view->palette());
    const int x0 = view->TextRect().left() + col * view->CharWidth();
    const int y0 = view->TextRect().top() + row * view->LineHeight();
    for (int y = y0; y < y0 + view->LineHeight(); ++y) {
      for (int x = x0; x < x0 + view->CharWidth(); ++x) {
        const QColor p = img.pixelColor(x, y);
        if (std::abs(p.red() - want.red()) <= 16 && std::abs(p.green() - want.green()) <= 16 &&
            std::abs(p.blue() - want.blue()) <= 16)
          return true;
      }
    }
    return false;
  }
  TMemScrivel* view;
};

// Strong, distinct colours for the elements the checks look for.
constexpr TColor kKeyword = 0x0000C0, kComment = 0x00A000, kString = 0xA000A0, kDigit = 0xC00000;

void colourElements(TCustomHighlighter& h) {
  h.AttribCount();
  h.FindAttrib("Keyword")->SetColor(0, kKeyword);
  h.FindAttrib("Comment")->SetColor(0, kComment);
  h.FindAttrib("String")->SetColor(0, kString);
  h.FindAttrib("Digit")->SetColor(0, kDigit);
}

struct Cell {
  int col, row;
  TColor color;
};

// Each listed cell must show its own colour and none of the other three; a colour of 0 means none
// of the four may appear.
void expectCells(RenderedView& r, const QImage& img, const std::vector<Cell>& cells) {
  const TColor all[] = {kKeyword, kComment, kString, kDigit};
  for (const Cell& c : cells) {
    for (TColor other : all)
      EXPECT_EQ(other == c.color, r.cellHas(img, c.col, c.row, other))
          << "cell " << c.col << "," << c.row << " colour " << std::hex << other;
  }
}

TEST(HighlightRender, TheIdleTimerReadsALongTextOnAfterTheFirstPaint) {
  std::string text = "unit Long;\ninterface\nimplementation\n";
  for (int i = 0; i < 20000; ++i) text += "procedure P" + std::to_string(i) + ";\nbegin { say\n  " + std::to_string(i) + " } end;\n";
  RenderedView r(text);
  TCustomHighlighter* h = CreateHighlighter(nullptr, nullptr, "Pascal");
  colourElements(*h);
  r.view->SetHighlighter(h);
  r.view->Render();
  auto* prog = dynamic_cast<TProgHighlighter*>(h);
  ASSERT_NE(prog, nullptr);
  // The first Render analyses only what its screen needs, so the long text is not yet read
  // through.
  EXPECT_FALSE(prog->AnalysisDone()) << "the first paint reads only its screen";
  InstallIdleWorkTimer();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Events are processed in slices of up to 50 ms for at most 60 seconds while the idle timer
  // drives the analysis.
  while (!prog->AnalysisDone() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(prog->AnalysisDone()) << "idle slices read the rest";
  EXPECT_FALSE(IdleWorkPending());
  // The last procedure, its comment's second line on the screen's third.
  r.view->SetTopLine(3 + 3 * 19999);
  const QImage img = r.view->Render();
  expectCells(r, img, {{2, 0, kKeyword}, {2, 2, kComment}});
}

TEST(HighlightRender, PascalUnit) {
  RenderedView r(
      "unit Demo;\n"              // 0
      "{ a comment that\n"        // 1
      "  goes on here }\n"        // 2
      "const N = 42;\n"           // 3
      "  S = 'text'#13;\n"        // 4
      "var x: Integer; // note\n");  // 5
  TCustomHighlighter* h = CreateHighlighter(nullptr, nullptr, "Pascal");
  colourElements(*h);
  r.view->SetHighlighter(h);
  const QImage img = r.view->Render();
  saveScreenshot(img, "highlight-pascal");
  expectCells(r, img,
              {{1, 0, kKeyword},   // "n" of unit
               {6, 0, 0},          // "e" of Demo: a name, none of the four
               {4, 1, kComment},   // "a" ... inside the comment
               {4, 2, kComment},   // the comment's second line
               {0, 3, kKeyword},   // "c" of const
               {11, 3, kDigit},    // "2" of 42
               {7, 4, kString},    // "t" of 'text'
               {13, 4, kString},   // "1" of #13
               {6, 5, 0},          // "I" of Integer
               {20, 5, kComment}});
}

TEST(HighlightRender, CFile) {
  RenderedView r(
      "#include <stdio.h>\n"          // 0
      "/* two\n"                      // 1
      "   lines */\n"                 // 2
      "static int n = 0x1F;\n"        // 3
      "char *s = \"hi\"; // end\n");  // 4
  TCustomHighlighter* h = CreateHighlighter(nullptr, nullptr, "C");
  colourElements(*h);
  r.view->SetHighlighter(h);
  const QImage img = r.view->Render();
  saveScreenshot(img, "highlight-c");
  expectCells(r, img,
              {{3, 0, kKeyword},   // "n" of #include
               {11, 0, 0},         // "s" of stdio
               {4, 1, kComment},
               {4, 2, kComment},   // continued on the next line
               {1, 3, kKeyword},   // "t" of static
               {8, 3, 0},          // "t" of int (not a keyword of the C list)
               {17, 3, kDigit},    // "1" of 0x1F
               {12, 4, kString},   // "i" of "hi"
               {20, 4, kComment}});
}

// The shipped colours are mid-tones: each fixed text colour must read on a
// white window and on a dark one.
TEST(ShippedConfiguration, ColoursReadOnLightAndDarkWindows) {
  TMemoryIniFile ini;
  ini.SetText(StrLoadFile(std::string(QUILL_SOURCE_DIR) + "/data/" + kHighlightConfigName));
  // Relative luminance from sRGB channels as the WCAG contrast formula defines it; the ratio is
  // (lighter + 0.05) / (darker + 0.05), so white on black gives 1.05 / 0.05 = 21.
  auto luminance = [](TColor c) {
    auto lin = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(RedOf(c)) + 0.7152 * lin(GreenOf(c)) + 0.0722 * lin(BlueOf(c));
  };
  auto contrast = [&](TColor a, TColor b) {
    const double x = luminance(a) + 0.05, y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
  };
  for (const char* kind : {"Pascal", "PascalInc", "C", "SQL", "DFM"}) {
    THighlighterOwner owner;
    TCustomHighlighter* h = CreateHighlighter(nullptr, &owner, kind);
    ASSERT_NE(nullptr, h);
    // The element count is taken from the fresh highlighter before the shipped settings are loaded
    // into it.
    const int count = h->AttribCount();
    LoadHighlighterAttribs(&ini, *h, kind);
    int set = 0;
    for (int i = 1; i < count; ++i) {
      const THiAttrib* a = h->AttribByIndex(i);
      // No shipped element may set a background, since it would have to suit both window colours.
      EXPECT_FALSE(a->Flags & THiAttrib::afBackground) << kind << ":" << a->Name();
      if (!(a->Flags & THiAttrib::afColor)) continue;
      ++set;
      ASSERT_GE(a->Color, 0) << kind << ":" << a->Name();
      // Each set colour needs a ratio of at least 3.5 against white and against the dark grey
      // 0x1E1E1E.
      EXPECT_GE(contrast(a->Color, clWhite), 3.5) << kind << ":" << a->Name();
      EXPECT_GE(contrast(a->Color, 0x1E1E1E), 3.5) << kind << ":" << a->Name();
    }
    // Every kind must set a colour on at least two elements.
    EXPECT_GE(set, 2) << kind;
  }
}

// Points ORVEL_CONFIG_HOME at a temporary folder for each test and restores the former value, or
// unsets it, afterwards, so the dialog's saves land in that folder.
class HiliSetup : public testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    old = std::getenv("ORVEL_CONFIG_HOME") ? std::optional<std::string>(std::getenv("ORVEL_CONFIG_HOME")) : std::nullopt;
    ::setenv("ORVEL_CONFIG_HOME", dir.Path().c_str(), 1);
  }
  void TearDown() override {
    if (old)
      ::setenv("ORVEL_CONFIG_HOME", old->c_str(), 1);
    else
      ::unsetenv("ORVEL_CONFIG_HOME");
  }
  TTempDir dir{"hl-setup"};
  std::optional<std::string> old;
};

// A selected element name carries over to another kind when that kind has it.
TEST_F(HiliSetup, ListsKindsAndKeepsTheSelectedElement) {
  TFHiliSetup dlg;
  EXPECT_EQ("Highlighting setup", dlg.windowTitle().toStdString());
  EXPECT_GE(dlg.cmHighlighter->findText("Pascal"), 0);
  dlg.SelectHighlighter("Pascal");
  dlg.SelectElement("Comment");
  dlg.SelectHighlighter("C");
  EXPECT_EQ("C", dlg.SelectedHighlighter());
  EXPECT_EQ("Comment", dlg.SelectedElement());
  // The form-file kind has no "Comment": the first element is selected.
  dlg.SelectHighlighter("DFM");
  EXPECT_EQ("Default", dlg.SelectedElement());
}

// Each control change is written to the dialog's in-memory configuration at once; only btOkClick
// writes the file in the temporary folder. Checking italic gives "bi", so bold was already set for
// C keywords; a picked colour is stored as six hex digits and the default box stores "Default".
TEST_F(HiliSetup, ChangesGoToTheConfigurationAtOnceAndToTheFileOnOk) {
  TFHiliSetup dlg;
  dlg.SelectHighlighter("C");
  dlg.SelectElement("Keyword");
  dlg.cbItalic->setChecked(true);
  dlg.cbStylesClick();
  EXPECT_EQ("bi", dlg.Config()->ReadString("C:Keyword", "Style", ""));
  dlg.PickColor = [](TColor) { return std::optional<TColor>(0x336699); };
  dlg.btSelColorClick(0);
  EXPECT_EQ("336699", dlg.Config()->ReadString("C:Keyword", "Color", ""));
  EXPECT_FALSE(dlg.cbDefFg->isChecked());
  dlg.cbDefFg->setChecked(true);
  dlg.cbDefsClick(0);
  EXPECT_EQ("Default", dlg.Config()->ReadString("C:Keyword", "Color", ""));

  ASSERT_TRUE(dlg.btOkClick());
  TMemoryIniFile saved(dir / kHighlightConfigName);
  EXPECT_EQ("bi", saved.ReadString("C:Keyword", "Style", ""));
}

// Picking the palette's own text colour stores "Default" and clears afColor; the same black on a
// dark palette differs from its text colour and is kept as "000000".
TEST_F(HiliSetup, ThePalettesOwnColourMeansNotSetAndBlackOnADarkPaletteIsAColour) {
  TFHiliSetup dlg;
  dlg.SelectHighlighter("Pascal");
  dlg.SelectElement("String");
  dlg.PickColor = [](TColor) { return std::optional<TColor>(clBlack); };
  QPalette light = dlg.palette();
  light.setColor(QPalette::WindowText, Qt::black);
  light.setColor(QPalette::Window, Qt::white);
  dlg.setPalette(light);
  dlg.btSelColorClick(0);
  EXPECT_FALSE(dlg.CurrentElement()->Flags & THiAttrib::afColor);
  EXPECT_EQ("Default", dlg.Config()->ReadString("Pascal:String", "Color", ""));

  QPalette dark = light;
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dlg.setPalette(dark);
  dlg.btSelColorClick(0);
  EXPECT_TRUE(dlg.CurrentElement()->Flags & THiAttrib::afColor);
  EXPECT_EQ("000000", dlg.Config()->ReadString("Pascal:String", "Color", ""));
  // Nearly the palette's own colour (below the top seven bits) is still "not set".
  dlg.PickColor = [](TColor) { return std::optional<TColor>(0xEFEFEF); };
  dlg.btSelColorClick(0);
  EXPECT_FALSE(dlg.CurrentElement()->Flags & THiAttrib::afColor);
}

}  // namespace
