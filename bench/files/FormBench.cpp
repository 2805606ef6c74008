// Form-file conversion speed: binary form stream to text and text to binary,
// in memory, in MB/s of the input. Without arguments the input is a
// generated form of about 16 MB; --form=<binary form stream> and
// --text=<form text> take files instead (compare_forms.sh passes the files it
// also gives to the Free Pascal converter).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "files/FormStream.h"
#include "platform/Format.h"

namespace {

std::string g_binary;
std::string g_text;

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + name);
  return bytes.str();
}

// A form of many panels, each with labelled edits, a collection, a string
// list and an image's binary data: the mix of a large real form.
std::string generatedText(int panels) {
  std::string text = "object MainForm: TMainForm\r\n  Caption = 'Generated form'\r\n  ClientWidth = 1024\r\n";
  for (int p = 0; p < panels; ++p) {
    text += Format("  object Panel%d: TPanel\r\n    Left = %d\r\n    Top = %d\r\n    Width = 300\r\n", p, p % 7 * 40,
                   p * 3);
    text += "    Font.Style = [fsBold, fsItalic]\r\n    Ratio = 0.75\r\n    Align = alTop\r\n";
    text += "    Hint = 'A hint long enough to be wrapped over two lines of the form text, '#13#10'surely'\r\n";
    text += "    Columns = <\r\n      item\r\n        Title = 'Name'\r\n        Width = 120\r\n      end\r\n"
            "      item\r\n        Title = 'Value'\r\n        Width = 80\r\n      end>\r\n";
    text += "    Lines.Strings = (\r\n      'first line'\r\n      'second line')\r\n";
    text += "    Glyph.Data = {\r\n";
    for (int line = 0; line < 4; ++line)
      text += "      0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20\r\n";
    text.resize(text.size() - 2);
    text += "}\r\n";
    for (int e = 0; e < 4; ++e)
      text += Format("    object Edit%d_%d: TEdit\r\n      Left = %d\r\n      Text = 'value %d'\r\n      TabOrder = %d\r\n"
                     "      Visible = True\r\n    end\r\n",
                     p, e, e * 70, e, e);
    text += "  end\r\n";
  }
  text += "end\r\n";
  return text;
}

void BM_FormBinaryToText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FormBinaryToText(g_binary));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_binary.size()));
  state.counters["input_MB"] = double(g_binary.size()) / 1e6;
}
BENCHMARK(BM_FormBinaryToText)->Unit(benchmark::kMillisecond);

void BM_FormTextToBinary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FormTextToBinary(g_text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_text.size()));
  state.counters["input_MB"] = double(g_text.size()) / 1e6;
}
BENCHMARK(BM_FormTextToBinary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string formFile, textFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--form=", 7) == 0) formFile = argv[i] + 7;
    else if (std::strncmp(argv[i], "--text=", 7) == 0) textFile = argv[i] + 7;
    else {
      std::cerr << "unknown argument " << argv[i] << "\n";
      return 2;
    }
  }
  g_text = textFile.empty() ? generatedText(12000) : readFile(textFile);
  g_binary = formFile.empty() ? FormTextToBinary(g_text) : readFile(formFile);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
