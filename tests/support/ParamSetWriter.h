// Writes SPS, PPS and slice headers for synthetic fixtures.
#pragma once

#include <cstdint>
#include <vector>

#include "BitWriter.h"

namespace avcitest {

struct SpsSpec {
  uint32_t profile_idc = 122;
  uint32_t level_idc = 41;
  uint32_t sps_id = 0;
  uint32_t chroma_format_idc = 2;
  uint32_t bit_depth_minus8 = 2;
  bool scaling_matrix = false;
  // Lists sent (index 0..7) and their delta_scale values (empty: the flag only, list of one 0 delta = default).
  std::vector<int> lists_present;              // indices of the lists sent
  std::vector<std::vector<int>> list_deltas;   // delta_scale values per sent list
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t poc_type = 0;
  uint32_t log2_max_poc_lsb_minus4 = 0;
  uint32_t num_ref_frames_in_poc_cycle = 0;    // poc type 1
  uint32_t max_num_ref_frames = 0;
  uint32_t width_mbs = 4;
  uint32_t height_map_units = 3;
  bool frame_mbs_only = true;
  bool mbaff = false;
  uint32_t crop_bottom = 0;
  bool vui = false;
  uint32_t vui_cpb_cnt_minus1 = 0;             // with vui: one NAL HRD set
  bool vui_hrd = false;
  // A complete VUI (when vui_full; `vui` and its fixed fields are then unused).
  bool vui_full = false;
  uint32_t aspect_ratio_idc = 0;  // 0: aspect_ratio_info_present_flag 0
  uint32_t sar_width = 0, sar_height = 0;  // with aspect_ratio_idc 255
  bool overscan_info = false, overscan_appropriate = false;
  bool video_signal = false;
  uint32_t video_format = 5;
  bool video_full_range = false;
  bool colour_description = false;
  uint32_t colour_primaries = 2, transfer_characteristics = 2, matrix_coefficients = 2;
  bool timing = false;
  uint32_t num_units_in_tick = 1001, time_scale = 60000;
  bool fixed_frame_rate = false;
  bool pic_struct_present = false;
  bool bitstream_restriction = false;  // when set, the restriction fields are not written
  // Where the unit ends: 0 rbsp_trailing_bits; 1 right after
  // pic_struct_present_flag, 2 right after bitstream_restriction_flag, 3 right
  // after vcl_hrd_parameters_present_flag, each with zero bits to the byte
  // boundary and no stop bit.
  uint32_t vui_stop = 0;
  // Cropping offsets other than the bottom (frame_cropping_flag 1 when any is set).
  uint32_t crop_left = 0, crop_right = 0, crop_top = 0;
};

struct PpsSpec {
  uint32_t pps_id = 0;
  uint32_t sps_id = 0;
  bool cabac = false;
  bool bottom_field_pic_order = false;
  uint32_t num_slice_groups_minus1 = 0;
  uint32_t num_ref_idx_l0_minus1 = 0;
  int pic_init_qp_minus26 = 0;
  int chroma_qp_index_offset = 0;
  bool deblocking_control = true;
  bool constrained_intra = false;
  bool redundant_pic_cnt = false;
  bool extension = true;  // transform_8x8_mode_flag and the rest follow
  bool transform_8x8 = true;
  bool scaling_matrix = false;
  std::vector<int> lists_present;
  std::vector<std::vector<int>> list_deltas;
  int second_chroma_qp_index_offset = 0;
};

struct SliceSpec {
  uint32_t nal_ref_idc = 3;
  uint32_t nal_unit_type = 5;
  uint32_t first_mb = 0;
  uint32_t slice_type = 7;
  uint32_t pps_id = 0;
  uint32_t frame_num = 0;
  bool field_pic = false;  // written only when the SPS has frame_mbs_only 0
  uint32_t idr_pic_id = 0;
  uint32_t poc_lsb = 0;
  int slice_qp_delta = 0;
  uint32_t disable_deblocking_filter_idc = 1;
  int alpha = 0, beta = 0;
};

// The RBSP (no header byte, trailing bits included) of each structure.
std::vector<uint8_t> SpsRbsp(const SpsSpec& s);
std::vector<uint8_t> PpsRbsp(const PpsSpec& p);
// Writes the slice header fields into w (no trailing bits: slice data follows).
void WriteSliceHeader(BitWriter& w, const SliceSpec& h, const SpsSpec& s, const PpsSpec& p);

// Complete NAL units with start codes.
std::vector<uint8_t> SpsNal(const SpsSpec& s);
std::vector<uint8_t> PpsNal(const PpsSpec& p);

}  // namespace avcitest
