// The built-in parameter sets, rebuilt from their fields with the test bit
// writer and compared with the constants in the source; checked for length,
// fill and layout, read back by the core and by ffmpeg's header trace, and
// spliced into x264's streams in place of their own sets: ffmpeg must decode
// the spliced streams to the same pixels.
//
// AVCI_PRINT_BUILTIN_SETS=1 makes the generator test print the tables as
// source text (to regenerate BuiltInParameterSets.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "H264IFrameDecoder/BuiltInParameterSets.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "tests/support/ParamSetWriter.h"
#include "tests/support/StreamUtil.h"
#include "tests/support/TestPaths.h"

namespace {

using avcitest::PpsSpec;
using avcitest::SpsSpec;

// Scaling lists in transmission order.
const std::vector<int> k4x4Class50 = {16, 22, 22, 28, 28, 28, 40, 40, 40, 40, 44, 44, 44, 48, 48, 60};
const std::vector<int> k4x4Class100 = {16, 21, 21, 27, 27, 27, 34, 34, 34, 34, 41, 41, 41, 46, 46, 54};
// The 120-macroblock-wide 4:2:2 rows share this list whether they are progressive or interlaced;
// their 8x8 lists do differ.
const std::vector<int> k4x4Class100Big = {16, 20, 20, 26, 26, 26, 32, 32, 32, 32, 38, 38, 38, 44, 44, 50};
const std::vector<int> k8x8Class50 = {
    16, 18, 18, 19, 19, 19, 21, 21, 21, 21, 24, 24, 24, 24, 24, 27, 27, 27, 27, 27, 27, 30,
    30, 30, 30, 30, 30, 30, 33, 33, 33, 33, 33, 33, 33, 33, 78, 78, 78, 78, 78, 78, 78, 81,
    81, 81, 81, 81, 81, 84, 84, 84, 84, 84, 87, 87, 87, 87, 90, 90, 90, 93, 93, 96};
// The same 64 values as k8x8Class50 in a different order, so a comparison of sorted values would
// not tell the two apart. The lists are sent entry by entry, so order matters as much as content.
const std::vector<int> k8x8Class50Field = {
    16, 18, 18, 19, 19, 19, 21, 21, 21, 21, 24, 24, 24, 24, 27, 33, 30, 27, 27, 27, 24, 27,
    27, 30, 30, 30, 33, 81, 87, 81, 78, 33, 33, 30, 30, 30, 33, 33, 33, 78, 78, 84, 87, 90,
    84, 81, 78, 78, 33, 78, 78, 81, 84, 90, 90, 84, 81, 81, 84, 87, 93, 93, 87, 96};
const std::vector<int> k8x8Class100 = {
    16, 18, 18, 19, 19, 19, 21, 19, 19, 21, 22, 21, 21, 21, 22, 24, 22, 22, 22, 22, 24, 26,
    24, 22, 22, 22, 24, 26, 32, 26, 24, 23, 23, 24, 26, 32, 32, 26, 24, 24, 24, 26, 32, 32,
    26, 25, 25, 26, 32, 34, 26, 26, 26, 34, 34, 34, 34, 34, 36, 36, 36, 38, 38, 42};
// A reordering of k8x8Class100Big, not of k8x8Class100: it reaches 72 where the narrower 4:2:2
// list stops at 42.
const std::vector<int> k8x8Class100Field = {
    16, 19, 18, 18, 19, 20, 23, 22, 20, 19, 20, 20, 23, 24, 24, 26, 26, 24, 23, 22, 22, 22,
    23, 24, 26, 26, 32, 32, 42, 36, 32, 32, 26, 24, 23, 22, 23, 24, 26, 32, 36, 36, 42, 63,
    42, 36, 32, 26, 24, 26, 32, 36, 59, 63, 63, 59, 42, 36, 42, 59, 68, 68, 59, 72};
const std::vector<int> k8x8Class100Big = {
    16, 18, 18, 19, 19, 19, 20, 20, 20, 20, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 24,
    24, 24, 24, 24, 24, 24, 26, 26, 26, 26, 26, 26, 26, 26, 32, 32, 32, 32, 32, 32, 32, 36,
    36, 36, 36, 36, 36, 42, 42, 42, 42, 42, 59, 59, 59, 59, 63, 63, 63, 68, 68, 72};

// One class of the built-in sets, as the format's description states it.
struct ClassRow {
  uint32_t profile, level, chroma;
  // heightMapUnits counts macroblock rows in progressive classes but pairs of rows in interlaced
  // ones. Thus 34 with frameMbsOnly false and 68 with it true both mean 68 * 16 = 1088 luma rows.
  uint32_t widthMbs, heightMapUnits;
  bool frameMbsOnly;
  // Counted in H.264 crop units, whose height depends on chroma format and field coding. The
  // 1088-row classes all lose 8 rows to reach 1080: 4 units of 2 rows (4:2:0 progressive), 2 of 4
  // (4:2:0 interlaced), 8 of 1 (4:2:2 progressive) and 4 of 2 (4:2:2 interlaced).
  uint32_t cropBottom;
  uint32_t aspectIdc;
  // H.264 counts two ticks per frame, so the frame rate is timeScale / (2 * unitsInTick): 100 over
  // 1 gives 50 frames a second, and 60000 over 1001 gives 29.97.
  uint32_t unitsInTick, timeScale;
  // The length of the whole unit, start code and NAL header included, without the zero fill of its
  // slot.
  uint32_t spsBytes;
  uint32_t vuiStop;  // 0 trailing bits, 1 after pic_struct, 2 after bitstream_restriction, 3 after vcl_hrd
  // These point at the file-level vectors above, so copying a row, as the splice test does, shares
  // the lists and copies no values.
  const std::vector<int>* list4x4;
  const std::vector<int>* list8x8;
  bool cabac;
  int chromaQpOffset;
};

// The position in this array is the class index: row i describes compression id 3400 + i and is
// compared with entry i of each source table. Inserting or reordering rows therefore breaks the
// match with the tables.
const ClassRow kRows[kBuiltInClassCount] = {
    {110, 32, 1, 60, 45, true, 0, 255, 1, 100, 65, 1, &k4x4Class50, &k8x8Class50, true, 4},
    {110, 32, 1, 60, 45, true, 0, 255, 1001, 60000, 64, 1, &k4x4Class50, &k8x8Class50, true, 4},
    {110, 32, 1, 60, 45, true, 0, 255, 1, 50, 66, 1, &k4x4Class50, &k8x8Class50, true, 4},
    {110, 32, 1, 60, 45, true, 0, 255, 1001, 48000, 64, 1, &k4x4Class50, &k8x8Class50, true, 4},
    {110, 32, 1, 60, 45, true, 0, 255, 1001, 120000, 64, 1, &k4x4Class50, &k8x8Class50, true, 4},
    {110, 40, 1, 90, 34, false, 2, 255, 1001, 60000, 84, 2, &k4x4Class50, &k8x8Class50Field, true, 4},
    {110, 40, 1, 90, 34, false, 2, 255, 1, 50, 85, 2, &k4x4Class50, &k8x8Class50Field, true, 4},
    {110, 40, 1, 90, 68, true, 4, 255, 1, 50, 68, 0, &k4x4Class50, &k8x8Class50, true, 4},
    {110, 40, 1, 90, 68, true, 4, 255, 1001, 60000, 67, 0, &k4x4Class50, &k8x8Class50, true, 4},
    {110, 40, 1, 90, 68, true, 4, 255, 1001, 48000, 67, 0, &k4x4Class50, &k8x8Class50, true, 4},
    {122, 41, 2, 80, 45, true, 0, 1, 1, 100, 74, 0, &k4x4Class100, &k8x8Class100, false, 4},
    {122, 41, 2, 80, 45, true, 0, 1, 1001, 60000, 73, 0, &k4x4Class100, &k8x8Class100, false, 4},
    {122, 41, 2, 80, 45, true, 0, 1, 1, 50, 74, 0, &k4x4Class100, &k8x8Class100, false, 4},
    {122, 41, 2, 80, 45, true, 0, 1, 1001, 48000, 73, 0, &k4x4Class100, &k8x8Class100, false, 4},
    {122, 41, 2, 80, 45, true, 0, 1, 1001, 120000, 73, 0, &k4x4Class100, &k8x8Class100, false, 4},
    {122, 41, 2, 120, 34, false, 4, 1, 1001, 60000, 84, 3, &k4x4Class100Big, &k8x8Class100Field, false, 3},
    {122, 41, 2, 120, 34, false, 4, 1, 1, 50, 86, 3, &k4x4Class100Big, &k8x8Class100Field, false, 3},
    {122, 41, 2, 120, 68, true, 8, 1, 1, 50, 64, 0, &k4x4Class100Big, &k8x8Class100Big, false, 3},
    {122, 41, 2, 120, 68, true, 8, 1, 1001, 60000, 62, 0, &k4x4Class100Big, &k8x8Class100Big, false, 3},
    {122, 41, 2, 120, 68, true, 8, 1, 1001, 48000, 62, 0, &k4x4Class100Big, &k8x8Class100Big, false, 3},
};

// delta_scale values that send every value of a list, starting from 8.
std::vector<int> Deltas(const std::vector<int>& values) {
  // Each entry is sent as its difference from the one before. k4x4Class50 starts 16, 22, 22, which
  // gives 8, 6, 0. TracedLists does the reverse, so the two must agree on the starting value and
  // on the wrap.
  std::vector<int> d;
  int last = 8;
  for (int v : values) {
    int delta = v - last;
    // delta_scale has to lie in -128 to 127, and the reader adds it modulo 256, so a larger step
    // is sent the other way round: 8 to 200 is 192, sent as -64. The lists here run from 16 to 96
    // and stay clear of the wrap.
    if (delta > 127) delta -= 256;
    if (delta < -128) delta += 256;
    d.push_back(delta);
    last = v;
  }
  return d;
}

// Turns a row into a complete SPS unit. Values that come from the row vary by class; the literals
// are common to all twenty, so changing a literal changes each generated table entry.
std::vector<uint8_t> BuildSps(const ClassRow& r) {
  SpsSpec s;
  s.profile_idc = r.profile;
  s.level_idc = r.level;
  s.chroma_format_idc = r.chroma;
  s.bit_depth_minus8 = 2;
  s.scaling_matrix = true;
  // Lists 1 and 2 are the 4x4 intra Cb and Cr lists, and 6 is the 8x8 intra luma list. The entries
  // pair by position with list_deltas on the next statement, so both must keep the same order and
  // count. The lists not named here are left to the standard's fall-back rules.
  s.lists_present = {1, 2, 6};
  s.list_deltas = {Deltas(*r.list4x4), Deltas(*r.list4x4), Deltas(*r.list8x8)};
  s.width_mbs = r.widthMbs;
  s.height_map_units = r.heightMapUnits;
  s.frame_mbs_only = r.frameMbsOnly;
  // The standard carries the macroblock-adaptive flag only when frame_mbs_only_flag is 0, so it is
  // simply the opposite of that field.
  s.mbaff = !r.frameMbsOnly;
  s.crop_bottom = r.cropBottom;
  s.vui_full = true;
  s.aspect_ratio_idc = r.aspectIdc;
  // H.264 sends an explicit sample aspect ratio only with aspect_ratio_idc 255, so these two
  // values concern the 4:2:0 rows; the 4:2:2 rows use idc 1.
  s.sar_width = 3;
  s.sar_height = 4;
  s.overscan_info = true;
  s.overscan_appropriate = true;
  s.video_signal = true;
  s.video_format = 0;
  s.video_full_range = true;
  s.colour_description = true;
  s.colour_primaries = s.transfer_characteristics = s.matrix_coefficients = 1;
  s.timing = true;
  s.num_units_in_tick = r.unitsInTick;
  s.time_scale = r.timeScale;
  s.fixed_frame_rate = true;
  // Cuts the VUI short at the point the row names. The flags after that point are not in the unit
  // at all, which is why the core needs the zero fill behind it to read them as 0.
  s.vui_stop = r.vuiStop;
  // Reference idc 3 and type 7 make the header byte (3 << 5) | 7 = 0x67, which the layout test
  // looks for.
  return avcitest::MakeNal(3, 7, avcitest::SpsRbsp(s), true);
}

std::vector<uint8_t> BuildPps(const ClassRow& r) {
  PpsSpec p;
  p.cabac = r.cabac;
  p.chroma_qp_index_offset = r.chromaQpOffset;
  p.second_chroma_qp_index_offset = r.chromaQpOffset;
  p.deblocking_control = true;
  // The 8x8 transform flag and the second chroma offset sit in the optional tail of a PPS. Without
  // that tail a decoder would infer no 8x8 transform, and the 8x8 scaling list of the SPS would go
  // unused.
  p.extension = true;
  p.transform_8x8 = true;
  return avcitest::MakeNal(3, 8, avcitest::PpsRbsp(p), true);
}

// Prints a table as a C++ initialiser, twelve bytes to a line. Bytes past the end of a unit are
// not printed: the language zero-initialises the rest of each row, and that is the fill the layout
// test checks.
void PrintTable(const char* name, const std::vector<std::vector<uint8_t>>& units) {
  std::printf("const uint8_t %s[kBuiltInClassCount][kBuiltInSetBytes] = {\n", name);
  for (size_t i = 0; i < units.size(); ++i) {
    std::printf("    // class %zu: %zu bytes\n    {", i, units[i].size());
    for (size_t k = 0; k < units[i].size(); ++k)
      std::printf("%s0x%02X", k == 0 ? "" : (k % 12 == 0 ? ",\n     " : ", "), units[i][k]);
    std::printf("},\n");
  }
  std::printf("};\n\n");
}

TEST(BuiltInParameterSets, GeneratedFromTheirFieldsEqualTheTables) {
  std::vector<std::vector<uint8_t>> sps, pps;
  for (const ClassRow& r : kRows) {
    sps.push_back(BuildSps(r));
    pps.push_back(BuildPps(r));
  }
  // Printing comes before the comparisons, so the new tables are still written out when the
  // present ones no longer match, which is just when they are needed.
  if (std::getenv("AVCI_PRINT_BUILTIN_SETS")) {
    PrintTable("DefaultSPSTable", sps);
    PrintTable("DefaultPPSTable", pps);
  }
  for (uint32_t i = 0; i < kBuiltInClassCount; ++i) {
    SCOPED_TRACE("class " + std::to_string(i));
    EXPECT_EQ(sps[i].size(), kRows[i].spsBytes);  // the stated length of each unit
    EXPECT_EQ(DefaultSPSBytes[i], kRows[i].spsBytes);
    EXPECT_EQ(DefaultPPSBytes[i], 8u);
    // Fatal on purpose: a longer unit would make the memcmp below read past its slot in the table.
    ASSERT_LE(sps[i].size(), kBuiltInSetBytes);
    EXPECT_EQ(0, std::memcmp(DefaultSPSTable[i], sps[i].data(), sps[i].size()));
    EXPECT_EQ(0, std::memcmp(DefaultPPSTable[i], pps[i].data(), pps[i].size()));
    EXPECT_EQ(pps[i].size(), 8u);
  }
}

// Checks the tables against literal bytes and not against the builders, so a mistake shared by the
// test's writer and the tables would still show in the headers and the picture sets.
TEST(BuiltInParameterSets, SlotLayoutAndPictureSetBytes) {
  const uint8_t ppsCabac[8] = {0x00, 0x00, 0x01, 0x68, 0xEE, 0x31, 0x12, 0x11};
  const uint8_t ppsCavlc[8] = {0x00, 0x00, 0x01, 0x68, 0xCE, 0x31, 0x12, 0x11};
  const uint8_t ppsCavlc3[8] = {0x00, 0x00, 0x01, 0x68, 0xCE, 0x33, 0x48, 0xD0};
  for (uint32_t i = 0; i < kBuiltInClassCount; ++i) {
    SCOPED_TRACE("class " + std::to_string(i));
    const uint8_t* s = DefaultSPSTable[i];
    const uint8_t* p = DefaultPPSTable[i];
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 1);
    EXPECT_EQ(s[3], 0x67);
    EXPECT_EQ(s[4], kRows[i].profile);
    // The byte between profile and level holds the constraint flags, first flag in the top bit, so
    // 0x10 is constraint_set3_flag alone. With profiles 110 and 122 it marks the intra-only
    // variant.
    EXPECT_EQ(s[5], 0x10);
    EXPECT_EQ(s[6], kRows[i].level);
    // Together with the loop below this pins the length exactly: too small a length would leave a
    // non-zero byte in the fill, and too large a one would end on a zero.
    EXPECT_NE(s[DefaultSPSBytes[i] - 1], 0);  // the length names the last used byte
    for (uint32_t k = DefaultSPSBytes[i]; k < kBuiltInSetBytes; ++k) ASSERT_EQ(s[k], 0) << k;
    // The picture sets depend on just two row fields: classes 0 to 9 use CABAC with chroma offset
    // 4, 10 to 14 CAVLC with offset 4, and 15 to 19 CAVLC with offset 3.
    const uint8_t* expected = i < 10 ? ppsCabac : (i < 15 ? ppsCavlc : ppsCavlc3);
    EXPECT_EQ(0, std::memcmp(p, expected, 8));
    for (uint32_t k = 8; k < kBuiltInSetBytes; ++k) ASSERT_EQ(p[k], 0) << k;
  }
}

