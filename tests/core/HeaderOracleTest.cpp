// The fields the core reads from every SPS, PPS and slice header of real
// AVC-Intra streams equal what the independent parser (ffmpeg's
// trace_headers) prints, for all twenty formats and both test sources.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "H264IFrameDecoder/H264CoreCodec/Slice.h"
#include "tests/support/StreamUtil.h"
#include "tests/support/TestPaths.h"

namespace {

using avcitest::TraceSection;

// Pairs a syntax element's name, as the trace prints it, with a getter for the decoder's copy.
// Getters return int64_t so that signed values such as QP offsets and unsigned ones can share a
// table and be compared with the trace's integers.
struct FieldMap {
  const char* name;
  std::function<int64_t(const H264DecoderState&)> ours;
};

// The table is built on the first call and then shared. Most entries read storedSps, but the VUI
// elements come from storedVui, which is compared after the same SPS NAL because VUI is coded
// inside the SPS. The name string must follow the trace's spelling even where the member differs:
// gaps_in_frame_num_allowed_flag reads gaps_in_frame_num_value_allowed_flag. A misspelt name is
// skipped silently by CompareFields and shows up only through the minimum count.
const std::vector<FieldMap>& SpsFields() {
  static const std::vector<FieldMap> m = {
      {"profile_idc", [](const H264DecoderState& s) { return s.storedSps.profile_idc; }},
      {"constraint_set0_flag", [](const H264DecoderState& s) { return s.storedSps.constraint_set0_flag; }},
      {"constraint_set1_flag", [](const H264DecoderState& s) { return s.storedSps.constraint_set1_flag; }},
      {"constraint_set2_flag", [](const H264DecoderState& s) { return s.storedSps.constraint_set2_flag; }},
      {"constraint_set3_flag", [](const H264DecoderState& s) { return s.storedSps.constraint_set3_flag; }},
      {"level_idc", [](const H264DecoderState& s) { return s.storedSps.level_idc; }},
      {"seq_parameter_set_id", [](const H264DecoderState& s) { return s.storedSps.seq_parameter_set_id; }},
      {"chroma_format_idc", [](const H264DecoderState& s) { return s.storedSps.chroma_format_idc; }},
      {"bit_depth_luma_minus8", [](const H264DecoderState& s) { return s.storedSps.bit_depth_luma_minus8; }},
      {"bit_depth_chroma_minus8", [](const H264DecoderState& s) { return s.storedSps.bit_depth_chroma_minus8; }},
      {"qpprime_y_zero_transform_bypass_flag",
       [](const H264DecoderState& s) { return s.storedSps.qpprime_y_zero_transform_bypass_flag; }},
      {"seq_scaling_matrix_present_flag",
       [](const H264DecoderState& s) { return s.storedSps.seq_scaling_matrix_present_flag; }},
      {"log2_max_frame_num_minus4", [](const H264DecoderState& s) { return s.storedSps.log2_max_frame_num_minus4; }},
      {"pic_order_cnt_type", [](const H264DecoderState& s) { return s.storedSps.pic_order_cnt_type; }},
      {"log2_max_pic_order_cnt_lsb_minus4",
       [](const H264DecoderState& s) { return s.storedSps.log2_max_pic_order_cnt_lsb_minus4; }},
      {"max_num_ref_frames", [](const H264DecoderState& s) { return s.storedSps.max_num_ref_frames; }},
      {"gaps_in_frame_num_allowed_flag",
       [](const H264DecoderState& s) { return s.storedSps.gaps_in_frame_num_value_allowed_flag; }},
      {"pic_width_in_mbs_minus1", [](const H264DecoderState& s) { return s.storedSps.pic_width_in_mbs_minus1; }},
      {"pic_height_in_map_units_minus1",
       [](const H264DecoderState& s) { return s.storedSps.pic_height_in_map_units_minus1; }},
      {"frame_mbs_only_flag", [](const H264DecoderState& s) { return s.storedSps.frame_mbs_only_flag; }},
      {"mb_adaptive_frame_field_flag",
       [](const H264DecoderState& s) { return s.storedSps.mb_adaptive_frame_field_flag; }},
      {"direct_8x8_inference_flag", [](const H264DecoderState& s) { return s.storedSps.direct_8x8_inference_flag; }},
      {"frame_cropping_flag", [](const H264DecoderState& s) { return s.storedSps.frame_cropping_flag; }},
      {"frame_crop_left_offset", [](const H264DecoderState& s) { return s.storedSps.frame_crop_left_offset; }},
      {"frame_crop_right_offset", [](const H264DecoderState& s) { return s.storedSps.frame_crop_right_offset; }},
      {"frame_crop_top_offset", [](const H264DecoderState& s) { return s.storedSps.frame_crop_top_offset; }},
      {"frame_crop_bottom_offset", [](const H264DecoderState& s) { return s.storedSps.frame_crop_bottom_offset; }},
      {"vui_parameters_present_flag",
       [](const H264DecoderState& s) { return s.storedSps.vui_parameters_present_flag; }},
      {"aspect_ratio_info_present_flag",
       [](const H264DecoderState& s) { return s.storedVui.aspect_ratio_info_present_flag; }},
      {"aspect_ratio_idc", [](const H264DecoderState& s) { return s.storedVui.aspect_ratio_idc; }},
      {"sar_width", [](const H264DecoderState& s) { return s.storedVui.sar_width; }},
      {"sar_height", [](const H264DecoderState& s) { return s.storedVui.sar_height; }},
      {"overscan_info_present_flag", [](const H264DecoderState& s) { return s.storedVui.overscan_info_present_flag; }},
      {"video_signal_type_present_flag",
       [](const H264DecoderState& s) { return s.storedVui.video_signal_type_present_flag; }},
      {"video_format", [](const H264DecoderState& s) { return s.storedVui.video_format; }},
      {"video_full_range_flag", [](const H264DecoderState& s) { return s.storedVui.video_full_range_flag; }},
      {"colour_primaries", [](const H264DecoderState& s) { return s.storedVui.colour_primaries; }},
      {"transfer_characteristics", [](const H264DecoderState& s) { return s.storedVui.transfer_characteristics; }},
      {"matrix_coefficients", [](const H264DecoderState& s) { return s.storedVui.matrix_coefficients; }},
      {"chroma_loc_info_present_flag",
       [](const H264DecoderState& s) { return s.storedVui.chroma_loc_info_present_flag; }},
      {"timing_info_present_flag", [](const H264DecoderState& s) { return s.storedVui.timing_info_present_flag; }},
      {"num_units_in_tick", [](const H264DecoderState& s) { return s.storedVui.num_units_in_tick; }},
      {"time_scale", [](const H264DecoderState& s) { return s.storedVui.time_scale; }},
      {"fixed_frame_rate_flag", [](const H264DecoderState& s) { return s.storedVui.fixed_frame_rate_flag; }},
      {"nal_hrd_parameters_present_flag",
       [](const H264DecoderState& s) { return s.storedVui.nal_hrd_parameters_present_flag; }},
      {"vcl_hrd_parameters_present_flag",
       [](const H264DecoderState& s) { return s.storedVui.vcl_hrd_parameters_present_flag; }},
      {"pic_struct_present_flag", [](const H264DecoderState& s) { return s.storedVui.pic_struct_present_flag; }},
      {"bitstream_restriction_flag", [](const H264DecoderState& s) { return s.storedVui.bitstream_restriction_flag; }},
      {"max_dec_frame_buffering", [](const H264DecoderState& s) { return s.storedVui.max_dec_frame_buffering; }},
      {"max_num_reorder_frames", [](const H264DecoderState& s) { return s.storedVui.max_num_reorder_frames; }},
  };
  return m;
}

// The PPS counterpart, reading storedPps. Its seq_parameter_set_id is the PPS's reference to an
// SPS, separate from the SPS's own id in the table above. The test requires 18 comparisons, which
// is the size of this table, so each entry must appear in each PPS trace section. An added entry
// that a stream may omit would not be noticed unless that limit were reconsidered.
const std::vector<FieldMap>& PpsFields() {
  static const std::vector<FieldMap> m = {
      {"pic_parameter_set_id", [](const H264DecoderState& s) { return s.storedPps.pic_parameter_set_id; }},
      {"seq_parameter_set_id", [](const H264DecoderState& s) { return s.storedPps.seq_parameter_set_id; }},
      {"entropy_coding_mode_flag", [](const H264DecoderState& s) { return s.storedPps.entropy_coding_mode_flag; }},
      {"bottom_field_pic_order_in_frame_present_flag",
       [](const H264DecoderState& s) { return s.storedPps.bottom_field_pic_order_in_frame_present_flag; }},
      {"num_slice_groups_minus1", [](const H264DecoderState& s) { return s.storedPps.num_slice_groups_minus1; }},
      {"num_ref_idx_l0_default_active_minus1",
       [](const H264DecoderState& s) { return s.storedPps.num_ref_idx_l0_default_active_minus1; }},
      {"num_ref_idx_l1_default_active_minus1",
       [](const H264DecoderState& s) { return s.storedPps.num_ref_idx_l1_default_active_minus1; }},
      {"weighted_pred_flag", [](const H264DecoderState& s) { return s.storedPps.weighted_pred_flag; }},
      {"weighted_bipred_idc", [](const H264DecoderState& s) { return s.storedPps.weighted_bipred_idc; }},
      {"pic_init_qp_minus26", [](const H264DecoderState& s) { return s.storedPps.pic_init_qp_minus26; }},
      {"pic_init_qs_minus26", [](const H264DecoderState& s) { return s.storedPps.pic_init_qs_minus26; }},
      {"chroma_qp_index_offset", [](const H264DecoderState& s) { return s.storedPps.chroma_qp_index_offset; }},
      {"deblocking_filter_control_present_flag",
       [](const H264DecoderState& s) { return s.storedPps.deblocking_filter_control_present_flag; }},
      {"constrained_intra_pred_flag",
       [](const H264DecoderState& s) { return s.storedPps.constrained_intra_pred_flag; }},
      {"redundant_pic_cnt_present_flag",
       [](const H264DecoderState& s) { return s.storedPps.redundant_pic_cnt_present_flag; }},
      {"transform_8x8_mode_flag", [](const H264DecoderState& s) { return s.storedPps.transform_8x8_mode_flag; }},
      {"pic_scaling_matrix_present_flag",
       [](const H264DecoderState& s) { return s.storedPps.pic_scaling_matrix_present_flag; }},
      {"second_chroma_qp_index_offset",
       [](const H264DecoderState& s) { return s.storedPps.second_chroma_qp_index_offset; }},
  };
  return m;
}

// Slice header elements, read from the slice member that DecodeSliceHeader has just filled; the
// values are valid only until the next slice. nal_ref_idc, nal_unit_type and slice_type are absent
// because the test checks them directly.
const std::vector<FieldMap>& SliceFields() {
  static const std::vector<FieldMap> m = {
      {"first_mb_in_slice", [](const H264DecoderState& s) { return s.slice.first_mb_in_slice; }},
      {"pic_parameter_set_id", [](const H264DecoderState& s) { return s.slice.pic_parameter_set_id; }},
      {"frame_num", [](const H264DecoderState& s) { return s.slice.frame_num; }},
      {"field_pic_flag", [](const H264DecoderState& s) { return s.slice.field_pic_flag; }},
      {"idr_pic_id", [](const H264DecoderState& s) { return s.slice.idr_pic_id; }},
      {"pic_order_cnt_lsb", [](const H264DecoderState& s) { return s.slice.pic_order_cnt_lsb; }},
      {"delta_pic_order_cnt_bottom", [](const H264DecoderState& s) { return s.slice.delta_pic_order_cnt_bottom; }},
      {"slice_qp_delta", [](const H264DecoderState& s) { return s.slice.slice_qp_delta; }},
      {"disable_deblocking_filter_idc",
       [](const H264DecoderState& s) { return s.slice.disable_deblocking_filter_idc; }},
      {"slice_alpha_c0_offset_div2", [](const H264DecoderState& s) { return s.slice.slice_alpha_c0_offset_div2; }},
      {"slice_beta_offset_div2", [](const H264DecoderState& s) { return s.slice.slice_beta_offset_div2; }},
  };
  return m;
}

// Compares every mapped field the trace prints; returns how many matched.
int CompareFields(const std::vector<FieldMap>& map, const TraceSection& sec, const H264DecoderState& st,
                  const std::string& where) {
  int compared = 0;
  for (const FieldMap& f : map) {
    // Many elements are coded conditionally. For example, sar_width is present only when
    // aspect_ratio_idc signals an extended ratio, so an element missing from the trace has nothing
    // to compare with. The callers set a minimum on the returned count so that these skips cannot
    // empty the check.
    if (!sec.Has(f.name)) continue;
    // A non-fatal check, so one run reports each differing field of the header. The count below
    // rises for a mismatch too: it measures coverage, while the expectation itself records the
    // failure.
    EXPECT_EQ(f.ours(st), sec.Get(f.name)) << where << ": " << f.name;
    ++compared;
  }
  return compared;
}

// Scaling-list presence flags are printed as name[i].
void CompareListFlags(const char* name, const uint32_t* ours, const TraceSection& sec, const std::string& where) {
  // Eight flags cover the six 4x4 and two 8x8 lists used when the chroma format is not 4:4:4. For
  // index 3 the name looked up is "seq_scaling_list_present_flag[3]". Flags are printed only if
  // the scaling matrix is present, so missing ones are skipped.
  for (int i = 0; i < 8; ++i) {
    std::string n = std::string(name) + "[" + std::to_string(i) + "]";
    if (sec.Has(n)) {
      EXPECT_EQ(ours[i], static_cast<uint32_t>(sec.Get(n))) << where << ": " << n;
    }
  }
}

// The parameter is the stream's file stem, from which the test derives the .264 and .trace paths.
class HeaderOracle : public ::testing::TestWithParam<std::string> {};

TEST_P(HeaderOracle, FieldsEqualTheIndependentTrace) {
  const std::string stem = GetParam();
  std::vector<uint8_t> stream = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".264"));
  ASSERT_FALSE(stream.empty());
  std::vector<TraceSection> trace = avcitest::ReadTrace(avcitest::StreamPath(stem, ".trace"));
  ASSERT_FALSE(trace.empty()) << "no trace for " << stem;
  std::vector<avcitest::NalRef> nals = avcitest::SplitNals(stream);

  // Zero initialisation leaves decoderStructure null, which the SPS branch uses to tell the first
  // SPS from later ones.
  H264CoreContext ctx{};
  // Left at zero, with no output layout requested, since this test parses headers and decodes no
  // macroblocks. It is declared beside the context so that the address given to H264DecodeInit
  // stays valid for the whole test.
  CoreOutputFormat_t fmt{};
  size_t next = 0;
  // Pairs NAL units with trace sections by moving forward only. It passes over sections with other
  // titles, returns the first match and steps past it, so the next search cannot find it again.
  // This needs stream and trace to be in the same order. If a section is missing, the search runs
  // to the end and returns null, and the fatal check in the caller stops the test. A returned
  // pointer stays valid because trace is not modified.
  auto nextSection = [&](const std::string& title) -> const TraceSection* {
    while (next < trace.size() && trace[next].title != title) ++next;
    return next < trace.size() ? &trace[next++] : nullptr;
  };
  // Counted so that a stream in which no headers were recognised cannot pass.
  int spsSeen = 0, ppsSeen = 0, slicesSeen = 0;
  for (const avcitest::NalRef& nal : nals) {
    // Identifies the NAL by its byte offset in the stream, which is easier to find in a hex dump
    // than a running number.
    std::string where = stem + " NAL " + std::to_string(nal.data - stream.data());
    if (nal.type == 7) {
      const TraceSection* sec = nextSection("Sequence Parameter Set");
      ASSERT_NE(sec, nullptr) << where;
      // H264DecodeInit creates the decoder from the first SPS; a repeated SPS goes through
      // H264DecodeNalUnit into the existing decoder. No macroblock info buffer is supplied, which
      // is enough for header parsing.
      int32_t rc = ctx.decoderStructure ? H264DecodeNalUnit(&ctx, nal.data, nal.size, 0, nullptr)
                                        : H264DecodeInit(&ctx, nal.data, nal.size, 0, nullptr, &fmt);
      ASSERT_EQ(rc, 1) << where;
      // Taken after the call above, because before the first SPS there is no structure to follow.
      const H264DecoderState& st = *ctx.decoderStructure->decoder_state;
      // The table has 28 elements outside the VUI, so reaching 30 also requires at least two VUI
      // elements to have been compared. It is below the table size because several elements depend
      // on flags.
      EXPECT_GE(CompareFields(SpsFields(), *sec, st, where), 30) << where;
      // The list flags form an array in the SPS and an indexed name in the trace, which the field
      // table cannot express.
      CompareListFlags("seq_scaling_list_present_flag", st.storedSps.seq_scaling_list_present_flag, *sec, where);
      ++spsSeen;
    } else if (nal.type == 8) {
      const TraceSection* sec = nextSection("Picture Parameter Set");
      ASSERT_NE(sec, nullptr) << where;
      // Fatal on failure, since the stored PPS would otherwise be compared with stale values and
      // later slices would be parsed with the wrong settings.
      ASSERT_EQ(H264DecodeNalUnit(&ctx, nal.data, nal.size, 0, nullptr), 1) << where;
      // Full coverage of the PPS table. It includes transform_8x8_mode_flag and the elements after
      // it, which the standard makes optional at the end of a PPS, so a PPS without that tail
      // would fail here.
      EXPECT_GE(CompareFields(PpsFields(), *sec, *ctx.decoderStructure->decoder_state, where), 18) << where;
      ++ppsSeen;
    } else if (nal.type == 5) {
      const TraceSection* sec = nextSection("Slice Header");
      ASSERT_NE(sec, nullptr) << where;
      // A slice before the first SPS has no decoder to parse it, so stop here rather than follow a
      // null pointer.
      ASSERT_NE(ctx.decoderStructure, nullptr);
      H264_DECODER_STRUCTURE* s = ctx.decoderStructure;
      H264DecoderState* st = s->decoder_state;
      // The slice is taken through the parsing steps by hand instead of H264DecodeNalUnit, so it
      // stops after the header and needs no planes or macroblock storage. The order matters: first
      // the emulation prevention bytes are removed (00 00 03 becomes 00 00), then the bit reader
      // is set on the converted bytes, then the NAL header is read, and then the slice header.
      // Reading the raw NAL would shift the fields after an inserted byte.
      ASSERT_EQ(convertEBSPtoRBSP(&ctx, nal.data, nal.size, s), 1);
      InitBitReader(&ctx, s, s->nalu_packet_data, s->nalu_length);
      uint32_t ref = 0, type = 0;
      // Moves the reader past the NAL header to the first slice element. The two values are also
      // inputs to DecodeSliceHeader: the type tells it whether idr_pic_id is coded.
      ReadNalHeader(s, &ref, &type);
      EXPECT_EQ(static_cast<int64_t>(ref), sec->Get("nal_ref_idc"));
      EXPECT_EQ(static_cast<int64_t>(type), sec->Get("nal_unit_type"));
      ASSERT_EQ(DecodeSliceHeader(&ctx, type, ref, st, s), 1) << where;
      EXPECT_EQ(sec->Get("slice_type") % 5, 2) << where;
      // Seven of the table's eleven elements must be present. The rest leave room for conditional
      // ones: field_pic_flag is not coded when frame_mbs_only_flag is 1, and the deblocking
      // offsets are missing when the filter is disabled.
      EXPECT_GE(CompareFields(SliceFields(), *sec, *st, where), 7) << where;
      ++slicesSeen;
    }
  }
  EXPECT_GE(spsSeen, 1);
  EXPECT_GE(ppsSeen, 1);
  // A minimum of ten slices also catches a stream or NAL split that ends early.
  EXPECT_GE(slicesSeen, 10);
  // The decoder exists only if an SPS was seen. As its cache pointer sits inside the structure, it
  // is freed before the structure is torn down.
  if (ctx.decoderStructure) {
    H264MemFree(&ctx, ctx.decoderStructure->mb_data_cache);
    H264DecodeDeinit(&ctx, ctx.decoderStructure);
  }
}

}  // namespace

std::vector<std::string> AllStreams() {
  std::vector<std::string> v;
  for (int id = 3400; id <= 3419; ++id) {
    for (const char* src : {"testsrc", "noise"}) {
      v.push_back(std::to_string(id) + "_" + src);
      // These four ids have a second recording with the suffix _bff, for example 3405_noise and
      // 3405_noise_bff. An id added here needs that extra file for both sources.
      bool interlaced = id == 3405 || id == 3406 || id == 3415 || id == 3416;
      if (interlaced) v.push_back(std::to_string(id) + "_" + src + "_bff");
    }
  }
  return v;
}

// The stem doubles as the test name, which lets a single stream be picked with a filter.
// GoogleTest requires such names to be unique and made of letters, digits and underscores, so new
// stems must keep to that.
INSTANTIATE_TEST_SUITE_P(AllFormats, HeaderOracle, ::testing::ValuesIn(AllStreams()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
