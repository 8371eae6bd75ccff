// Sequence and picture parameter sets, VUI and HRD parameters, scaling
// lists and the LevelScale tables.
#include "ParameterSets.h"

#include <cstring>

#include "BitstrmReader.h"
#include "CoreTables.h"

namespace {

// Limits of what the decoder accepts: the standard's ranges, and picture
// sizes whose macroblock counts stay far from 32-bit overflow (the largest
// level's frame is 139,264 macroblocks).
constexpr uint32_t kMaxWidthInMbs = 1024;
constexpr uint32_t kMaxHeightInMapUnits = 1024;
// Needed besides the two side limits, which on their own would let through 1024 x 1024 = 1,048,576
// macroblocks, and twice that when map units are pairs of rows.
constexpr uint32_t kMaxPicSizeInMbs = 139264;

// Sized for an 8x8 list so that one array serves both kinds: a 4x4 list reads just its first 16
// entries. It stands in for every list when neither parameter set sends a matrix.
const uint16_t kFlat16[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                              16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                              16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                              16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// The default list of list index i (0..5 4x4, 6..7 8x8).
const uint16_t* DefaultList(uint32_t i) {
  // Lists 0..2 are intra Y, Cb, Cr and 3..5 the inter ones, so three neighbouring indices share
  // one default table.
  if (i < 3) return kDefault4x4Intra;
  if (i < 6) return kDefault4x4Inter;
  return i == 6 ? kDefault8x8Intra : kDefault8x8Inter;
}

// Reads the scaling-list part shared by SPS and PPS: `count` present flags,
// each followed by its list when set. Lists beyond the eight kept are read
// and dropped.
void ReadScalingLists(H264CoreContext* decoder, H264_DECODER_STRUCTURE* r, uint32_t count,
                      uint32_t presentFlags[8], uint16_t lists4x4[6][16], uint16_t lists8x8[2][64],
                      uint32_t useDefault4x4[6], uint32_t useDefault8x8[2]) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t present = ReadFlag(r);
    // count can be 12 while the arrays hold 8, so the flag is stored under this guard. A list with
    // flag 0 is left untouched here; SelectScalingMatrices later picks its fall-back from the
    // stored flag.
    if (i < 8) presentFlags[i] = present;
    if (!present) continue;
    if (i < 6) {
      ReadScalingList(decoder, lists4x4[i], 16, &useDefault4x4[i], r);
    } else if (i < 8) {
      ReadScalingList(decoder, lists8x8[i - 6], 64, &useDefault8x8[i - 6], r);
    } else {
      // Lists 8 and up still have to be parsed in full, since the syntax elements after them start
      // where their last code ends.
      uint16_t drop[64];
      uint32_t dropFlag;
      ReadScalingList(decoder, drop, 64, &dropFlag, r);
    }
  }
}

}  // namespace

// Decodes one list as differences between successive weights, starting from 8. When the first
// weight comes out as 0, useDefault is set to 1 and the array is filled with 8s that mean nothing,
// so callers must test the flag before using the list. The return value is 1 in every case;
// running out of data is left to the caller's ReadPastEnd check.
int32_t ReadScalingList(H264CoreContext* decoder, uint16_t* list, int32_t size, uint32_t* useDefault,
                        H264_DECODER_STRUCTURE* r) {
  // Weights arrive in scan order and are stored by block position, the order in which the
  // LevelScale builders index them.
  const uint8_t* scan = size == 16 ? kFrameScan4x4 : kFrameScan8x8;
  int32_t lastScale = 8;
  int32_t nextScale = 8;
  *useDefault = 0;
  for (int32_t j = 0; j < size; ++j) {
    // Once nextScale is 0 no more bits are read and the last weight fills the rest. Deltas 8, 0,
    // -16 give 16, 16, then nextScale (16 + 240 + 256) % 256 = 0, so entries 2 onward are 16 too.
    // The same test keeps a useDefault of 1 from being cleared by later rounds.
    if (nextScale != 0) {
      int32_t delta = ReadSe(decoder, r);
      // delta_scale is -128..127; reduce any value mod 256 without overflow.
      int32_t d = static_cast<int32_t>(static_cast<uint32_t>(delta) & 0xFFu);
      // A first delta of -8 becomes d = 248, and (8 + 248 + 256) % 256 = 0 asks for the default
      // list.
      nextScale = (lastScale + d + 256) % 256;
      *useDefault = (j == 0 && nextScale == 0) ? 1 : 0;
    }
    // lastScale can't become 0, because a zero nextScale repeats the previous value; stored
    // weights therefore lie in 1..255.
    int32_t value = nextScale == 0 ? lastScale : nextScale;
    list[scan[j]] = static_cast<uint16_t>(value);
    lastScale = value;
  }
  return 1;
}

