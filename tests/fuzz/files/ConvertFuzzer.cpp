// The conversion chain on any file content: detection and decoding never
// fail; a UTF-16 or UTF-8 file that decoded without a note saves back as the
// same bytes; a note means the save is refused or the text stayed as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/CustomConvert.h"
#include "files/DfmConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  TRefPtr<TConverts> chain(new TConverts);
  chain->DetectAll("fuzz.txt", content);
  std::string text = content;
  chain->Decode(text, nullptr);
  if (chain->IndexOfClass(TDfmConvert::StaticClass()) >= 0) return 0;  // a form's header may be rewritten
  try {
    chain->Encode(text, nullptr);
  } catch (const EFileConvertError&) {
    if (chain->DecodeNotes().empty()) std::abort();  // a refusal without a note at load
    return 0;
  }
  if (chain->DecodeNotes().empty() && text != content) std::abort();
  return 0;
}
