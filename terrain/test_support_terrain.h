#pragma once
// Small helpers the terrain tests share: fixture files and the console.
#include <string>

// Writes the bytes to the file, failing the test when it cannot be made.
void put_file(const std::string& path, const std::string& bytes);

// The console's newest line.
std::string last_console_line();
