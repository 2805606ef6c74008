#pragma once
// The forwarder program: shows its standard input, or a named file, in the
// viewer. Help goes to standard output; errors and the usage line after them
// go to standard error.
#include <string>
#include <vector>

// Runs the program with the parameters after its name; programName is the
// name the usage line shows. Answers the exit code: 0 once the viewer is
// started (or after the help), 1 after an error.
int RunPipster(const std::string& programName, const std::vector<std::string>& args);
