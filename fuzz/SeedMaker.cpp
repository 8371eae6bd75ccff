// Writes the fuzz targets' starting inputs into OUT/<target>/: small
// pictures of every kind from the test writers for the core slice target,
// the test streams' access units for the frame, host and allocation
// targets, and their parameter sets and written variants for the
// parameter-set target, and the resampler's configurations for the line
// target, and valid calls of every row of the transform library's tables
// for the output-formatter, input-formatter, DCT and resampler-operations
// targets. OUT/alloc-sweep/ gets two inputs that make the allocation target
// fail every allocation in turn.
//
//   fuzz_seeds OUT STREAM_DIR
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/AvciStreamDecoder.h"
#include "tests/support/CabacWriter.h"
#include "tests/support/CavlcWriter.h"
#include "CorePicture.h"
#include "tests/support/ParamSetWriter.h"
#include "transform/TransformFactory.h"

namespace {

std::string g_out;

void Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string dir = g_out + "/" + target;
  mkdir(g_out.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
    std::exit(2);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

void CoreSeeds() {
  struct Shape {
    uint32_t w, h;
    std::vector<uint32_t> slices;
  };
  const Shape shapes[] = {{1, 1, {0}}, {2, 2, {0, 2}}, {4, 3, {0}}, {4, 3, {0, 5, 9}}, {8, 4, {0, 16}}};
  int k = 0;
  for (const Shape& s : shapes) {
    for (int kind = 0; kind < 3; ++kind) {
      avcitest::SyntheticPicture pic;
      pic.widthMbs = s.w;
      pic.heightMbs = s.h;
      pic.sliceFirstMb = s.slices;
      pic.picInitQp = 20 + 4 * k % 12;
      std::vector<std::vector<uint8_t>> nals;
      bool cabac = false;
      if (kind == 0) {  // CAVLC 4:2:2, Intra 8x8 and I_PCM
        avcitest::FillRandomPicture(pic, 100 + k, 0.2, true);
        nals = avcitest::WriteSyntheticSlices(pic);
      } else if (kind == 1) {  // CABAC 4:2:0
        pic.chromaFormat = 1;
        avcitest::FillRandomPicture(pic, 200 + k, 0.0, true);
        avcitest::NormalizeForCabac(pic);
        nals = avcitest::WriteCabacSlices(pic);
        cabac = true;
      } else {  // MBAFF, I_PCM pairs, some field-coded
        pic.mbaff = true;
        pic.heightMbs = 2 * s.h;
        pic.sliceFirstMb.assign(1, 0);
        avcitest::FillRandomPicture(pic, 300 + k, 1.0, false);
        pic.fieldPairs.assign(pic.widthMbs * s.h, false);
        for (size_t i = 0; i < pic.fieldPairs.size(); i += 2) pic.fieldPairs[i] = true;
        nals = avcitest::WriteSyntheticSlices(pic);
      }
      const avcifuzz::CoreConfig c = avcifuzz::ConfigOf(pic, cabac);
      Write("core", "writer" + std::to_string(k++), avcifuzz::WriteCoreInput(c, avcifuzz::SplitWrittenSlices(c, nals)));
    }
  }
}

// Payload of a NAL unit after its header byte.
std::vector<uint8_t> Payload(const avci_tool::NalUnit& n) { return {n.data + 4, n.data + n.size}; }

std::vector<uint8_t> ParamsInput(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps) {
  std::vector<uint8_t> out(2 + sps.size() + pps.size());
  out[0] = static_cast<uint8_t>(sps.size() >> 8);
  out[1] = static_cast<uint8_t>(sps.size());
  std::copy(pps.begin(), pps.end(), std::copy(sps.begin(), sps.end(), out.begin() + 2));
  return out;
}

void WrittenParameterSets() {
  std::vector<avcitest::SpsSpec> spss(6);
  spss[1].scaling_matrix = true;
  spss[1].lists_present = {0, 3, 6, 7};
  spss[1].list_deltas = {{1, -2, 3}, {0}, {5, 5, -8}, {2}};
  spss[2].vui_full = true;
  spss[2].aspect_ratio_idc = 255, spss[2].sar_width = 4, spss[2].sar_height = 3;
  spss[2].video_signal = spss[2].colour_description = spss[2].timing = true;
  spss[2].bitstream_restriction = true;
  spss[3].vui = spss[3].vui_hrd = true;
  spss[3].vui_cpb_cnt_minus1 = 2;
  spss[4].frame_mbs_only = false, spss[4].mbaff = true, spss[4].height_map_units = 2;
  spss[4].crop_bottom = 2, spss[4].crop_left = 1;
  spss[5].chroma_format_idc = 1, spss[5].width_mbs = 60, spss[5].height_map_units = 45;
  std::vector<avcitest::PpsSpec> ppss(3);
  ppss[1].cabac = true, ppss[1].scaling_matrix = true, ppss[1].lists_present = {1, 6};
  ppss[1].list_deltas = {{3, -1}, {0}};
  ppss[2].extension = false, ppss[2].chroma_qp_index_offset = -12;
  for (size_t i = 0; i < spss.size(); ++i) {
    const std::vector<uint8_t> sps = avcitest::SpsNal(spss[i]);
    const std::vector<uint8_t> pps = avcitest::PpsNal(ppss[i % ppss.size()]);
    // Without the 4-byte start code and the header byte.
    Write("params", "writer" + std::to_string(i),
          ParamsInput({sps.begin() + 5, sps.end()}, {pps.begin() + 5, pps.end()}));
  }
}

// The resampler's own configurations: 960 and 1440 to 1280 and 1920 (mode
// 1), mode 2 and mode 4, luma and chroma, a ramp of samples.
void ResamplerSeeds() {
  struct Line {
    uint8_t mode;
    uint16_t from, to;
    uint8_t flags;
  };
  const Line lines[] = {{1, 960, 1280, 0x00}, {1, 1440, 1920, 0x01}, {1, 1280, 960, 0x10},
                        {2, 1280, 1920, 0x20}, {2, 1920, 1280, 0x41}, {4, 480, 1920, 0x60},
                        {4, 1920, 480, 0x72}, {3, 96, 128, 0x04}};
  int k = 0;
  for (const Line& l : lines) {
    std::vector<uint8_t> in = {l.mode, static_cast<uint8_t>(l.from >> 8), static_cast<uint8_t>(l.from),
                               static_cast<uint8_t>(l.to >> 8), static_cast<uint8_t>(l.to), l.flags};
    for (uint32_t i = 0; i < l.from; ++i) {
      const uint32_t v = (i * 37) % 1024;
      in.push_back(static_cast<uint8_t>(v >> 8));
      in.push_back(static_cast<uint8_t>(v));
    }
    Write("resample", "line" + std::to_string(k++), in);
  }
}

// Samples after a configuration: a ramp of n bytes.
std::vector<uint8_t> WithRamp(std::vector<uint8_t> head, size_t n) {
  for (size_t i = 0; i < n; ++i) head.push_back(static_cast<uint8_t>(i * 37 + 11));
  return head;
}

// A description of the transform targets (TransformCaller.h): 64 x 32 (or
// the given height), the chroma, order, field order, divisor and depth
// entries of its tables, block layout, flags, derived pitches.
std::vector<uint8_t> Description(uint8_t chroma, uint8_t order, uint8_t divisor, uint8_t layout,
                                 uint8_t flags, uint8_t height = 32) {
  return {0, 64, height, chroma, order, 0, divisor, 1, layout, flags, 0, 0, 0, 0};
}

// Every output row: a 4:2:2 band (FormatPlanes), a 4:2:0 field band, a
// luma/chroma line band and a row of four macroblocks.
void OutputSeeds() {
  for (uint32_t i = 0; i < kOutputFormatterRowCount; ++i) {
    const OutputFormatterRow& r = kOutputFormatterRows[i];
    const uint8_t order = r.colorSpace == CsMatch::kRgb ? 3 : 0;  // 8 (B G R A) or 1
    const uint8_t divisor = r.table == OutputTable::kReduced ? 2 : 0;
    const uint8_t layout = r.table == OutputTable::kRgbSource ? 7 : 3;
    const std::string stem = "row" + std::to_string(i);
    auto call = [&](uint8_t op, uint8_t chroma, std::vector<uint8_t> c) {
      std::vector<uint8_t> in = {uint8_t(i), op};
      const std::vector<uint8_t> d = Description(chroma, order, divisor, layout, 0);
      in.insert(in.end(), d.begin(), d.end());
      in.insert(in.end(), c.begin(), c.end());
      return WithRamp(in, 2048);
    };
    Write("output", stem + "-planes422", call(0, 0, {0, 16, 0, 0, 0x03}));
    Write("output", stem + "-planes420", call(0, 1, {0, 16, 0, 0x80, 0x03}));
    Write("output", stem + "-lines", call(1, 0, {0, 16, 0, 0, 0x03}));
    Write("output", stem + "-blocks", call(2, 0, {0, 0, 4, 0, 0}));
  }
}

// Every input row: FillBlocks of four macroblocks and ExtractPlanes of the
// first 16 lines (16-bit planes).
void InputSeeds() {
  for (uint32_t i = 0; i < kInputFormatterRowCount; ++i) {
    const InputFormatterRow& r = kInputFormatterRows[i];
    const uint8_t order = r.colorSpace == CsMatch::kRgb ? 3 : 0;
    const uint8_t layout = r.rgbSource ? 7 : 3;
    for (uint8_t extract : {0, 1}) {
      std::vector<uint8_t> in = {uint8_t(i), extract};
      const std::vector<uint8_t> d = Description(0, order, 0, layout, 0x20, 16);
      in.insert(in.end(), d.begin(), d.end());
      in.insert(in.end(), {4, 0, 16, 0});
      Write("input", "row" + std::to_string(i) + (extract ? "-extract" : "-fill"), WithRamp(in, 4096));
    }
  }
}

// Block and raster mode of the inverse classes (full, half and quarter
// resolution, 8 and 10 bits), and the forward classes over two units of
// eight blocks.
void DctSeeds() {
  for (uint8_t what : {1, 3, 5, 7, 9, 11}) {
    for (uint8_t raster : {0, 1}) {
      std::vector<uint8_t> in = {what, 0, raster, 0, 0, 64, 32, 8, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3};
      for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k) in.insert(in.end(), {0, uint8_t(16 + k % 7)});
      Write("dct", "inverse" + std::to_string(what) + (raster ? "-raster" : "-blocks"), WithRamp(in, 8 * 128));
    }
  }
  for (uint8_t what : {0, 2}) {
    std::vector<uint8_t> in = {what, 0, 0, 1, 9, 2, 1, 1, 1, 1, 2, 2, 3, 3};
    for (int k = 0; k < 128; ++k) in.push_back(uint8_t(24 + k % 11));
    Write("dct", "forward" + std::to_string(what), WithRamp(in, 16 * 128));
  }
}

// Each operation of the resampler target at mode 1 (960 to 1280), luma and
// chroma, and ProcessLines over four lines.
void ResamplerOpsSeeds() {
  for (uint8_t op = 0; op < 8; ++op)
    for (uint8_t chroma : {0, 8}) {
      const std::vector<uint8_t> in = {uint8_t(op | chroma | 0x10), 1, 0x03, 0xC0, 0x05, 0x00, 4, 4, 6};
      Write("resampler", "op" + std::to_string(op) + (chroma ? "-chroma" : "-luma"), WithRamp(in, 4096));
    }
}

std::vector<std::string> Streams(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".264") == 0) names.push_back(n.substr(0, n.size() - 4));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void StreamSeeds(const std::string& dir) {
  for (const std::string& stem : Streams(dir)) {
    const uint32_t id = static_cast<uint32_t>(std::atoi(stem.c_str()));
    if (id < 3400 || id > 3419) continue;
    const std::vector<uint8_t> data = ReadFile(dir + "/" + stem + ".264");
    const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(data.data(), data.size()));
    if (aus.empty()) continue;
    const auto& au = aus.front();
    const std::vector<uint8_t> frame(au.front().data, au.back().data + au.back().size);
    const uint8_t format = static_cast<uint8_t>(id - 3400);
    // Format, component type (8-bit or 10-bit in 16), order and colour space,
    // resolution and field order, lanes.
    // Interleaved fields for the interlaced formats (order 1), whole frames
    // (64) for the progressive ones.
    const bool wide = stem.find("noise") != std::string::npos;
    const bool interlaced = id == 3405 || id == 3406 || id == 3415 || id == 3416;
    const std::vector<uint8_t> config = {format, static_cast<uint8_t>(wide ? 1 : 0), 0,
                                         static_cast<uint8_t>(interlaced ? 1 << 2 : 7 << 2), 0};
    auto with = [&](std::vector<uint8_t> head) {
      head.insert(head.end(), frame.begin(), frame.end());
      return head;
    };
    Write("frame", stem, with(config));
    std::vector<uint8_t> host = config;
    host.insert(host.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    Write("host", stem, with(host));
    if (stem.find("testsrc") != std::string::npos && (id == 3400 || id == 3410 || id == 3405)) {
      std::vector<uint8_t> alloc = config;
      alloc.insert(alloc.end(), {0, 0});
      Write("alloc", stem, with(alloc));
      // Every allocation in turn: class 50 with the resampler on one lane,
      // class 100 on three.
      alloc[5] = alloc[6] = 0xFF;
      alloc[4] = id == 3400 ? 0 : 2;
      if (id != 3405) Write("alloc-sweep", stem + (id == 3400 ? "_1lane" : "_3lanes"), with(alloc));
    }
    std::vector<uint8_t> sps, pps;
    for (const auto& n : au) {
      if (n.type == 7 && sps.empty()) sps = Payload(n);
      if (n.type == 8 && pps.empty()) pps = Payload(n);
    }
    if (!sps.empty()) Write("params", stem, ParamsInput(sps, pps));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT STREAM_DIR\n");
    return 2;
  }
  g_out = argv[1];
  CoreSeeds();
  WrittenParameterSets();
  ResamplerSeeds();
  OutputSeeds();
  InputSeeds();
  DctSeeds();
  ResamplerOpsSeeds();
  StreamSeeds(argv[2]);
  return 0;
}
