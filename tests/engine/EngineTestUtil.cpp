/*
 * Supplies the engine tests with format descriptions, configured engines, frames cut from test
 * streams, and pictures to compare. The table of compressed formats drives both the description
 * handed to the codec and the picture sizes expected of a reference. Reference pictures come from
 * ffmpeg, run on a copy of the stream that carries the built-in parameter sets, and are cached on
 * disk between runs. Decoded planes are copied out of the engine into the same Picture form, so
 * one comparison serves both sources.
 */
#include "EngineTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "H264IFrameDecoder/BuiltInParameterSets.h"
#include "tests/support/StreamUtil.h"
#include "tests/support/TestPaths.h"

namespace enginetest {

namespace {
// Width and height are the raster, codedWidth and codedHeight the size in the stream. Heights
// count one field, so 3405 with two fields of 540 rows makes a 1080-row frame. A chroma of 256
// stands for 4:2:0 and 1 for 4:2:2.
struct Row {
  uint32_t id, width, height, fields, layout, chroma, codedWidth, codedHeight;
};
// The twenty compressed formats (raster per field, coded size per field).
const Row kRows[20] = {
    {3400, 1280, 720, 1, 1, 256, 960, 720},   {3401, 1280, 720, 1, 1, 256, 960, 720},
    {3402, 1280, 720, 1, 1, 256, 960, 720},   {3403, 1280, 720, 1, 1, 256, 960, 720},
    {3404, 1280, 720, 1, 1, 256, 960, 720},   {3405, 1920, 540, 2, 2, 256, 1440, 540},
    {3406, 1920, 540, 2, 2, 256, 1440, 540},  {3407, 1920, 1080, 1, 1, 256, 1440, 1080},
    {3408, 1920, 1080, 1, 1, 256, 1440, 1080}, {3409, 1920, 1080, 1, 1, 256, 1440, 1080},
    {3410, 1280, 720, 1, 1, 1, 1280, 720},    {3411, 1280, 720, 1, 1, 1, 1280, 720},
    {3412, 1280, 720, 1, 1, 1, 1280, 720},    {3413, 1280, 720, 1, 1, 1, 1280, 720},
    {3414, 1280, 720, 1, 1, 1, 1280, 720},    {3415, 1920, 540, 2, 2, 1, 1920, 540},
    {3416, 1920, 540, 2, 2, 1, 1920, 540},    {3417, 1920, 1080, 1, 1, 1, 1920, 1080},
    {3418, 1920, 1080, 1, 1, 1, 1920, 1080},  {3419, 1920, 1080, 1, 1, 1, 1920, 1080},
};

bool FileExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}
// True when `made` exists and is not older than `from` (a reference made
// from an earlier version of the stream is made again).
bool UpToDate(const std::string& made, const std::string& from) {
  struct stat a, b;
  if (stat(made.c_str(), &a) != 0) return false;
  // With no stream to compare against, the existing file is kept.
  if (stat(from.c_str(), &b) != 0) return true;
  return a.st_mtime >= b.st_mtime;
}
}  // namespace

bool StreamExists(const std::string& stem) { return FileExists(avcitest::StreamPath(stem, ".264")); }

CompInfo_t MakeCompInfo(uint32_t id) {
  CompInfo_t c;
  std::memset(&c, 0, sizeof(c));
  // The rows are in id order from 3400, so the id gives the index directly: 3417 reads row 17.
  // Keep that order when editing the table.
  const Row& r = kRows[(id - 3400) % 20];
  c.id = r.id;
  c.fieldCount = r.fields;
  c.width = r.width;
  c.height = r.height;
  c.frameLayout = static_cast<DF_FrameLayout_t>(r.layout);
  c.chromaSubSampling = static_cast<DF_ChromaSubSampling_t>(r.chroma);
  c.rasterWidth = r.width;
  c.rasterHeight = r.height;
  c.codedWidth = r.codedWidth;
  c.codedHeight = r.codedHeight;
  return c;
}

UncompInfo_t MakeUncompInfo(uint32_t colorSpace, uint32_t componentType, uint32_t resolution,
                            uint32_t fieldOrder, uint32_t rasterGeometry, uint32_t componentOrder) {
  UncompInfo_t u;
  // Fields not set below are passed as 0.
  std::memset(&u, 0, sizeof(u));
  u.colorSpace = colorSpace;
  u.componentOrder = componentOrder;
  u.chromaSubSampling = 1;
  u.resolution = resolution;
  u.componentType = componentType;
  u.fieldOrder = fieldOrder;
  u.rasterGeometry = rasterGeometry;
  return u;
}