// Fills hrd field by field in bitstream order. A refusal leaves it partly written, which the
// callers handle by refusing the whole parameter set.
int32_t ParseHrdParameters(H264CoreContext* decoder, HRD_PARAMETERS_STRUCTURE* hrd,
                           H264_DECODER_STRUCTURE* r) {
  hrd->cpb_cnt_minus1 = ReadUe(decoder, r);
  // Has to come before the loop, which it bounds to 32 rounds and to array indices 0..31.
  if (hrd->cpb_cnt_minus1 > 31) return kH264ErrBitstream;
  hrd->bit_rate_scale = ReadBits(r, 4);
  hrd->cpb_size_scale = ReadBits(r, 4);
  for (uint32_t i = 0; i <= hrd->cpb_cnt_minus1; ++i) {
    hrd->bit_rate_value_minus1[i] = ReadUe(decoder, r);
    hrd->cpb_size_value_minus1[i] = ReadUe(decoder, r);
    hrd->cbr_flag[i] = ReadFlag(r);
  }
  hrd->initial_cpb_removal_delay_length_minus1 = ReadBits(r, 5);
  hrd->cpb_removal_delay_length_minus1 = ReadBits(r, 5);
  hrd->dpb_output_delay_length_minus1 = ReadBits(r, 5);
  hrd->time_offset_length = ReadBits(r, 5);
  return 1;
}

// Fields whose presence flag is 0 are not written, so the structure must be zeroed beforehand, as
// ParseSeqParameterSetInto does. Reading past the end isn't detected here; that caller checks it
// afterwards.
int32_t ParseVuiParameters(H264CoreContext* decoder, VUI_PARAMETERS_STRUCTURE* vui,
                           H264_DECODER_STRUCTURE* r) {
  vui->aspect_ratio_info_present_flag = ReadFlag(r);
  if (vui->aspect_ratio_info_present_flag) {
    vui->aspect_ratio_idc = ReadBits(r, 8);
    // 255 is the standard's Extended_SAR: the ratio is sent as two numbers instead of a table
    // index.
    if (vui->aspect_ratio_idc == 255) {
      vui->sar_width = ReadBits(r, 16);
      vui->sar_height = ReadBits(r, 16);
    }
  }
  vui->overscan_info_present_flag = ReadFlag(r);
  if (vui->overscan_info_present_flag) vui->overscan_appropriate_flag = ReadFlag(r);
  vui->video_signal_type_present_flag = ReadFlag(r);
  if (vui->video_signal_type_present_flag) {
    vui->video_format = ReadBits(r, 3);
    vui->video_full_range_flag = ReadFlag(r);
    vui->colour_description_present_flag = ReadFlag(r);
    if (vui->colour_description_present_flag) {
      vui->colour_primaries = ReadBits(r, 8);
      vui->transfer_characteristics = ReadBits(r, 8);
      vui->matrix_coefficients = ReadBits(r, 8);
    }
  }
  vui->chroma_loc_info_present_flag = ReadFlag(r);
  if (vui->chroma_loc_info_present_flag) {
    vui->chroma_sample_loc_type_top_field = ReadUe(decoder, r);
    vui->chroma_sample_loc_type_bottom_field = ReadUe(decoder, r);
  }
  vui->timing_info_present_flag = ReadFlag(r);
  if (vui->timing_info_present_flag) {
    // These two are full 32-bit fields and use ReadBitsLong; the ReadBits calls in this file ask
    // for at most 16 bits.
    vui->num_units_in_tick = ReadBitsLong(r, 32);
    vui->time_scale = ReadBitsLong(r, 32);
    vui->fixed_frame_rate_flag = ReadFlag(r);
  }
  vui->nal_hrd_parameters_present_flag = ReadFlag(r);
  if (vui->nal_hrd_parameters_present_flag && ParseHrdParameters(decoder, &vui->hrd, r) != 1) return kH264ErrBitstream;
  vui->vcl_hrd_parameters_present_flag = ReadFlag(r);
  if (vui->vcl_hrd_parameters_present_flag && ParseHrdParameters(decoder, &vui->hrd, r) != 1) return kH264ErrBitstream;
  // Sent once, after both HRD blocks, if at least one of them was present. Skipping or repeating
  // this bit would shift every later field.
  if (vui->nal_hrd_parameters_present_flag || vui->vcl_hrd_parameters_present_flag)
    vui->low_delay_hrd_flag = ReadFlag(r);
  vui->pic_struct_present_flag = ReadFlag(r);
  vui->bitstream_restriction_flag = ReadFlag(r);
  if (vui->bitstream_restriction_flag) {
    vui->motion_vectors_over_pic_boundaries_flag = ReadFlag(r);
    vui->max_bytes_per_pic_denom = ReadUe(decoder, r);
    vui->max_bits_per_mb_denom = ReadUe(decoder, r);
    vui->log2_max_mv_length_horizontal = ReadUe(decoder, r);
    vui->log2_max_mv_length_vertical = ReadUe(decoder, r);
    vui->max_num_reorder_frames = ReadUe(decoder, r);
    vui->max_dec_frame_buffering = ReadUe(decoder, r);
  }
  vui->valid = 1;
  return 1;
}

