#pragma once
// The editing control's timings (EditorBench.cpp); built with Qt only.
#include <cstdint>
#include <string>

int RunEditorBench(const std::string& fileName, int32_t indentLines);
