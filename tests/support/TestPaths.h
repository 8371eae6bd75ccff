// Where the tests find their streams, the sources and the built programs.
#pragma once
#include <string>
#include <vector>
#include <cstdint>

namespace avcitest {

// Folder of the streams made by tests/oracle/make_streams.sh.
std::string StreamDir();
// Path of one stream file: StreamPath("3415_testsrc", ".264").
std::string StreamPath(const std::string& stem, const std::string& ext);
// The source tree and the folder of built programs.
std::string SourceDir();
std::string BinDir();
// Reads a whole file; fails the current test (and returns empty) when it is missing.
std::vector<uint8_t> ReadFileOrFail(const std::string& path);

}  // namespace avcitest