// Uses only max_num_ref_frames, so it must run after that field is read and checked. With the
// accepted 0..16 reference frames, DpbSize is 2..18; 4 reference frames give 6.
void DeriveDpbSize(H264CoreContext*, SEQ_PARAMETER_SET_STRUCTURE* sps, const VUI_PARAMETERS_STRUCTURE*) {
  sps->DpbReorder = 2;
  sps->DpbSize = sps->max_num_ref_frames + 2;
}

// Writes only to the two structures passed in and sets sps->valid as its last step, so after an
// error return their contents are partial and must not be used.
int32_t ParseSeqParameterSetInto(H264CoreContext* decoder, SEQ_PARAMETER_SET_STRUCTURE* sps,
                                 VUI_PARAMETERS_STRUCTURE* vui, H264_DECODER_STRUCTURE* r) {
  // Many fields are conditional in the syntax, and the code below and SelectScalingMatrices rely
  // on unsent ones being 0, for example the scaling matrix flags and the crop offsets.
  std::memset(sps, 0, sizeof(*sps));
  std::memset(vui, 0, sizeof(*vui));
  sps->profile_idc = ReadBits(r, 8);
  // The first flag is the top bit: 0x40 sets constraint_set1_flag alone. The low four bits are
  // dropped.
  uint32_t flags = ReadBits(r, 8);
  sps->constraint_set0_flag = (flags >> 7) & 1;
  sps->constraint_set1_flag = (flags >> 6) & 1;
  sps->constraint_set2_flag = (flags >> 5) & 1;
  sps->constraint_set3_flag = (flags >> 4) & 1;
  sps->level_idc = ReadBits(r, 8);
  sps->seq_parameter_set_id = ReadUe(decoder, r);
  // The state stores a single sequence parameter set, so only id 0 is taken.
  if (sps->seq_parameter_set_id != 0) return kH264ErrSeqParameterSet;

  // Profiles outside the list below don't send the chroma format; the standard then infers 4:2:0.
  // Their bit depths stay at 8 through the zeroed fields.
  sps->chroma_format_idc = 1;
  const uint32_t p = sps->profile_idc;
  if (p == 100 || p == 110 || p == 122 || p == 144 || p == 244 || p == 44 || p == 83 || p == 86 ||
      p == 118 || p == 128) {
    sps->chroma_format_idc = ReadUe(decoder, r);
    if (sps->chroma_format_idc > 3) return kH264ErrBitstream;
    if (sps->chroma_format_idc == 3) sps->separate_colour_plane_flag = ReadFlag(r);
    uint32_t bdl = ReadUe(decoder, r);
    uint32_t bdc = ReadUe(decoder, r);
    // Checked on the 32-bit values, before narrowing: 65536 would turn into 0 in a uint16_t and
    // pass.
    if (bdl > 6 || bdc > 6) return kH264ErrBitstream;
    sps->bit_depth_luma_minus8 = static_cast<uint16_t>(bdl);
    sps->bit_depth_chroma_minus8 = static_cast<uint16_t>(bdc);
    sps->qpprime_y_zero_transform_bypass_flag = ReadFlag(r);
    sps->seq_scaling_matrix_present_flag = ReadFlag(r);
    if (sps->seq_scaling_matrix_present_flag) {
      // 4:4:4 streams carry twelve lists, the others eight.
      ReadScalingLists(decoder, r, sps->chroma_format_idc != 3 ? 8 : 12, sps->seq_scaling_list_present_flag,
                       sps->ScalingList4x4, sps->ScalingList8x8, sps->UseDefaultScalingMatrix4x4Flag,
                       sps->UseDefaultScalingMatrix8x8Flag);
    }
  }
  sps->log2_max_frame_num_minus4 = ReadUe(decoder, r);
  if (sps->log2_max_frame_num_minus4 > 12) return kH264ErrBitstream;
  sps->pic_order_cnt_type = ReadUe(decoder, r);
  if (sps->pic_order_cnt_type == 0) {
    sps->log2_max_pic_order_cnt_lsb_minus4 = ReadUe(decoder, r);
    if (sps->log2_max_pic_order_cnt_lsb_minus4 > 12) return kH264ErrBitstream;
  } else if (sps->pic_order_cnt_type == 1) {
    sps->delta_pic_order_always_zero_flag = ReadFlag(r);
    sps->offset_for_non_ref_pic = ReadSe(decoder, r);
    sps->offset_for_top_to_bottom_field = ReadSe(decoder, r);
    sps->num_ref_frames_in_pic_order_cnt_cycle = ReadUe(decoder, r);
    // Bounds the loop below to offset_for_ref_frame indices 0..254.
    if (sps->num_ref_frames_in_pic_order_cnt_cycle > 255) return kH264ErrBitstream;
    for (uint32_t i = 0; i < sps->num_ref_frames_in_pic_order_cnt_cycle; ++i)
      sps->offset_for_ref_frame[i] = ReadSe(decoder, r);
  } else if (sps->pic_order_cnt_type != 2) {
    return kH264ErrPocNumber;
  }
  sps->max_num_ref_frames = ReadUe(decoder, r);
  if (sps->max_num_ref_frames > 16) return kH264ErrNumRefFrames;
  sps->gaps_in_frame_num_value_allowed_flag = ReadFlag(r);
  sps->pic_width_in_mbs_minus1 = ReadUe(decoder, r);
  sps->pic_height_in_map_units_minus1 = ReadUe(decoder, r);
  sps->frame_mbs_only_flag = ReadFlag(r);
  // Sent only when field coding is possible; otherwise it stays 0.
  if (!sps->frame_mbs_only_flag) sps->mb_adaptive_frame_field_flag = ReadFlag(r);
  sps->direct_8x8_inference_flag = ReadFlag(r);
  sps->frame_cropping_flag = ReadFlag(r);
  if (sps->frame_cropping_flag) {
    sps->frame_crop_left_offset = ReadUe(decoder, r);
    sps->frame_crop_right_offset = ReadUe(decoder, r);
    sps->frame_crop_top_offset = ReadUe(decoder, r);
    sps->frame_crop_bottom_offset = ReadUe(decoder, r);
  }
  sps->vui_parameters_present_flag = ReadFlag(r);
  if (sps->vui_parameters_present_flag && ParseVuiParameters(decoder, vui, r) != 1) return kH264ErrBitstream;
  DeriveDpbSize(decoder, sps, vui);
  // Single reads above aren't checked for overrun, so this one test must come after the last read
  // and before valid is set.
  if (ReadPastEnd(r)) return kH264ErrBitstream;

  // Picture size: refuse sizes outside what the planes and records can hold.
  const uint32_t w = sps->pic_width_in_mbs_minus1 + 1;
  // For a coded value of 0xFFFFFFFF the + 1 wraps to 0, here and in w. That is why the test below
  // looks at the minus1 values.
  const uint32_t hUnits = sps->pic_height_in_map_units_minus1 + 1;
  if (sps->pic_width_in_mbs_minus1 >= kMaxWidthInMbs ||
      sps->pic_height_in_map_units_minus1 >= kMaxHeightInMapUnits)
    return kH264ErrBitstream;
  // A map unit is one macroblock row in frame-only streams and two otherwise: 34 units give 68
  // rows when frame_mbs_only_flag is 0. With both sides limited, w * hMbs is at most 1024 * 2048
  // and can't overflow.
  const uint32_t hMbs = (2 - sps->frame_mbs_only_flag) * hUnits;
  if (w * hMbs > kMaxPicSizeInMbs) return kH264ErrBitstream;
  // The crop must leave a picture.
  const uint32_t subW = sps->chroma_format_idc == 3 || sps->chroma_format_idc == 0 ? 1 : 2;
  const uint32_t subH = sps->chroma_format_idc == 1 ? 2 : 1;
  const uint32_t cropUnitX = sps->chroma_format_idc == 0 ? 1 : subW;
  // Crop offsets count in units of the chroma grid, doubled vertically when fields are possible.
  // For 4:2:0 frame-only video of 68 rows the unit is 2 lines and the limit 16 * 68 / 2 = 544; a
  // bottom offset of 4 removes 8 lines and leaves 1080.
  const uint32_t cropUnitY = (sps->chroma_format_idc == 0 ? 1 : subH) * (2 - sps->frame_mbs_only_flag);
  // The sums are made in 64 bits, since two large 32-bit offsets could wrap to a small total and
  // pass.
  if (static_cast<uint64_t>(sps->frame_crop_left_offset) + sps->frame_crop_right_offset >= 16ull * w / cropUnitX ||
      static_cast<uint64_t>(sps->frame_crop_top_offset) + sps->frame_crop_bottom_offset >= 16ull * hMbs / cropUnitY)
    return kH264ErrBitstream;
  sps->valid = 1;
  return 1;
}