TEST(BuiltInParameterSets, CompressionIdsMapToClassIndexes) {
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(CompressionIdTable[i].compressionId, 3400 + i);
    EXPECT_EQ(BuiltInClassIndex(3400 + i), i);
    // Compares addresses, not contents: the lookup must return the table's own slot, so callers
    // can rely on the whole zero-filled slot being there behind the unit.
    EXPECT_EQ(BuiltInSps(i), DefaultSPSTable[i]);
    EXPECT_EQ(BuiltInPps(i), DefaultPPSTable[i]);
  }
  // 3399 and 3420 are the ids just outside the valid range at either end, so an off-by-one in the
  // lookup shows here.
  for (int32_t id : {0, -1, 3399, 3420, 3500}) EXPECT_EQ(BuiltInClassIndex(id), -1) << id;
  EXPECT_EQ(BuiltInSps(-1), nullptr);
  EXPECT_EQ(BuiltInSps(20), nullptr);
  EXPECT_EQ(BuiltInPps(20), nullptr);
}

// The core reads each whole slot (zero fill included) as the engine hands it.
TEST(BuiltInParameterSets, CoreAcceptsEverySlot) {
  for (uint32_t i = 0; i < kBuiltInClassCount; ++i) {
    SCOPED_TRACE("class " + std::to_string(i));
    const ClassRow& r = kRows[i];
    H264CoreContext ctx{};
    CoreOutputFormat_t fmt{};
    // Sized for a whole frame, so interlaced rows double their map units: class 5 needs 90 * 34 *
    // 2 = 6120 macroblocks. The vector belongs to the test and has to outlive the context that
    // uses it.
    std::vector<uint8_t> mbInfo(H264MbInfoBytes(r.widthMbs * r.heightMapUnits * (r.frameMbsOnly ? 1 : 2)));
    ASSERT_EQ(H264DecodeInit(&ctx, DefaultSPSTable[i], kBuiltInSetBytes, 0,
                             reinterpret_cast<MbInfo*>(mbInfo.data()), &fmt),
              1);
    // The PPS goes in after the SPS has set up the context; its fields are then read back from the
    // same decoder state.
    EXPECT_EQ(H264DecodeNalUnit(&ctx, DefaultPPSTable[i], kBuiltInSetBytes, 0, nullptr), 1);
    const H264DecoderState& st = *ctx.decoderStructure->decoder_state;
    const SEQ_PARAMETER_SET_STRUCTURE& sps = st.storedSps;
    EXPECT_EQ(sps.profile_idc, r.profile);
    EXPECT_EQ(sps.level_idc, r.level);
    EXPECT_EQ(sps.chroma_format_idc, r.chroma);
    EXPECT_EQ(sps.bit_depth_luma_minus8, 2);
    EXPECT_EQ(sps.pic_width_in_mbs_minus1 + 1, r.widthMbs);
    EXPECT_EQ(sps.pic_height_in_map_units_minus1 + 1, r.heightMapUnits);
    EXPECT_EQ(sps.frame_mbs_only_flag, r.frameMbsOnly ? 1u : 0u);
    EXPECT_EQ(sps.mb_adaptive_frame_field_flag, r.frameMbsOnly ? 0u : 1u);
    EXPECT_EQ(sps.frame_crop_bottom_offset, r.cropBottom);
    EXPECT_EQ(st.storedVui.time_scale, r.timeScale);
    EXPECT_EQ(st.storedVui.num_units_in_tick, r.unitsInTick);
    // In the classes with vuiStop 1 or 3 the unit ends before this flag, so the 0 comes from the
    // slot's fill. Handing over the unit without its fill would leave the core nothing to read
    // here.
    EXPECT_EQ(st.storedVui.bitstream_restriction_flag, 0u);
    EXPECT_EQ(st.storedPps.entropy_coding_mode_flag, r.cabac ? 1u : 0u);
    EXPECT_EQ(st.storedPps.chroma_qp_index_offset, r.chromaQpOffset);
    EXPECT_EQ(st.storedPps.second_chroma_qp_index_offset, r.chromaQpOffset);
    EXPECT_EQ(st.storedPps.transform_8x8_mode_flag, 1u);
    // The cache is reached through decoderStructure, so it has to be freed before the call that
    // tears that structure down.
    H264MemFree(&ctx, ctx.decoderStructure->mb_data_cache);
    H264DecodeDeinit(&ctx, ctx.decoderStructure);
  }
}