Implementor MakeImplementor() {
  // Runs ahead of CreateImplementor on every call, so a test needs no set-up of its own.
  MirelH264IFrameDecoder::StaticInit();
  Implementor imp;
  imp.object.reset(MirelH264IFrameDecoder::CreateImplementor(nullptr));
  // The engine pointer is borrowed from the object and must not be used once the object is gone.
  if (imp.object)
    imp.engine = static_cast<MirelH264IFrameDecoder*>(imp.object.get())->Engine();
  return imp;
}

int32_t Configure(IMirelCodecInterface* codec, uint32_t id, const UncompInfo_t& out,
                  uint32_t lanes) {
  const CompInfo_t comp = MakeCompInfo(id);
  // Formats go first and lanes second. If the formats are refused, their code is returned and the
  // lane count is not touched.
  int32_t rc = codec->SetInputOutputTypes(&out, &comp, 0);
  if (rc != 0) return rc;
  return codec->SetNumThreads(lanes);
}

std::vector<std::vector<uint8_t>> StreamFrames(const std::string& stem) {
  std::vector<std::vector<uint8_t>> frames;
  const std::vector<uint8_t> data = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".264"));
  if (data.empty()) return frames;
  const auto nals = avcitest::SplitNals(data);
  for (const auto& au : avcitest::SplitAccessUnits(nals)) {
    // A frame is the whole byte range from the first unit's start to the last unit's end, copied
    // out because `data` goes away on return.
    const uint8_t* b = au.nals.front().data;
    const uint8_t* e = au.nals.back().data + au.nals.back().size;
    frames.emplace_back(b, e);
  }
  return frames;
}

