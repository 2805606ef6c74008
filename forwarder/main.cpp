/*
 * Strips the folder from argv[0], using "pipster" when it is absent, and passes the remaining
 * parameters to RunPipster.
 */
#include <string>
#include <vector>

#include "forwarder/Pipster.h"

int main(int argc, char** argv) {
  std::string programName = argc > 0 && argv[0] ? argv[0] : "pipster";
  if (size_t slash = programName.rfind('/'); slash != std::string::npos) programName.erase(0, slash + 1);
  return RunPipster(programName, std::vector<std::string>(argv + 1, argv + argc));
}