// ---------------------------------------------------------------------------
// The sets in x264's streams.

std::string TempPath(const std::string& name) {
  // The stem is part of each name, so the splice tests of different streams do not overwrite one
  // another's files.
  return std::string(AVCI_BIN_DIR) + "/builtin_" + name;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also puts the stream in a failed state, so this one result covers both opening
  // and writing.
  return static_cast<bool>(f);
}

// The stream with every SPS and PPS replaced by the given units.
std::vector<uint8_t> Splice(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& sps,
                            const std::vector<uint8_t>& pps) {
  std::vector<uint8_t> out;
  // Repeated sets are replaced at each place they occur, so no later copy of the stream's own SPS
  // can take over again. The slices pass through untouched, which means they must parse under the
  // new sets.
  for (const avcitest::NalRef& n : avcitest::SplitNals(stream)) {
    if (n.type == 7) {
      out.insert(out.end(), sps.begin(), sps.end());
    } else if (n.type == 8) {
      out.insert(out.end(), pps.begin(), pps.end());
    } else {
      out.insert(out.end(), n.data, n.data + n.size);
    }
  }
  return out;
}

// The class whose pictures have the stream's geometry: its chroma format,
// width, frame/field coding; among those the one of the same frame rate
// when there is one.
int32_t ClassForStream(const avcitest::TraceSection& sps) {
  // Holds the first class with matching geometry as a fall-back while the search goes on for an
  // exact rate. Classes 0 to 4 share one geometry: 60000 over 1001 returns 1, while a rate none of
  // them has returns 0. With no geometry match the result is -1.
  int32_t found = -1;
  for (uint32_t i = 0; i < kBuiltInClassCount; ++i) {
    const ClassRow& r = kRows[i];
    if (sps.Get("chroma_format_idc") != r.chroma) continue;
    if (sps.Get("pic_width_in_mbs_minus1") + 1 != r.widthMbs) continue;
    if (sps.Get("pic_height_in_map_units_minus1") + 1 != r.heightMapUnits) continue;
    if (sps.Get("frame_mbs_only_flag") != (r.frameMbsOnly ? 1 : 0)) continue;
    if (found < 0) found = static_cast<int32_t>(i);
    // Both numbers must match, not their ratio: 100 over 2 would not be taken for 50 over 1.
    if (sps.Get("time_scale") == r.timeScale && sps.Get("num_units_in_tick") == r.unitsInTick)
      return static_cast<int32_t>(i);
  }
  return found;
}