// Parses into locals and copies to the state only on success, so a refused set leaves the stored
// one and the active pointer as they were.
int32_t ParseSeqParameterSet(H264CoreContext* decoder, H264DecoderState* state, H264_DECODER_STRUCTURE* r) {
  SEQ_PARAMETER_SET_STRUCTURE sps;
  VUI_PARAMETERS_STRUCTURE vui;
  int32_t rc = ParseSeqParameterSetInto(decoder, &sps, &vui, r);
  if (rc != 1) return rc;
  state->storedSps = sps;
  state->storedVui = vui;
  // Points at the state's own copy, not the local one, which ends with this call. A later set
  // overwrites that storage in place, so its contents change for every holder of the pointer.
  state->activeSps = &state->storedSps;
  state->chroma_format_idc = sps.chroma_format_idc;
  return 1;
}

// Works like ParseSeqParameterSet: a local structure, committed to the state only after every
// check has passed.
int32_t ParsePicParameterSet(H264CoreContext* decoder, H264DecoderState* state, H264_DECODER_STRUCTURE* r) {
  PIC_PARAMETER_SET_STRUCTURE pps;
  std::memset(&pps, 0, sizeof(pps));
  pps.pic_parameter_set_id = ReadUe(decoder, r);
  if (pps.pic_parameter_set_id != 0) return kH264ErrPicParameterSet;
  pps.seq_parameter_set_id = ReadUe(decoder, r);
  if (pps.seq_parameter_set_id > 31) return kH264ErrBitstream;
  pps.entropy_coding_mode_flag = ReadFlag(r);
  pps.bottom_field_pic_order_in_frame_present_flag = ReadFlag(r);
  pps.num_slice_groups_minus1 = ReadUe(decoder, r);
  // The slice group map syntax that would follow here isn't parsed, so more than one group has to
  // be refused before reading on.
  if (pps.num_slice_groups_minus1 != 0) return kH264ErrUnsupportedSliceGroups;
  pps.slice_group_map_type = 0;
  pps.num_ref_idx_l0_default_active_minus1 = ReadUe(decoder, r);
  pps.num_ref_idx_l1_default_active_minus1 = ReadUe(decoder, r);
  if (pps.num_ref_idx_l0_default_active_minus1 >= 32 || pps.num_ref_idx_l1_default_active_minus1 >= 32)
    return kH264ErrBitstream;
  pps.weighted_pred_flag = ReadFlag(r);
  pps.weighted_bipred_idc = ReadBits(r, 2);
  pps.pic_init_qp_minus26 = ReadSe(decoder, r);
  pps.pic_init_qs_minus26 = ReadSe(decoder, r);
  pps.chroma_qp_index_offset = ReadSe(decoder, r);
  pps.deblocking_filter_control_present_flag = ReadFlag(r);
  pps.constrained_intra_pred_flag = ReadFlag(r);
  pps.redundant_pic_cnt_present_flag = ReadFlag(r);
  // The fields in this branch are an optional tail, and only the data left in the payload tells
  // whether they are there. The test must therefore run exactly here, after
  // redundant_pic_cnt_present_flag.
  if (MoreRbspData(decoder, r)) {
    pps.transform_8x8_mode_flag = ReadFlag(r);
    pps.pic_scaling_matrix_present_flag = ReadFlag(r);
    if (pps.pic_scaling_matrix_present_flag) {
      // Six 4x4 lists, plus the two 8x8 lists only when the 8x8 transform is enabled.
      ReadScalingLists(decoder, r, 6 + 2 * pps.transform_8x8_mode_flag, pps.pic_scaling_list_present_flag,
                       pps.ScalingList4x4, pps.ScalingList8x8, pps.UseDefaultScalingMatrix4x4Flag,
                       pps.UseDefaultScalingMatrix8x8Flag);
    }
    pps.second_chroma_qp_index_offset = ReadSe(decoder, r);
  } else {
    // Without the tail, Cr uses the same QP offset as Cb.
    pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
  }
  if (ReadPastEnd(r)) return kH264ErrBitstream;
  // Offsets outside the standard's ranges are refused.
  if (pps.chroma_qp_index_offset < -12 || pps.chroma_qp_index_offset > 12 ||
      pps.second_chroma_qp_index_offset < -12 || pps.second_chroma_qp_index_offset > 12 ||
      pps.pic_init_qp_minus26 < -(26 + 36) || pps.pic_init_qp_minus26 > 25)
    return kH264ErrBitstream;
  pps.valid = 1;
  state->storedPps = pps;
  state->activePps = &state->storedPps;
  return 1;
}

