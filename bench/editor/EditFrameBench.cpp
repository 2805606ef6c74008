// Speed of the editor frame and its options:
//  - changing the tab size of the ".pas" level with 200 open Pascal
//    documents (1500 lines each): every frame's editor takes the new width
//    and lays its lines out again; the shown one repaints (TabSizeRipple),
//    or every one is painted into an image (TabSizeRippleRenderAll);
//  - word completion in a document of 100 MB (4 million lines): one pass
//    over the text and the list of candidates (CompleteWord100MB);
//  - the bracket check after a caret move, in a small and in the 100 MB
//    document: it reads at most 256 characters whatever the text (BracketCheck).
//
// With QUILL_BENCH_TEXT naming a file, the 100 MB text is also written
// there, for timing other tools on the same text.
//
//   editframe_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/EditOptions.h"
#include "editor/UEditFrame.h"
#include "textbuf/TextEditor.h"

namespace {

// Pascal-like lines: procedures with nested blocks and varied identifiers.
std::string pascalText(int64_t lines, uint32_t seed) {
  std::mt19937 rng(seed);
  const char* idents[] = {"Count", "Index", "Result", "TextLength", "TextLine", "Buffer", "Position", "Value"};
  std::string t;
  t.reserve(static_cast<size_t>(lines * 40));
  for (int64_t i = 0; i < lines; ++i) {
    switch (i % 8) {
      case 0: t += "procedure TForm" + std::to_string(i % 97) + ".Button" + std::to_string(rng() % 50) + "Click(Sender: TObject);\r\n"; break;
      case 1: t += "begin\r\n"; break;
      case 2: t += "\tif (" + std::string(idents[rng() % 8]) + " > 0) and (Items[" + std::to_string(rng() % 9) + "] <> nil) then\r\n"; break;
      case 3: t += "\t\t" + std::string(idents[rng() % 8]) + " := " + idents[rng() % 8] + " + 1; { note }\r\n"; break;
      case 4: t += "\t" + std::string(idents[rng() % 8]) + std::to_string(rng() % 1000) + " := 'text';\r\n"; break;
      case 5: t += "\tCall" + std::to_string(rng() % 300) + "(A, B[C], (D + E));\r\n"; break;
      case 6: t += "end;\r\n"; break;
      default: t += "\r\n";
    }
  }
  return t;
}

struct TOpenDocuments {
  TRefPtr<TEditOptions> global{new TEditOptions(nullptr, "$Global")};
  TRefPtr<TEditOptions> pas{new TEditOptions(global.get(), ".pas")};
  QWidget window;
  std::vector<TEditFrame*> frames;

  explicit TOpenDocuments(int count) {
    window.resize(800, 600);
    for (int i = 0; i < count; ++i) {
      auto* frame = new TEditFrame(&window);
      frame->resize(800, 600);
      frame->SetFileName("/src/unit" + std::to_string(i) + ".pas");
      frame->AttachOptions(pas.get(), nullptr);
      frame->LoadText(pascalText(1500, static_cast<uint32_t>(i)));
      frame->setVisible(i == 0);  // the active tab
      frame->Editor()->resize(frame->size());  // laid out like the shown one, though hidden
      frames.push_back(frame);
    }
    window.show();
    QApplication::processEvents();
  }
};

void BM_TabSizeRipple(benchmark::State& state) {
  TOpenDocuments docs(200);
  int size = 4;
  for (auto _ : state) {
    size = size == 4 ? 2 : 4;
    docs.pas->SetNumber(eoTabSize, size);
    QApplication::processEvents();
  }
  if (docs.frames.back()->Editor()->TabSize() != size) state.SkipWithError("the tab size did not reach the documents");
}
BENCHMARK(BM_TabSizeRipple)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TabSizeRippleRenderAll(benchmark::State& state) {
  TOpenDocuments docs(200);
  int size = 4;
  for (auto _ : state) {
    size = size == 4 ? 2 : 4;
    docs.pas->SetNumber(eoTabSize, size);
    for (TEditFrame* frame : docs.frames) benchmark::DoNotOptimize(frame->Editor()->Render());
  }
}
BENCHMARK(BM_TabSizeRippleRenderAll)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int64_t kBigLines = 4'000'000;  // about 100 MB

TEditFrame& bigFrame() {
  static QWidget* window = nullptr;
  static TEditFrame* frame = nullptr;
  if (!frame) {
    window = new QWidget;
    frame = new TEditFrame(window);
    frame->resize(800, 600);
    std::string text = pascalText(kBigLines, 7);
    if (const char* keep = std::getenv("QUILL_BENCH_TEXT")) {
      if (FILE* f = std::fopen(keep, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
    }
    frame->LoadText(text);
    window->show();
    QApplication::processEvents();
  }
  return *frame;
}

void BM_CompleteWord100MB(benchmark::State& state) {
  TEditFrame& frame = bigFrame();
  TTextEditor* editor = frame.Editor();
  state.counters["MB"] = static_cast<double>(editor->TextLength()) / 1e6;
  editor->SetCaretAndClearSel(0);
  editor->InsertText("Tex");
  size_t candidates = 0;
  for (auto _ : state) {
    frame.CompleteWord();
    if (QListWidget* list = frame.CompletionList()) {
      candidates = static_cast<size_t>(list->count());
      list->hide();  // the next CompleteWord drops it
    }
  }
  state.counters["candidates"] = static_cast<double>(candidates);
  if (candidates < 2) state.SkipWithError("no candidate list");
  editor->Undo();
}
BENCHMARK(BM_CompleteWord100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BracketCheck(benchmark::State& state) {
  std::unique_ptr<QWidget> window;
  TEditFrame* frame;
  if (state.range(0) == 0) {
    window = std::make_unique<QWidget>();
    frame = new TEditFrame(window.get());
    frame->LoadText(pascalText(100, 3));
  } else {
    frame = &bigFrame();
  }
  TTextEditor* editor = frame->Editor();
  // A "(" in the middle of the text, its partner a few characters on.
  std::string text;
  int64_t line = editor->LineCount() / 2;
  while (editor->GetLine(line, text) && text.find('(') == std::string::npos) ++line;
  int64_t start = 0;
  editor->LineToOffset(0, line, start);
  const int64_t bracket = start + static_cast<int64_t>(text.find('('));
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    editor->SetCaretAndClearSel(flip ? bracket : bracket + 1);  // the caret move runs the check
  }
  if (frame->BracketPos(1) < 0) state.SkipWithError("no partner found");
  state.counters["MB"] = static_cast<double>(editor->TextLength()) / 1e6;
}
BENCHMARK(BM_BracketCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
