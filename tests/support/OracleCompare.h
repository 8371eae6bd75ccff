// Comparing decoded pictures with the independent decoder's: raw 16-bit
// planar frames (Y, Cb, Cr, little-endian, cropped), the first difference
// reported by frame, plane, macroblock and sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avcitest {

// The first difference between two sequences of frames of width x height
// luma samples (chromaFormat 1: 4:2:0, 2: 4:2:2), or "" when they are equal.
// A length difference is reported too.
std::string FirstPlaneDifference(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& reference,
                                 uint32_t width, uint32_t height, uint32_t chromaFormat);

// A path for a scratch file of this test run.
std::string ScratchPath(const std::string& name);

// A scratch file's path, removed when the holder goes out of scope (also
// when an assertion leaves the test early).
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) : path_(ScratchPath(name)) {}
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Decodes an elementary stream with ffmpeg into raw planes (yuv422p10le or
// yuv420p10le). Empty on failure, with ffmpeg's messages in *log.
std::vector<uint8_t> FfmpegDecode(const std::vector<uint8_t>& stream, uint32_t chromaFormat,
                                  std::string* log);

// Runs a shell command; its exit status, with its standard error in *err.
int RunCommand(const std::string& command, std::string* err);

// The geometry of a format id of tests/oracle/formats.txt: coded width and
// height, chroma format (class 50: 4:2:0, class 100: 4:2:2) and scan ('p'
// or 'i'). False for an unknown id.
bool FormatGeometry(uint32_t id, uint32_t* width, uint32_t* height, uint32_t* chromaFormat, char* scan);

}  // namespace avcitest
