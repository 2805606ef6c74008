// Form streams: see FormStreamFuzzBody.h.
#include <cstdlib>

#include "FormStreamFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Aborting makes a failed round trip a crash that libFuzzer records.
  if (!FormStreamRoundTripHolds(data, size)) std::abort();
  return 0;
}
