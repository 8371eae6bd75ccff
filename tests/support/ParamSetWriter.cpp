/*
 * Serialises parameter sets and slice headers bit by bit from plain structs. The fields carry no
 * tags or lengths, so their order and conditions must follow the H.264 syntax: one bit too many or
 * too few shifts whatever comes after. SpsRbsp and PpsRbsp share WriteLists for scaling lists, and
 * SpsNal and PpsNal wrap their results into units. WriteSliceHeader takes the same SPS and PPS
 * specs because they decide which header fields exist and how wide they are.
 */
#include "ParamSetWriter.h"

#include <cstddef>

namespace avcitest {

namespace {
void WriteLists(BitWriter& w, uint32_t count, const std::vector<int>& present,
                const std::vector<std::vector<int>>& deltas) {
  for (uint32_t i = 0; i < count; ++i) {
    // The position k in present, not the list index i, selects the deltas: with present {6}, list
    // 6 takes deltas[0].
    std::size_t k = 0;
    while (k < present.size() && present[k] != static_cast<int>(i)) ++k;
    bool sent = k < present.size();
    w.Flag(sent);
    if (!sent) continue;
    // The conditional yields a temporary vector, whose life the const reference extends to the end
    // of this iteration.
    const std::vector<int>& d = k < deltas.size() ? deltas[k] : std::vector<int>{};
    // scaling_list(): delta_scale values until nextScale becomes 0 or the list is full.
    const int size = i < 6 ? 16 : 64;
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
      // Missing deltas count as 0 and repeat the last value: {8} gives 8 + 8 = 16 and then a flat
      // list of 16, an empty vector a flat list of 8. A first delta of -8 makes next 0, which ends
      // the list after one value and selects the default list.
      if (next != 0) {
        int delta = j < static_cast<int>(d.size()) ? d[j] : 0;
        w.Se(delta);
        next = (last + delta + 256) % 256;
      }
      last = next == 0 ? last : next;
    }
  }
}

// vui_parameters_present_flag 1 and a VUI without HRD parameters, then the
// unit's end as s.vui_stop says.
void WriteFullVui(BitWriter& w, const SpsSpec& s) {
  w.Flag(true);
  w.Flag(s.aspect_ratio_idc != 0);
  if (s.aspect_ratio_idc != 0) {
    w.U(8, s.aspect_ratio_idc);
    // Value 255 is Extended_SAR, the one case in which explicit width and height follow.
    if (s.aspect_ratio_idc == 255) {
      w.U(16, s.sar_width);
      w.U(16, s.sar_height);
    }
  }
  w.Flag(s.overscan_info);
  if (s.overscan_info) w.Flag(s.overscan_appropriate);
  w.Flag(s.video_signal);
  if (s.video_signal) {
    w.U(3, s.video_format);
    w.Flag(s.video_full_range);
    w.Flag(s.colour_description);
    if (s.colour_description) {
      w.U(8, s.colour_primaries);
      w.U(8, s.transfer_characteristics);
      w.U(8, s.matrix_coefficients);
    }
  }
  w.Flag(false);  // chroma_loc_info_present_flag
  w.Flag(s.timing);
  if (s.timing) {
    w.U(32, s.num_units_in_tick);
    w.U(32, s.time_scale);
    w.Flag(s.fixed_frame_rate);
  }
  w.Flag(false);  // nal_hrd_parameters_present_flag
  w.Flag(false);  // vcl_hrd_parameters_present_flag
  // The stops are tested in bitstream order, so 3 comes before 1 and 2. With both HRD flags 0, no
  // low_delay_hrd_flag goes between them and pic_struct_present_flag.
  if (s.vui_stop == 3) {
    w.AlignZeros();
    return;
  }
  w.Flag(s.pic_struct_present);
  if (s.vui_stop == 1) {
    w.AlignZeros();
    return;
  }
  w.Flag(s.bitstream_restriction);
  if (s.vui_stop == 2) {
    w.AlignZeros();
    return;
  }
  w.TrailingBits();
}
}  // namespace

