/*
 * Builds test paths from folders compiled in through macros, and loads whole files with a gtest
 * failure when one cannot be opened.
 */
#include "TestPaths.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace avcitest {

std::string StreamDir() { return AVCI_STREAMS; }
std::string StreamPath(const std::string& stem, const std::string& ext) {
  return StreamDir() + "/" + stem + ext;
}
std::string SourceDir() { return AVCI_SOURCE_DIR; }
std::string BinDir() { return AVCI_BIN_DIR; }

// The failure is non-fatal, so the caller goes on and must check for an empty result itself.
std::vector<uint8_t> ReadFileOrFail(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path
                  << " (the test streams are made by tests/oracle/make_streams.sh, which needs "
                     "ffmpeg and x264: apt-get install -y ffmpeg x264)";
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace avcitest
