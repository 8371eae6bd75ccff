// Parameter sets, scaling-list fall-back, slice-header refusals and the
// entry points' result codes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/CoreTables.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "tests/support/ParamSetWriter.h"

namespace {

using avcitest::PpsSpec;
using avcitest::SliceSpec;
using avcitest::SpsSpec;

// A lane context with its frame memory and planes, released at the end.
struct Lane {
  // Value-initialised, so decoderStructure starts null. The destructor and the refusal tests rely
  // on that to tell a context that was never set up.
  H264CoreContext ctx{};
  CoreOutputFormat_t fmt{};
  std::vector<uint8_t> mbInfo;
  std::vector<int16_t> y, cb, cr;
  SliceDescriptor desc{};

  // Returns the decoder's own code, 1 for success. It may be called again on the same lane, which
  // the reinitialisation test does.
  int32_t Init(const std::vector<uint8_t>& sps) {
    // The table is zeroed on each call, also when the set is then refused. The size is constant,
    // so a repeated call refills the same storage instead of moving it.
    mbInfo.assign(H264MbInfoBytes(1024 * 68), 0);
    return H264DecodeInit(&ctx, sps.data(), static_cast<uint32_t>(sps.size()), 0,
                          reinterpret_cast<MbInfo*>(mbInfo.data()), &fmt);
  }
  // Sends one NAL unit of any type. The descriptor is filled in for parameter sets too, so callers
  // need not tell them from slices.
  int32_t Nal(const std::vector<uint8_t>& nal, int32_t index = 0) {
    // The planes are made at the first unit and never resized after that, so the pointers stored
    // in desc stay good for the life of the lane.
    if (y.empty()) {
      y.assign(1 << 16, 0);
      cb.assign(1 << 16, 0);
      cr.assign(1 << 16, 0);
      desc.planeY = y.data();
      desc.planeCb = cb.data();
      desc.planeCr = cr.data();
    }
    // Borrowed from the caller: with a temporary vector the pointer is good only until the call's
    // full expression ends, and the next call overwrites it.
    desc.nal = nal.data();
    desc.nalBytes = static_cast<uint32_t>(nal.size());
    return H264DecodeNalUnit(&ctx, nal.data(), static_cast<uint32_t>(nal.size()), index, &desc);
  }
  // Needs a successful Init first, since decoderStructure is dereferenced without a check.
  H264DecoderState& State() { return *ctx.decoderStructure->decoder_state; }
  ~Lane() {
    // A lane whose only Init was refused has nothing to release.
    if (ctx.decoderStructure) {
      // The cache pointer is read through the structure, so it has to be freed before Deinit is
      // given that structure.
      H264MemFree(&ctx, ctx.decoderStructure->mb_data_cache);
      H264DecodeDeinit(&ctx, ctx.decoderStructure);
    }
  }
};

// Builds a slice unit that ends right after its header, with no macroblock data. The header's
// layout depends on both parameter sets, so s and p must match the sets the decoder holds, or it
// would read the fields at the wrong bits.
std::vector<uint8_t> SliceNal(const SliceSpec& h, const SpsSpec& s, const PpsSpec& p) {
  avcitest::BitWriter w;
  avcitest::WriteSliceHeader(w, h, s, p);
  w.TrailingBits();
  return avcitest::MakeNal(h.nal_ref_idc, h.nal_unit_type, w.Data());
}

TEST(ParameterSets, SequenceSetAcceptanceTable) {
  struct Case {
    const char* what;
    std::function<void(SpsSpec&)> change;
    int32_t initResult;
  };
  // Each case changes the default set, and the limits are tested in pairs, the last accepted value
  // beside the first refused one. The default is 4:2:2 with frame macroblocks only, so one crop
  // unit is one row: of 48 rows, a crop of 47 leaves one and 48 leaves none.
  const Case cases[] = {
      {"AVC-Intra 100 style set", [](SpsSpec&) {}, 1},
      {"High 10 Intra 4:2:0", [](SpsSpec& s) { s.profile_idc = 110; s.chroma_format_idc = 1; }, 1},
      {"main profile: no chroma fields", [](SpsSpec& s) { s.profile_idc = 77; }, 1},
      {"sps id 1", [](SpsSpec& s) { s.sps_id = 1; }, -1},
      {"poc type 2 accepted", [](SpsSpec& s) { s.poc_type = 2; }, 1},
      {"poc type 3 refused", [](SpsSpec& s) { s.poc_type = 3; }, -1},
      {"poc type 1 with 255 offsets", [](SpsSpec& s) { s.poc_type = 1; s.num_ref_frames_in_poc_cycle = 255; }, 1},
      {"poc type 1 with 256 offsets", [](SpsSpec& s) { s.poc_type = 1; s.num_ref_frames_in_poc_cycle = 256; }, -1},
      {"16 reference frames", [](SpsSpec& s) { s.max_num_ref_frames = 16; }, 1},
      {"17 reference frames", [](SpsSpec& s) { s.max_num_ref_frames = 17; }, -1},
      {"chroma_format_idc 4", [](SpsSpec& s) { s.chroma_format_idc = 4; }, -1},
      {"bit depth 14", [](SpsSpec& s) { s.bit_depth_minus8 = 6; }, 1},
      {"bit depth 15", [](SpsSpec& s) { s.bit_depth_minus8 = 7; }, -1},
      {"log2_max_frame_num_minus4 12", [](SpsSpec& s) { s.log2_max_frame_num_minus4 = 12; }, 1},
      {"log2_max_frame_num_minus4 13", [](SpsSpec& s) { s.log2_max_frame_num_minus4 = 13; }, -1},
      {"log2_max_poc_lsb_minus4 13", [](SpsSpec& s) { s.log2_max_poc_lsb_minus4 = 13; }, -1},
      {"huge width", [](SpsSpec& s) { s.width_mbs = 1u << 20; }, -1},
      {"width times height overflows", [](SpsSpec& s) { s.width_mbs = 1000; s.height_map_units = 1000; }, -1},
      {"crop removes the picture", [](SpsSpec& s) { s.crop_bottom = 48; }, -1},
      {"crop leaves one row", [](SpsSpec& s) { s.crop_bottom = 47; }, 1},
      {"vui with 32 cpb sets", [](SpsSpec& s) { s.vui = true; s.vui_hrd = true; s.vui_cpb_cnt_minus1 = 31; }, 1},
      {"vui with 33 cpb sets", [](SpsSpec& s) { s.vui = true; s.vui_hrd = true; s.vui_cpb_cnt_minus1 = 32; }, -1},
  };
  for (const Case& c : cases) {
    SpsSpec s;
    c.change(s);
    // A new lane for each case, because a refused Init keeps an earlier structure and the null
    // check below would then fail.
    Lane lane;
    EXPECT_EQ(lane.Init(avcitest::SpsNal(s)), c.initResult) << c.what;
    if (c.initResult != 1) {
      EXPECT_EQ(lane.ctx.decoderStructure, nullptr) << c.what;
    }
  }
}

TEST(ParameterSets, TruncatedSetIsRefused) {
  std::vector<uint8_t> sps = avcitest::SpsNal(SpsSpec{});
  // Stops two bytes short of the full size: a 20-byte set is tried with 5 to 18 bytes. The last
  // byte may hold only trailing bits, so losing it alone need not lose a field.
  for (size_t keep = 5; keep + 1 < sps.size(); ++keep) {
    std::vector<uint8_t> cut(sps.begin(), sps.begin() + keep);
    Lane lane;
    EXPECT_EQ(lane.Init(cut), -1) << "kept " << keep << " of " << sps.size();
  }
}

TEST(ParameterSets, ZeroFilledSlotReadsLikeTheUnitAlone) {
  SpsSpec s;
  s.width_mbs = 120;
  s.height_map_units = 68;
  s.crop_bottom = 8;
  std::vector<uint8_t> sps = avcitest::SpsNal(s);
  // Zero bytes after the stop bit carry no syntax, so the parser must find the end of the set by
  // its content and not by the byte count.
  sps.resize(256, 0);
  Lane lane;
  ASSERT_EQ(lane.Init(sps), 1);
  EXPECT_EQ(lane.ctx.LumaWidth, 1920u);
  // 68 * 16 rows: the crop of 8 is reported separately in CropBottom and does not shorten the
  // coded height.
  EXPECT_EQ(lane.ctx.LumaHeight, 1088u);
  EXPECT_EQ(lane.ctx.ChromaWidth, 960u);
  EXPECT_EQ(lane.ctx.ChromaHeight, 1088u);
  // A tenth of the 120 * 68 = 8160 macroblocks.
  EXPECT_EQ(lane.State().MbsPerSlice, 816u);
  EXPECT_EQ(lane.State().CropBottom, 8u);
  std::vector<uint8_t> pps = avcitest::PpsNal(PpsSpec{});
  pps.resize(256, 0);
  EXPECT_EQ(lane.Nal(pps), 1);
  // The extension has no presence flag; it is there if data remain before the stop bit. Reading
  // this flag as 1 shows that the padding did not upset that test.
  EXPECT_EQ(lane.State().storedPps.transform_8x8_mode_flag, 1u);
}

TEST(ParameterSets, PictureSetAcceptanceTable) {
  struct Case {
    const char* what;
    std::function<void(PpsSpec&)> change;
    int32_t result;
  };
  // The reference index field holds the count minus 1, so 31 stands for 32 entries, the most
  // allowed. The chroma offset range is -12 to 12.
  const Case cases[] = {
      {"plain", [](PpsSpec&) {}, 1},
      {"pps id 1", [](PpsSpec& p) { p.pps_id = 1; }, -1},
      {"two slice groups", [](PpsSpec& p) { p.num_slice_groups_minus1 = 1; }, -1},
      {"31 reference indices", [](PpsSpec& p) { p.num_ref_idx_l0_minus1 = 31; }, 1},
      {"32 reference indices", [](PpsSpec& p) { p.num_ref_idx_l0_minus1 = 32; }, -1},
      {"chroma offset 13", [](PpsSpec& p) { p.chroma_qp_index_offset = 13; }, -1},
      {"no extension", [](PpsSpec& p) { p.extension = false; p.chroma_qp_index_offset = -3; }, 1},
  };
  for (const Case& c : cases) {
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::SpsNal(SpsSpec{})), 1);
    PpsSpec p;
    c.change(p);
    EXPECT_EQ(lane.Nal(avcitest::PpsNal(p)), c.result) << c.what;
    if (c.result != 1) {
      // The lane is new, so any valid set found here could only be the refused one.
      EXPECT_EQ(lane.State().storedPps.valid, 0u) << c.what << ": refused set kept";
    }
  }
  // Without the extension, 8x8 mode is off and the second offset is the first.
  Lane lane;
  ASSERT_EQ(lane.Init(avcitest::SpsNal(SpsSpec{})), 1);
  PpsSpec p;
  p.extension = false;
  // Not zero, so that a second offset left at 0 would be noticed.
  p.chroma_qp_index_offset = -3;
  ASSERT_EQ(lane.Nal(avcitest::PpsNal(p)), 1);
  EXPECT_EQ(lane.State().storedPps.transform_8x8_mode_flag, 0u);
  EXPECT_EQ(lane.State().storedPps.second_chroma_qp_index_offset, -3);
}

