#pragma once
// Following a file reference of a tool's output to a document.
#include <functional>
#include <string>
#include <vector>

#include "editor/OutputLineParser.h"

class TRunHost;

// The file a reported name means: the name taken from the tool's folder
// (an absolute name as it is); that path when a document has it open or it
// exists on disk; else the open document with the same base name; else
// empty. The process's current folder is never used or changed.
std::string ResolveReportedFile(const std::string& reported, const std::string& toolFolder,
                                const std::vector<std::string>& openFiles,
                                const std::function<bool(const std::string&)>& fileExists);

// Asks the user for a file: the folder to start in and the name to preset;
// answers the chosen path or empty.
using TPickFile = std::function<std::string(const std::string& folder, const std::string& name)>;

// Shows the reference in the host. When no file fits, pickFile (when given)
// lets the user choose one; without a choice "File \"%s\" not found!" is
// shown (the host reports its own failures). Answers whether it was shown.
bool JumpToReference(TRunHost& host, const TOutputLineRef& ref, const std::string& toolFolder,
                     const TPickFile& pickFile = {});