// Fields that decide how slices parse or how pictures reconstruct.
const char* const kDecodingFieldsSps[] = {
    "profile_idc", "chroma_format_idc", "bit_depth_luma_minus8", "bit_depth_chroma_minus8",
    "qpprime_y_zero_transform_bypass_flag", "seq_scaling_matrix_present_flag",
    "log2_max_frame_num_minus4", "pic_order_cnt_type", "log2_max_pic_order_cnt_lsb_minus4",
    "pic_width_in_mbs_minus1", "pic_height_in_map_units_minus1", "frame_mbs_only_flag",
    "mb_adaptive_frame_field_flag", "frame_crop_bottom_offset"};
const char* const kDecodingFieldsPps[] = {
    "entropy_coding_mode_flag", "bottom_field_pic_order_in_frame_present_flag",
    "num_slice_groups_minus1", "pic_init_qp_minus26", "chroma_qp_index_offset",
    "deblocking_filter_control_present_flag", "constrained_intra_pred_flag",
    "redundant_pic_cnt_present_flag", "transform_8x8_mode_flag",
    "pic_scaling_matrix_present_flag", "second_chroma_qp_index_offset"};

// Scaling-list values of a traced SPS, by list, rebuilt from delta_scale.
std::vector<std::vector<int>> TracedLists(const avcitest::TraceSection& sec) {
  // One entry per list index. A list whose present flag is 0 has no delta_scale fields and stays
  // empty, which the caller uses to tell absent lists from sent ones.
  std::vector<std::vector<int>> lists(8);
  int current = -1;
  int last = 8;
  for (const auto& f : sec.fields) {
    if (f.first.rfind("seq_scaling_list_present_flag[", 0) == 0) {
      // atoi stops at the closing bracket, so the text after the prefix yields the list index.
      current = std::atoi(f.first.c_str() + std::strlen("seq_scaling_list_present_flag["));
      // Prediction starts again from 8 for each list and does not carry over from the last value
      // of the list before.
      last = 8;
    } else if (f.first.rfind("delta_scale[", 0) == 0 && current >= 0 && current < 8) {
      // Adding 256 first keeps the sum from going negative before the remainder is taken: 8 with
      // delta -64 becomes 200, undoing the wrap in Deltas.
      last = (last + static_cast<int>(f.second) + 256) % 256;
      lists[current].push_back(last);
    }
  }
  return lists;
}