// Reads the two-flag form that the standard gives to IDR pictures, so it fits only their slice
// headers. It returns 1 in every case and doesn't check for overrun.
int32_t ParseDecRefPicMarking(H264CoreContext*, uint32_t, uint32_t marking[2], H264_DECODER_STRUCTURE* r) {
  marking[0] = ReadFlag(r);  // no_output_of_prior_pics_flag
  marking[1] = ReadFlag(r);  // long_term_reference_flag
  return 1;
}

// Multiplies each weight by the norm factor for QP % 6 = m, so that dequantisation needs one
// lookup. Both tables must use the same position order. The product fits 16 bits: weights are at
// most 255 and the standard's 4x4 factors at most 29, giving 7395.
void BuildLevelScale4x4(H264CoreContext*, H264DecoderState* state, const uint16_t* const lists[3]) {
  for (int k = 0; k < 3; ++k)
    for (int m = 0; m < 6; ++m)
      for (int i = 0; i < 16; ++i)
        state->LevelScale4x4[k][m][i] = static_cast<uint16_t>(kNormAdjust4x4[m][i] * lists[k][i]);
}

// k = 0 is the intra list and k = 1 the inter list. The standard's 8x8 factors reach 36, so 36 *
// 255 = 9180 still fits.
void BuildLevelScale8x8(H264CoreContext*, H264DecoderState* state, const uint16_t* const lists[2]) {
  for (int k = 0; k < 2; ++k)
    for (int m = 0; m < 6; ++m)
      for (int i = 0; i < 64; ++i)
        state->LevelScale8x8[k][m][i] = static_cast<uint16_t>(kNormAdjust8x8[m][i] * lists[k][i]);
}