// Returns one picture per frame, at coded size and before any stretching to the raster. An empty
// result means that ffmpeg failed or its output was not a whole number of frames, so callers must
// check for it.
std::vector<Picture> BuiltInReference(const std::string& stem, uint32_t id) {
  std::vector<Picture> pics;
  const Row& r = kRows[(id - 3400) % 20];
  const int32_t cls = BuiltInClassIndex(static_cast<int32_t>(id));
  const std::string dir = avcitest::BinDir() + "/engine_ref";
  mkdir(dir.c_str(), 0755);
  const std::string base = dir + "/" + stem + "_builtin" + std::to_string(id);
  const std::string yuv = base + ".yuv";
  const bool is420 = r.chroma == 256;
  if (!UpToDate(yuv, avcitest::StreamPath(stem, ".264"))) {
    // Splice: the built-in pair in front of every access unit, the stream's
    // own parameter sets dropped.
    const std::vector<uint8_t> data = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".264"));
    std::vector<uint8_t> out;
    for (const auto& au : avcitest::SplitAccessUnits(avcitest::SplitNals(data))) {
      const uint8_t* sps = BuiltInSps(cls);
      const uint8_t* pps = BuiltInPps(cls);
      bool placed = false;
      for (const auto& nal : au.nals) {
        // Types 7 and 8 are the sequence and picture parameter sets; left in, they could replace
        // the built-in pair.
        if (nal.type == 7 || nal.type == 8) continue;
        // The pair goes before the first SEI unit (6) or slice (5 or 1), once per access unit.
        // Anything earlier, such as an access unit delimiter, stays in front of it.
        if (!placed && (nal.type == 6 || nal.type == 5 || nal.type == 1)) {
          out.insert(out.end(), sps, sps + DefaultSPSBytes[cls]);
          out.insert(out.end(), pps, pps + DefaultPPSBytes[cls]);
          placed = true;
        }
        out.insert(out.end(), nal.data, nal.data + nal.size);
      }
    }
    // The process id keeps test processes running at the same time from writing to each other's
    // temporary files.
    const std::string h264 = base + "." + std::to_string(getpid()) + ".264";
    const std::string tmp = base + "." + std::to_string(getpid()) + ".yuv";
    {
      // The inner block closes the stream, so all bytes are on file before ffmpeg opens it.
      std::ofstream f(h264, std::ios::binary);
      f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    }
    const std::string cmd = "ffmpeg -nostdin -v quiet -y -i " + h264 + " -f rawvideo -pix_fmt " +
                            (is420 ? "yuv420p10le " : "yuv422p10le ") + tmp;
    const int rc = std::system(cmd.c_str());
    std::remove(h264.c_str());
    if (rc != 0) {
      std::remove(tmp.c_str());
      return pics;
    }
    // The finished file takes its cached name in one step, so another process never reads a
    // half-written reference.
    std::rename(tmp.c_str(), yuv.c_str());
  }
  std::ifstream f(yuv, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const uint32_t w = r.codedWidth;
  const uint32_t hCoded = r.codedHeight * r.fields;
  // The visible height: 1080-line formats are cropped from 1088.
  const uint32_t h = hCoded;
  const uint32_t cw = w / 2, ch = is420 ? h / 2 : h;
  // Two bytes per sample, one luma and two chroma planes. For 3405, 1440x1080 luma and two 720x540
  // chroma planes make 4,665,600 bytes.
  const size_t frameBytes = 2 * (static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  if (bytes.empty() || bytes.size() % frameBytes != 0) return pics;
  for (size_t off = 0; off < bytes.size(); off += frameBytes) {
    Picture p;
    p.width = w;
    p.height = h;
    p.chromaWidth = cw;
    p.chromaHeight = ch;
    const uint16_t* s = reinterpret_cast<const uint16_t*>(bytes.data() + off);
    p.y.assign(s, s + static_cast<size_t>(w) * h);
    s += static_cast<size_t>(w) * h;
    p.cb.assign(s, s + static_cast<size_t>(cw) * ch);
    s += static_cast<size_t>(cw) * ch;
    p.cr.assign(s, s + static_cast<size_t>(cw) * ch);
    pics.push_back(std::move(p));
  }
  return pics;
}

// Copies the top `height` rows of the engine's planes, either as decoded or after stretching. The
// planes must hold at least that many rows, since nothing here checks it.
Picture EnginePlanes(const H264IFrameDecoderEngine* engine, uint32_t height, bool stretched) {
  Picture p;
  const bool is420 = engine->ClassIndex() < 10;
  const uint32_t w = stretched ? engine->Width() : engine->Width();
  p.width = w;
  p.height = height;
  p.chromaWidth = w / 2;
  p.chromaHeight = is420 ? height / 2 : height;
  const uint32_t planeRows = (engine->LumaRows() + 15) / 16 * 16;
  const int16_t* Y = stretched ? engine->ResampleTarget() : engine->PlaneY();
  const size_t lumaPlane = static_cast<size_t>(w) * (stretched ? engine->LumaRows() : planeRows);
  const size_t chromaPlane = stretched ? lumaPlane / (is420 ? 4 : 2) : lumaPlane / (is420 ? 4 : 2);
  // The stretched planes lie one behind the other in a single buffer, so Cb and Cr are found by
  // offset. At 1920x1080 in 4:2:0, Cb starts 2,073,600 samples in and Cr 518,400 after that.
  const int16_t* Cb = stretched ? Y + lumaPlane : engine->PlaneCb();
  const int16_t* Cr = stretched ? Cb + chromaPlane : engine->PlaneCr();
  const uint16_t* y = reinterpret_cast<const uint16_t*>(Y);
  const uint16_t* cb = reinterpret_cast<const uint16_t*>(Cb);
  const uint16_t* cr = reinterpret_cast<const uint16_t*>(Cr);
  p.y.assign(y, y + static_cast<size_t>(w) * p.height);
  p.cb.assign(cb, cb + static_cast<size_t>(p.chromaWidth) * p.chromaHeight);
  p.cr.assign(cr, cr + static_cast<size_t>(p.chromaWidth) * p.chromaHeight);
  return p;
}

// Returns an empty string for equal pictures, otherwise the first difference in the order Y, Cb,
// Cr, so a test that expects "" prints the position when it fails.
std::string ComparePictures(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height)
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  const std::vector<uint16_t>* pa[3] = {&a.y, &a.cb, &a.cr};
  const std::vector<uint16_t>* pb[3] = {&b.y, &b.cb, &b.cr};
  const char* names[3] = {"Y", "Cb", "Cr"};
  for (int c = 0; c < 3; ++c) {
    const uint32_t w = c == 0 ? a.width : a.chromaWidth;
    const uint32_t mbw = c == 0 ? 16 : 8;
    // A macroblock covers 8x8 chroma samples in 4:2:0 and 8x16 in 4:2:2; full-height chroma tells
    // the second case.
    const uint32_t mbh = c == 0 ? 16 : (a.chromaHeight == a.height ? 16 : 8);
    for (size_t i = 0; i < pa[c]->size(); ++i) {
      if ((*pa[c])[i] != (*pb[c])[i]) {
        // Turns the index into a position: sample 5000 of a 640-wide chroma plane is x 520, row 7,
        // in macroblock (65,0).
        const uint32_t x = static_cast<uint32_t>(i % w), yy = static_cast<uint32_t>(i / w);
        std::ostringstream s;
        s << names[c] << " differs at (" << x << "," << yy << ") macroblock (" << x / mbw << ","
          << yy / mbh << "): " << (*pa[c])[i] << " vs " << (*pb[c])[i];
        return s.str();
      }
    }
  }
  return "";
}

}  // namespace enginetest