std::string Differences(const avcitest::TraceSection& theirs, const avcitest::TraceSection& ours,
                        const char* const* names, size_t count) {
  std::string out;
  for (size_t k = 0; k < count; ++k) {
    // A field absent from both sections reads as -1 twice and is not reported; one absent from a
    // single side shows as -1 in the text, such as " name 4->-1".
    const int64_t a = theirs.Get(names[k], -1), b = ours.Get(names[k], -1);
    if (a != b) out += std::string(" ") + names[k] + " " + std::to_string(a) + "->" + std::to_string(b);
  }
  return out;
}

class BuiltInSplice : public ::testing::TestWithParam<std::string> {};

// ffmpeg reads the built-in sets (trace) with the expected fields, and
// decodes the x264 stream with them spliced in to the same pixels as the
// stream with its own sets.
TEST_P(BuiltInSplice, FfmpegDecodesTheSameWithTheBuiltInSets) {
  const std::string stem = GetParam();
  const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".264"));
  ASSERT_FALSE(stream.empty());
  const std::vector<avcitest::TraceSection> own = avcitest::ReadTrace(avcitest::StreamPath(stem, ".trace"));
  const avcitest::TraceSection* ownSps = nullptr;
  const avcitest::TraceSection* ownPps = nullptr;
  for (const auto& s : own) {
    // Takes the first set of each kind. The pointers refer into the vector, so it must stay
    // unchanged for the rest of the test.
    if (!ownSps && s.title == "Sequence Parameter Set") ownSps = &s;
    if (!ownPps && s.title == "Picture Parameter Set") ownPps = &s;
  }
  ASSERT_TRUE(ownSps && ownPps) << stem;
  // The pair of the stream's own format, which must also be the class whose
  // geometry and frame rate the stream has.
  const int32_t cls = BuiltInClassIndex(std::atoi(stem.c_str()));
  ASSERT_GE(cls, 0) << stem;
  EXPECT_EQ(ClassForStream(*ownSps), cls) << stem << ": the stream's geometry or frame rate is another class's";
  const ClassRow& r = kRows[cls];

  const std::string spliced = TempPath(stem + ".264");
  const std::string decoded = TempPath(stem + "_dec.264");
  const std::string yuv = TempPath(stem + ".yuv");
  const std::string trace = TempPath(stem + ".trace");
  // The units as stored, zero fill left off.
  const std::vector<uint8_t> spsUnit(DefaultSPSTable[cls], DefaultSPSTable[cls] + DefaultSPSBytes[cls]);
  const std::vector<uint8_t> ppsUnit(DefaultPPSTable[cls], DefaultPPSTable[cls] + DefaultPPSBytes[cls]);
  ASSERT_TRUE(WriteFile(spliced, Splice(stream, spsUnit, ppsUnit)));
  // ffmpeg's decoder refuses an SPS that stops right after
  // vcl_hrd_parameters_present_flag; it decodes those classes with the unit
  // the core reads through the zero fill: the same fields, the left-out
  // flags written as 0 and a stop bit.
  std::vector<uint8_t> decodeSps = spsUnit;
  // Applies to classes 15 and 16. Setting vuiStop to 0 on a copy of the row makes the builder
  // write the remaining flags and the trailing bits. The trace below still uses the stored unit,
  // so its early end is tested too.
  if (r.vuiStop == 3) {
    ClassRow completed = r;
    completed.vuiStop = 0;
    decodeSps = BuildSps(completed);
  }
  ASSERT_TRUE(WriteFile(decoded, Splice(stream, decodeSps, ppsUnit)));
  // Has to match the layout of the reference .yuv, since the two files are compared byte for byte
  // at the end.
  const std::string pixfmt = r.chroma == 1 ? "yuv420p10le" : "yuv422p10le";
  std::string cmd = "ffmpeg -nostdin -loglevel error -y -i '" + decoded + "' -f rawvideo -pix_fmt " +
                    pixfmt + " '" + yuv + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // Copying the stream through trace_headers parses the headers without decoding pictures. The
  // trace is log output, hence the redirection of stderr to the file.
  cmd = "ffmpeg -nostdin -hide_banner -i '" + spliced +
        "' -c copy -bsf:v trace_headers -f null - 2>'" + trace + "'";
  // Kept and not asserted here, because a non-zero status is a failure only for the classes whose
  // SPS is complete.
  const int traceStatus = std::system(cmd.c_str());

  // The independent parser's reading of the built-in sets. The sets that
  // stop early end its reading at the first flag they leave out (the
  // parser fails there, on the stream's first copy); the others parse whole.
  std::string traceText;
  {
    // The inner block closes the file before the same path is opened again for writing further
    // down.
    std::ifstream f(trace);
    traceText.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Indexed by vuiStop: the field the parser should fail on when the unit stops there. With
  // vuiStop 1 the log must say "Invalid value at bitstream_restriction_flag: bitstream ended".
  // Entry 0 is null and must not be used to build a string; the branch below keeps it out.
  const char* const missing[] = {nullptr, "bitstream_restriction_flag", "rbsp_stop_one_bit",
                                 "pic_struct_present_flag"};
  if (r.vuiStop == 0) {
    EXPECT_EQ(traceStatus, 0) << cmd;
    EXPECT_EQ(traceText.find("Invalid value"), std::string::npos);
  } else {
    const std::string expected = std::string("Invalid value at ") + missing[r.vuiStop] + ": bitstream ended";
    EXPECT_NE(traceText.find(expected), std::string::npos) << "expected \"" << expected << "\" in " << trace;
  }
  // Read from the first copy on (the parser's extradata pass).
  for (size_t at = traceText.find("] Extradata"); at != std::string::npos; at = traceText.find("] Extradata", at))
    traceText.replace(at, 11, "] Packet: 0");
  {
    // ReadTrace takes a path, so the edited text has to go back to disk before it can be parsed.
    std::ofstream f(trace);
    f << traceText;
  }
  const std::vector<avcitest::TraceSection> ours = avcitest::ReadTrace(trace);
  const avcitest::TraceSection* sps = nullptr;
  const avcitest::TraceSection* pps = nullptr;
  for (const auto& s : ours) {
    if (!sps && s.title == "Sequence Parameter Set") sps = &s;
    if (!pps && s.title == "Picture Parameter Set") pps = &s;
  }
  ASSERT_TRUE(sps) << trace;
  // A parse that stopped in the SPS never reached the PPS; the same PPS
  // bytes are read whole with the classes whose SPS ends normally.
  if (r.vuiStop == 0) {
    ASSERT_TRUE(pps) << trace;
  }
  EXPECT_EQ(sps->Get("profile_idc"), r.profile);
  EXPECT_EQ(sps->Get("level_idc"), r.level);
  EXPECT_EQ(sps->Get("constraint_set3_flag"), 1);
  EXPECT_EQ(sps->Get("chroma_format_idc"), r.chroma);
  EXPECT_EQ(sps->Get("bit_depth_luma_minus8"), 2);
  EXPECT_EQ(sps->Get("bit_depth_chroma_minus8"), 2);
  EXPECT_EQ(sps->Get("pic_width_in_mbs_minus1") + 1, r.widthMbs);
  EXPECT_EQ(sps->Get("pic_height_in_map_units_minus1") + 1, r.heightMapUnits);
  EXPECT_EQ(sps->Get("frame_mbs_only_flag"), r.frameMbsOnly ? 1 : 0);
  // The default covers the 720-row classes: without cropping the offset is not sent, and its
  // absence counts as 0.
  EXPECT_EQ(sps->Get("frame_crop_bottom_offset", 0), r.cropBottom);
  EXPECT_EQ(sps->Get("aspect_ratio_idc"), r.aspectIdc);
  EXPECT_EQ(sps->Get("video_full_range_flag"), 1);
  EXPECT_EQ(sps->Get("matrix_coefficients"), 1);
  EXPECT_EQ(sps->Get("num_units_in_tick"), r.unitsInTick);
  EXPECT_EQ(sps->Get("time_scale"), r.timeScale);
  EXPECT_EQ(sps->Get("fixed_frame_rate_flag"), 1);
  // Also defaulted, since the parse of some classes ends before this flag; the two HRD flags below
  // come earlier in the VUI and are present in each class.
  EXPECT_EQ(sps->Get("bitstream_restriction_flag", 0), 0);
  EXPECT_EQ(sps->Get("nal_hrd_parameters_present_flag"), 0);
  EXPECT_EQ(sps->Get("vcl_hrd_parameters_present_flag"), 0);
  const std::vector<std::vector<int>> lists = TracedLists(*sps);
  EXPECT_EQ(lists[1], *r.list4x4);
  EXPECT_EQ(lists[2], *r.list4x4);
  EXPECT_EQ(lists[6], *r.list8x8);
  EXPECT_TRUE(lists[0].empty() && lists[3].empty() && lists[7].empty());
  // Null is allowed here for the classes whose trace ended inside the SPS.
  if (pps) {
    EXPECT_EQ(pps->Get("entropy_coding_mode_flag"), r.cabac ? 1 : 0);
    EXPECT_EQ(pps->Get("chroma_qp_index_offset"), r.chromaQpOffset);
    EXPECT_EQ(pps->Get("second_chroma_qp_index_offset"), r.chromaQpOffset);
    EXPECT_EQ(pps->Get("transform_8x8_mode_flag"), 1);
  }

  // Where x264's sets and the built-in ones differ in a field that matters
  // for decoding (listed for the record; the pixels below are the test).
  std::string diff = Differences(*ownSps, *sps, kDecodingFieldsSps, std::size(kDecodingFieldsSps));
  if (pps) diff += Differences(*ownPps, *pps, kDecodingFieldsPps, std::size(kDecodingFieldsPps));
  const std::vector<std::vector<int>> ownLists = TracedLists(*ownSps);
  for (int l = 0; l < 8; ++l)
    if (ownLists[l] != lists[l]) diff += " scaling_list[" + std::to_string(l) + "]";
  // Every other field that differs, for the record.
  std::string other;
  // Collects differing fields as " name old->new ". The spaces around each name let the find above
  // recognise one already listed, so a second pass does not repeat it. Scaling fields are skipped
  // because the lists were compared as values.
  auto note = [&](const avcitest::TraceSection& a, const avcitest::TraceSection& b) {
    for (const auto& f : a.fields) {
      if (f.first.rfind("delta_scale", 0) == 0 || f.first.rfind("seq_scaling", 0) == 0) continue;
      if (other.find(" " + f.first + " ") != std::string::npos) continue;
      if (!b.Has(f.first) || b.Get(f.first) != a.Get(f.first))
        other += " " + f.first + " " + std::to_string(ownSps->Get(f.first, -1)) + "->" +
                 std::to_string(sps->Get(f.first, -1)) + " ";
    }
  };
  // Two passes are needed because each walks one side's fields: the first finds those the built-in
  // SPS lacks, the second those the stream's own SPS lacks.
  note(*ownSps, *sps);
  note(*sps, *ownSps);
  std::printf("[ splice   ] %s -> class %d:%s; other SPS fields:%s\n", stem.c_str(), cls,
              diff.empty() ? " no decoding field differs" : diff.c_str(), other.c_str());

  const std::vector<uint8_t> got = avcitest::ReadFileOrFail(yuv);
  const std::vector<uint8_t> want = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".yuv"));
  // Fatal, because the loop below indexes both buffers with the length of one.
  ASSERT_EQ(got.size(), want.size());
  // Starting at the size means "no difference found", so the final check both detects a mismatch
  // and names its first byte.
  size_t firstDiff = got.size();
  for (size_t k = 0; k < got.size(); ++k)
    if (got[k] != want[k]) {
      firstDiff = k;
      break;
    }
  EXPECT_EQ(firstDiff, got.size()) << stem << ": pixels differ from byte " << firstDiff;
  // Reached after failed EXPECT checks as well, but a failed ASSERT returns earlier and leaves the
  // files behind to be looked at.
  std::remove(spliced.c_str());
  std::remove(decoded.c_str());
  std::remove(yuv.c_str());
  std::remove(trace.c_str());
}