// Resolves the eight lists in two stages, first as the sequence set defines them, then as the
// picture set overrides them, and builds the LevelScale tables from the result. The tables are
// computed copies, so this must run again whenever either set changes.
void SelectScalingMatrices(H264CoreContext* decoder, H264DecoderState* state,
                           const SEQ_PARAMETER_SET_STRUCTURE* sps, const PIC_PARAMETER_SET_STRUCTURE* pps) {
  // Holds pointers into sps or constant tables, not copies; they are used only during this call.
  const uint16_t* seq[8];
  for (uint32_t i = 0; i < 8; ++i) {
    if (!sps->seq_scaling_matrix_present_flag) {
      seq[i] = kFlat16;
    } else if (sps->seq_scaling_list_present_flag[i]) {
      // The flag takes priority over the array, which holds only 8s in that case.
      const uint32_t useDefault = i < 6 ? sps->UseDefaultScalingMatrix4x4Flag[i]
                                        : sps->UseDefaultScalingMatrix8x8Flag[i - 6];
      seq[i] = useDefault ? DefaultList(i) : (i < 6 ? sps->ScalingList4x4[i] : sps->ScalingList8x8[i - 6]);
    } else if (i == 0 || i == 3 || i >= 6) {
      seq[i] = DefaultList(i);  // fall-back rule A
    } else {
      // Reached for i = 1, 2, 4 and 5, so the previous entry is already filled. With list 0 sent
      // and 1 and 2 missing, all three share list 0, while list 3 starts again from its default.
      seq[i] = seq[i - 1];
    }
  }
  const uint16_t* eff[8];
  for (uint32_t i = 0; i < 8; ++i) {
    // Without a picture matrix the sequence result applies unchanged, including the flat 16s.
    if (!pps->pic_scaling_matrix_present_flag) {
      eff[i] = seq[i];
    } else if (pps->pic_scaling_list_present_flag[i]) {
      const uint32_t useDefault = i < 6 ? pps->UseDefaultScalingMatrix4x4Flag[i]
                                        : pps->UseDefaultScalingMatrix8x8Flag[i - 6];
      eff[i] = useDefault ? DefaultList(i) : (i < 6 ? pps->ScalingList4x4[i] : pps->ScalingList8x8[i - 6]);
    } else if (i == 0 || i == 3 || i >= 6) {
      // rule A (default) without a sequence matrix, rule B (sequence list) with one
      eff[i] = sps->seq_scaling_matrix_present_flag ? seq[i] : DefaultList(i);
    } else {
      // Inherits from the picture's own previous list, not from seq[i - 1], so a list sent in the
      // picture set also replaces the missing ones after it.
      eff[i] = eff[i - 1];
    }
  }
  const uint16_t* const lists4[3] = {eff[0], eff[1], eff[2]};
  BuildLevelScale4x4(decoder, state, lists4);
  // When the 8x8 transform is off, LevelScale8x8 isn't rebuilt and keeps whatever it held before.
  if (pps->transform_8x8_mode_flag) {
    const uint16_t* const lists8[2] = {eff[6], eff[7]};
    BuildLevelScale8x8(decoder, state, lists8);
  }
}