// LevelScale for flat lists is normAdjust * 16.
TEST(ParameterSets, ScalingListFallBack) {
  // Sequence matrix sending lists 1, 2 and 6 (as the AVC-Intra sets do):
  // Intra Y 4x4 takes Default_4x4_Intra, Cb and Cr the sent lists, Intra Y
  // 8x8 the sent list, Inter Y 8x8 Default_8x8_Inter.
  SpsSpec s;
  s.scaling_matrix = true;
  s.lists_present = {1, 2, 6};
  // Prediction starts from 8, so the lists become 8 + 4 = 12, 8 + 8 = 16 and 8 - 2 = 6, the
  // factors expected below.
  s.list_deltas = {{4}, {8}, {-2}};  // a list whose first delta makes it constant
  Lane lane;
  ASSERT_EQ(lane.Init(avcitest::SpsNal(s)), 1);
  ASSERT_EQ(lane.Nal(avcitest::PpsNal(PpsSpec{})), 1);
  SliceSpec h;
  h.first_mb = 0;
  // Both sets must be stored before this, as a slice without its PPS is refused. The result is not
  // checked because no macroblock data follows the header.
  lane.Nal(SliceNal(h, s, PpsSpec{}));  // builds the tables (slice data itself is not the point)
  const H264DecoderState& st = lane.State();
  // m is the quantiser modulo 6, which picks the normAdjust row. The first index of LevelScale4x4
  // is the component: Y, Cb, Cr.
  for (int m = 0; m < 6; ++m) {
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(st.LevelScale4x4[0][m][i], kNormAdjust4x4[m][i] * kDefault4x4Intra[i]);
      EXPECT_EQ(st.LevelScale4x4[1][m][i], kNormAdjust4x4[m][i] * 12);
      EXPECT_EQ(st.LevelScale4x4[2][m][i], kNormAdjust4x4[m][i] * 16);
    }
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(st.LevelScale8x8[0][m][i], kNormAdjust8x8[m][i] * 6);
      EXPECT_EQ(st.LevelScale8x8[1][m][i], kNormAdjust8x8[m][i] * kDefault8x8Inter[i]);
    }
  }
  // A first delta that makes nextScale 0 selects the default list.
  SpsSpec d;
  d.scaling_matrix = true;
  // The entry is a list number: this sends list 0, not an empty selection.
  d.lists_present = {0};
  d.list_deltas = {{-8}};
  Lane lane2;
  ASSERT_EQ(lane2.Init(avcitest::SpsNal(d)), 1);
  EXPECT_EQ(lane2.State().storedSps.UseDefaultScalingMatrix4x4Flag[0], 1u);
  // A later delta that makes nextScale 0 repeats the last value.
  SpsSpec r;
  r.scaling_matrix = true;
  r.lists_present = {0};
  r.list_deltas = {{2, 5, -15}};  // 10, 15, then 0: the rest stay 15
  Lane lane3;
  ASSERT_EQ(lane3.Init(avcitest::SpsNal(r)), 1);
  const uint16_t* l = lane3.State().storedSps.ScalingList4x4[0];
  // Deltas arrive in scan order but the list is stored by raster position, so the scan table leads
  // from the j-th value sent to its place.
  EXPECT_EQ(l[kFrameScan4x4[0]], 10);
  EXPECT_EQ(l[kFrameScan4x4[1]], 15);
  for (int j = 2; j < 16; ++j) EXPECT_EQ(l[kFrameScan4x4[j]], 15) << j;
}