// Every stream the oracle makes: both sources of each format in
// tests/oracle/formats.txt, and the bottom-field-first stream of each
// interlaced one.
std::vector<std::string> SpliceStems() {
  std::vector<std::string> stems;
  std::ifstream f(std::string(AVCI_SOURCE_DIR) + "/tests/oracle/formats.txt");
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    char id[16] = {}, cls[8] = {}, raster[16] = {}, w[8] = {}, h[8] = {}, fps[24] = {}, scan[4] = {};
    // Each width is one less than its buffer, leaving room for the terminator. A line with fewer
    // than seven fields is skipped silently and adds no tests.
    if (std::sscanf(line.c_str(), "%15s %7s %15s %7s %7s %23s %3s", id, cls, raster, w, h, fps, scan) != 7)
      continue;
    // A line with id 3405 and scan "i" yields 3405_testsrc, 3405_noise and 3405_testsrc_bff. The
    // id must stay in front, since the test reads the class from it.
    for (const char* src : {"testsrc", "noise"}) stems.push_back(std::string(id) + "_" + src);
    if (std::string(scan) == "i") stems.push_back(std::string(id) + "_testsrc_bff");
  }
  return stems;
}

// The stem doubles as the test name, and GoogleTest accepts only letters, digits and underscores
// there and wants no duplicates, so the ids in the list have to keep to that.
INSTANTIATE_TEST_SUITE_P(Streams, BuiltInSplice, ::testing::ValuesIn(SpliceStems()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
