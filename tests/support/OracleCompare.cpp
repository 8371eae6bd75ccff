/*
 * Obtains reference pictures by running ffmpeg through the shell and compares raw frames with
 * them. FfmpegDecode passes data through scratch files and relies on RunCommand for the exit
 * status and messages; its planes have the layout FirstPlaneDifference expects. FormatGeometry
 * supplies picture dimensions from a text table. Scratch names are distinct per process but not
 * per call, so calls sharing a name must not overlap.
 */
#include "OracleCompare.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "TestPaths.h"

namespace avcitest {

std::string FirstPlaneDifference(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& reference,
                                 uint32_t width, uint32_t height, uint32_t chromaFormat) {
  const uint32_t cw = width / 2, ch = chromaFormat == 1 ? height / 2 : height;
  const size_t planeSamples[3] = {size_t(width) * height, size_t(cw) * ch, size_t(cw) * ch};
  const size_t frameBytes = 2 * (planeSamples[0] + planeSamples[1] + planeSamples[2]);
  const size_t n = ours.size() < reference.size() ? ours.size() : reference.size();
  for (size_t i = 0; i + 1 < n; i += 2) {
    if (ours[i] == reference[i] && ours[i + 1] == reference[i + 1]) continue;
    // For 32x16 in 4:2:0 a frame takes 1536 bytes, so byte 2600 lies in frame 1 at sample 532.
    // Less 512 luma samples, that is Cb sample 20, at (4, 1).
    const size_t frame = i / frameBytes;
    size_t sample = (i % frameBytes) / 2;
    int plane = 0;
    while (plane < 2 && sample >= planeSamples[plane]) sample -= planeSamples[plane++];
    const uint32_t w = plane ? cw : width;
    const uint32_t x = static_cast<uint32_t>(sample % w), y = static_cast<uint32_t>(sample / w);
    // A chroma macroblock is 8 samples wide; its height is 8 in 4:2:0 and 16 in 4:2:2.
    const uint32_t mbw = plane ? 8 : 16, mbh = plane ? (chromaFormat == 1 ? 8 : 16) : 16;
    std::ostringstream m;
    static const char* const kNames[3] = {"Y", "Cb", "Cr"};
    m << "frame " << frame << ", plane " << kNames[plane] << ", macroblock (" << x / mbw << ", " << y / mbh
      << "), sample (" << x << ", " << y << "): ours " << (ours[i] | ours[i + 1] << 8) << ", reference "
      << (reference[i] | reference[i + 1] << 8);
    return m.str();
  }
  if (ours.size() != reference.size()) {
    std::ostringstream m;
    m << "length differs: ours " << ours.size() << " bytes (" << ours.size() / double(frameBytes)
      << " frames), reference " << reference.size() << " bytes (" << reference.size() / double(frameBytes)
      << " frames)";
    return m.str();
  }
  return "";
}

std::string ScratchPath(const std::string& name) {
  return "/tmp/avci_test_" + std::to_string(getpid()) + "_" + name;
}

// The result is ignored, so a file that was never created does no harm.
ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

int RunCommand(const std::string& command, std::string* err) {
  const std::string errFile = ScratchPath("stderr.txt");
  // The redirection is appended to the command text, so the shell applies it to the last command
  // of a compound one.
  const int rc = std::system((command + " 2>" + errFile).c_str());
  if (err) {
    std::ifstream f(errFile, std::ios::binary);
    err->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(errFile.c_str());
  // -1 means that system() itself failed and is no wait status, so it must be ruled out before the
  // macros. Exit code 1 returns 1; death by signal 9 returns 137, as shells report it.
  if (rc == -1) return -1;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
}

std::vector<uint8_t> FfmpegDecode(const std::vector<uint8_t>& stream, uint32_t chromaFormat,
                                  std::string* log) {
  const std::string in = ScratchPath("ffmpeg_in.264"), out = ScratchPath("ffmpeg_out.yuv");
  {
    // The inner scope closes and flushes the file before ffmpeg opens it.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  // -nostdin keeps ffmpeg off the test's input, and -y avoids a prompt if the output file exists.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f h264 -i " + in + " -f rawvideo -pix_fmt " +
                          (chromaFormat == 1 ? "yuv420p10le " : "yuv422p10le ") + out;
  std::string err;
  const int rc = RunCommand(cmd, &err);
  if (log) *log = err;
  std::vector<uint8_t> planes;
  // A failing run returns no planes even if ffmpeg wrote some frames first.
  if (rc == 0) {
    std::ifstream f(out, std::ios::binary);
    planes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return planes;
}

bool FormatGeometry(uint32_t id, uint32_t* width, uint32_t* height, uint32_t* chromaFormat, char* scan) {
  std::ifstream f(SourceDir() + "/tests/oracle/formats.txt");
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    uint32_t fid, cls, w, h;
    std::string raster, fps, sc;
    // Columns are id, class, raster, width, height, rate and scan. A line that doesn't parse is
    // skipped, and the outputs stay untouched unless an id matches.
    if (!(l >> fid >> cls >> raster >> w >> h >> fps >> sc)) continue;
    if (fid != id) continue;
    *width = w;
    *height = h;
    *chromaFormat = cls == 50 ? 1 : 2;
    *scan = sc.empty() ? 'p' : sc[0];
    return true;
  }
  return false;
}

}  // namespace avcitest