TEST(CoreEntryPoints, ResultCodes) {
  SpsSpec s;
  PpsSpec p;
  std::vector<uint8_t> sps = avcitest::SpsNal(s), pps = avcitest::PpsNal(p);
  {
    // A bare context, since Lane always passes a macroblock table and a format.
    H264CoreContext ctx{};
    EXPECT_EQ(H264DecodeInit(&ctx, sps.data(), static_cast<uint32_t>(sps.size()), 0, nullptr, nullptr), -13);
    EXPECT_EQ(ctx.decoderStructure, nullptr);
    // The unit itself is intact; -12 comes from a context that has no decoder structure.
    EXPECT_EQ(H264DecodeNalUnit(&ctx, pps.data(), static_cast<uint32_t>(pps.size()), 0, nullptr), -12);
    EXPECT_NE(H264SetFrameBuffer(&ctx, nullptr), 1);
  }
  {
    Lane lane;
    EXPECT_EQ(lane.Init(pps), -1);  // not an SPS
    EXPECT_EQ(lane.ctx.decoderStructure, nullptr);
  }
  Lane lane;
  ASSERT_EQ(lane.Init(sps), 1);
  // Other NAL types are accepted and ignored.
  for (uint32_t type : {6u, 9u, 10u, 11u, 12u, 13u, 20u, 31u})
    EXPECT_EQ(lane.Nal(avcitest::MakeNal(0, type, {0x80})), 1) << type;
  SliceSpec h;
  // Has to come before the PPS is sent below, since the lane keeps that set from then on.
  EXPECT_EQ(lane.Nal(SliceNal(h, s, p)), -38) << "slice before any PPS";
  ASSERT_EQ(lane.Nal(pps), 1);

  struct Case {
    const char* what;
    std::function<void(SliceSpec&, SpsSpec&, PpsSpec&)> change;
    int32_t result;
  };
  // The codes fall into groups: -38 for a picture set that is not stored, -13 for a slice of a
  // kind that is not decoded, -1 for values out of range or missing bits. With a starting QP of 26
  // and 10-bit luma, a delta of 26 gives 52, above 51, and -39 gives -13, below -12.
  const Case cases[] = {
      {"pps id 1", [](SliceSpec& h, SpsSpec&, PpsSpec&) { h.pps_id = 1; }, -38},
      {"first_mb outside the picture", [](SliceSpec& h, SpsSpec&, PpsSpec&) { h.first_mb = 12; }, -1},
      {"non-IDR slice", [](SliceSpec& h, SpsSpec&, PpsSpec&) { h.nal_unit_type = 1; }, -13},
      {"P slice", [](SliceSpec& h, SpsSpec&, PpsSpec&) { h.slice_type = 5; }, -13},
      {"QP above 51", [](SliceSpec& h, SpsSpec&, PpsSpec&) { h.slice_qp_delta = 26; }, -1},
      {"QP below -QpBdOffsetY", [](SliceSpec& h, SpsSpec&, PpsSpec&) { h.slice_qp_delta = -39; }, -1},
      {"truncated header", [](SliceSpec& h, SpsSpec&, PpsSpec&) { h.slice_qp_delta = 1000000; }, -1},
  };
  // All cases share one lane, so this also shows that a refused slice leaves the stored sets
  // usable for the next.
  for (const Case& c : cases) {
    SliceSpec hh;
    SpsSpec ss = s;
    PpsSpec pp = p;
    c.change(hh, ss, pp);
    std::vector<uint8_t> nal = SliceNal(hh, ss, pp);
    // A delta of 1000000 takes a 41-bit Exp-Golomb code, long enough for the three bytes removed
    // here to reach into it.
    if (std::string(c.what) == "truncated header") nal.resize(nal.size() - 3);
    EXPECT_EQ(lane.Nal(nal), c.result) << c.what;
  }
  // An SPS that changes the geometry is refused; one that does not is taken.
  SpsSpec bigger = s;
  bigger.width_mbs = 5;
  EXPECT_EQ(lane.Nal(avcitest::SpsNal(bigger)), -1);
  SpsSpec same = s;
  // The level has no part in the picture's dimensions, so the new set replaces the stored one.
  same.level_idc = 50;
  EXPECT_EQ(lane.Nal(avcitest::SpsNal(same)), 1);
  EXPECT_EQ(lane.State().storedSps.level_idc, 50u);
}

