// Test-process environment: every test program runs with a private
// temporary root and an empty preferences file, so parallel test runs never
// share files and never read the user's settings, and reads the framework
// bundle of the build tree.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vxtest {

// The private folder this test process uses as its temporary root
// (VARNIX_TMPDIR), with a trailing slash.
const std::string& tempRoot();

// A fresh empty sub-folder of the temporary root, unique per call.
std::string makeTempDir(const std::string& stem = "t");

// The project's source folder (for fixtures kept in the tree).
std::string sourceDir();

// Runs a shell command, returns its exit status and (optionally) its output.
int runCommand(const std::string& cmd, std::string* output = nullptr);

// Reads a whole file as bytes; empty when missing.
std::string readFile(const std::string& path);
// Writes a whole file.
void writeFile(const std::string& path, const std::string& bytes);

// The RGB values of an image file at the given points, read by PIL; each
// point is a Python expression "(x, y)" in which w and h are the image's
// size. Empty when the file cannot be read.
std::vector<std::array<int, 3>> PixelsOf(const std::string& path, const std::vector<std::string>& points);

}  // namespace vxtest