std::vector<uint8_t> SpsRbsp(const SpsSpec& s) {
  BitWriter w;
  w.U(8, s.profile_idc);
  w.U(8, 0x10);  // constraint_set3_flag
  w.U(8, s.level_idc);
  w.Ue(s.sps_id);
  // Only these profiles carry the chroma format, bit depth and scaling fields. For another
  // profile_idc the spec's values are not written, and a decoder infers 8-bit 4:2:0.
  if (s.profile_idc == 100 || s.profile_idc == 110 || s.profile_idc == 122 || s.profile_idc == 144) {
    w.Ue(s.chroma_format_idc);
    if (s.chroma_format_idc == 3) w.Flag(false);
    w.Ue(s.bit_depth_minus8);
    w.Ue(s.bit_depth_minus8);
    w.Flag(false);
    w.Flag(s.scaling_matrix);
    if (s.scaling_matrix) WriteLists(w, s.chroma_format_idc == 3 ? 12 : 8, s.lists_present, s.list_deltas);
  }
  w.Ue(s.log2_max_frame_num_minus4);
  w.Ue(s.poc_type);
  if (s.poc_type == 0) {
    w.Ue(s.log2_max_poc_lsb_minus4);
  } else if (s.poc_type == 1) {
    w.Flag(false);
    w.Se(0);
    w.Se(0);
    w.Ue(s.num_ref_frames_in_poc_cycle);
    // The count above is written unchanged, but at most 300 offsets follow, which bounds the
    // output for huge counts.
    for (uint32_t i = 0; i < s.num_ref_frames_in_poc_cycle && i < 300; ++i) w.Se(1);
  }
  w.Ue(s.max_num_ref_frames);
  w.Flag(false);
  // Width and height must be at least 1, since 0 would wrap around in the unsigned subtraction.
  w.Ue(s.width_mbs - 1);
  w.Ue(s.height_map_units - 1);
  w.Flag(s.frame_mbs_only);
  if (!s.frame_mbs_only) w.Flag(s.mbaff);
  w.Flag(true);
  const bool cropping = s.crop_bottom || s.crop_left || s.crop_right || s.crop_top;
  w.Flag(cropping);
  if (cropping) {
    w.Ue(s.crop_left);
    w.Ue(s.crop_right);
    w.Ue(s.crop_top);
    w.Ue(s.crop_bottom);
  }
  // WriteFullVui ends the unit itself, perhaps without a stop bit, so TrailingBits must not run
  // after it.
  if (s.vui_full) {
    WriteFullVui(w, s);
    return w.Data();
  }
  w.Flag(s.vui);
  if (s.vui) {
    w.Flag(false);  // aspect ratio
    w.Flag(false);  // overscan
    w.Flag(false);  // video signal
    w.Flag(false);  // chroma loc
    w.Flag(true);   // timing
    w.U(32, 1001);
    w.U(32, 60000);
    w.Flag(true);
    w.Flag(s.vui_hrd);  // nal hrd
    if (s.vui_hrd) {
      w.Ue(s.vui_cpb_cnt_minus1);
      w.U(4, 0);
      w.U(4, 0);
      // The loop is capped at 40 entries, while vui_cpb_cnt_minus1 is sent as given.
      for (uint32_t i = 0; i <= s.vui_cpb_cnt_minus1 && i < 40; ++i) {
        w.Ue(100);
        w.Ue(100);
        w.Flag(false);
      }
      // The first three are lengths minus 1, so 23 means 24 bits; the fourth, time_offset_length,
      // is sent directly.
      w.U(5, 23);
      w.U(5, 23);
      w.U(5, 23);
      w.U(5, 24);
    }
    w.Flag(false);  // vcl hrd
    // low_delay_hrd_flag exists only when an HRD set was sent.
    if (s.vui_hrd) w.Flag(false);
    w.Flag(false);  // pic struct
    w.Flag(false);  // bitstream restriction
  }
  w.TrailingBits();
  return w.Data();
}

std::vector<uint8_t> PpsRbsp(const PpsSpec& p) {
  BitWriter w;
  w.Ue(p.pps_id);
  w.Ue(p.sps_id);
  w.Flag(p.cabac);
  w.Flag(p.bottom_field_pic_order);
  w.Ue(p.num_slice_groups_minus1);
  if (p.num_slice_groups_minus1 > 0) w.Ue(0);  // map type 0 (runs follow; a refused set stops before)
  w.Ue(p.num_ref_idx_l0_minus1);
  w.Ue(0);
  w.Flag(false);
  w.U(2, 0);
  w.Se(p.pic_init_qp_minus26);
  w.Se(0);
  w.Se(p.chroma_qp_index_offset);
  w.Flag(p.deblocking_control);
  w.Flag(p.constrained_intra);
  w.Flag(p.redundant_pic_cnt);
  // Without the extension the trailing bits follow at once, which is how a decoder recognises its
  // absence; it then infers no 8x8 transform and reuses the first chroma QP offset.
  if (p.extension) {
    w.Flag(p.transform_8x8);
    w.Flag(p.scaling_matrix);
    // Six 4x4 lists, plus two 8x8 lists if transform_8x8 is set.
    if (p.scaling_matrix) WriteLists(w, 6 + 2 * (p.transform_8x8 ? 1 : 0), p.lists_present, p.list_deltas);
    w.Se(p.second_chroma_qp_index_offset);
  }
  w.TrailingBits();
  return w.Data();
}

void WriteSliceHeader(BitWriter& w, const SliceSpec& h, const SpsSpec& s, const PpsSpec& p) {
  w.Ue(h.first_mb);
  w.Ue(h.slice_type);
  w.Ue(h.pps_id);
  // The SPS sets the width: log2_max_frame_num_minus4 of 0 gives 4 bits, so frame_num must stay
  // within 0..15.
  w.U(s.log2_max_frame_num_minus4 + 4, h.frame_num);
  if (!s.frame_mbs_only) w.Flag(h.field_pic);
  if (h.nal_unit_type == 5) w.Ue(h.idr_pic_id);
  if (s.poc_type == 0) {
    w.U(s.log2_max_poc_lsb_minus4 + 4, h.poc_lsb);
    if (p.bottom_field_pic_order && !h.field_pic) w.Se(0);
  }
  if (h.nal_ref_idc != 0) {
    w.Flag(false);
    w.Flag(false);
  }
  w.Se(h.slice_qp_delta);
  // Without deblocking_control in the PPS, the slice's filter settings are not sent at all.
  if (p.deblocking_control) {
    w.Ue(h.disable_deblocking_filter_idc);
    if (h.disable_deblocking_filter_idc != 1) {
      w.Se(h.alpha);
      w.Se(h.beta);
    }
  }
}

std::vector<uint8_t> SpsNal(const SpsSpec& s) { return MakeNal(3, 7, SpsRbsp(s)); }
std::vector<uint8_t> PpsNal(const PpsSpec& p) { return MakeNal(3, 8, PpsRbsp(p)); }

}  // namespace avcitest