TEST(CoreEntryPoints, UndecodableSlicesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(SliceSpec&, SpsSpec&, PpsSpec&)> change;
  };
  // The field case changes two specs because field_pic_flag is present in the header only when
  // frame_mbs_only_flag is 0.
  const Case cases[] = {
      {"CAVLC 4:2:0", [](SliceSpec&, SpsSpec& s, PpsSpec&) { s.chroma_format_idc = 1; s.profile_idc = 110; }},
      {"CABAC 4:2:2", [](SliceSpec&, SpsSpec&, PpsSpec& p) { p.cabac = true; }},
      {"4:4:4", [](SliceSpec&, SpsSpec& s, PpsSpec&) { s.chroma_format_idc = 3; s.profile_idc = 144; }},
      {"monochrome", [](SliceSpec&, SpsSpec& s, PpsSpec&) { s.chroma_format_idc = 0; }},
      {"field picture", [](SliceSpec& h, SpsSpec& s, PpsSpec&) { s.frame_mbs_only = false; h.field_pic = true; }},
      {"poc type 2", [](SliceSpec&, SpsSpec& s, PpsSpec&) { s.poc_type = 2; }},
      {"redundant pictures", [](SliceSpec&, SpsSpec&, PpsSpec& p) { p.redundant_pic_cnt = true; }},
  };
  for (const Case& c : cases) {
    SliceSpec h;
    SpsSpec s;
    PpsSpec p;
    // Changed before anything is written, so the two sets and the slice agree with each other.
    // Both sets must be accepted; the refusal is expected only at the slice.
    c.change(h, s, p);
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::SpsNal(s)), 1) << c.what;
    ASSERT_EQ(lane.Nal(avcitest::PpsNal(p)), 1) << c.what;
    EXPECT_EQ(lane.Nal(SliceNal(h, s, p)), -13) << c.what;
  }
}

TEST(CoreEntryPoints, ReinitialisationReplacesAndReleases) {
  // Repeated Init on one context, Init after a refused set, and Deinit:
  // the sanitizer tree's leak checker sees every block released.
  std::vector<uint8_t> sps = avcitest::SpsNal(SpsSpec{});
  SpsSpec bad;
  bad.poc_type = 3;
  std::vector<uint8_t> badSps = avcitest::SpsNal(bad);
  Lane lane;
  for (int i = 0; i < 20; ++i) {
    // From the second round on, the context already holds a structure, which this call has to
    // replace.
    ASSERT_EQ(lane.Init(sps), 1);
    H264_DECODER_STRUCTURE* before = lane.ctx.decoderStructure;
    EXPECT_EQ(lane.Init(badSps), -1);
    EXPECT_EQ(lane.ctx.decoderStructure, before) << "a failed Init keeps the structure";
    // Shows that the structure kept after the failed Init still takes units, not just that its
    // pointer is unchanged.
    ASSERT_EQ(lane.Nal(avcitest::PpsNal(PpsSpec{})), 1);
  }
}

}  // namespace
