// The factory's makers of the input formatters.
#include <new>

#include "InputFormatter.h"

namespace avci {

namespace {
// T must be a concrete class with an accessible default constructor whose pointer converts
// implicitly to CDCTInputFormatter*; any other type fails to compile here.
template <class T>
CDCTInputFormatter* Make() {
  // When memory runs out the nothrow form gives null instead of throwing std::bad_alloc, so
  // callers must test the result before use. An object that is returned belongs to the caller.
  return new (std::nothrow) T;
}
}  // namespace

// All the makers share one signature without arguments, so a single function pointer type can hold
// any of them.
CDCTInputFormatter* MakeBaseInputUchar() { return Make<CBaseDCTInputFormatter_YUV_UCHAR>(); }
CDCTInputFormatter* MakeOptInputUchar() { return Make<COptDCTInputFormatter_YUV_UCHAR>(); }
CDCTInputFormatter* MakeBaseInputUshort106() { return Make<CBaseDCTInputFormatter_YUV_USHORT_10_6>(); }
CDCTInputFormatter* MakeOptInputUshort106() { return Make<COptDCTInputFormatter_YUV_USHORT_10_6>(); }
CDCTInputFormatter* MakeBaseInput214() { return Make<CBaseInputFormatterYUV_Short_2_14>(); }
CDCTInputFormatter* MakeOptInput214() { return Make<COptInputFormatter_YUV_USHORT_2_14>(); }
CDCTInputFormatter* MakeBaseInputSplit() { return Make<CBaseInputFormatterYUV_10_2_8>(); }
CDCTInputFormatter* MakeOptInputSplit() { return Make<COptInputFormatter_YUV_10Bit_2_8>(); }
CDCTInputFormatter* MakeBaseInputFloat() { return Make<CBaseDCTInputFormatter_YUV_FLOAT>(); }
CDCTInputFormatter* MakeOptInputFloat() { return Make<COptDCTInputFormatter_YUV_FLOAT>(); }
CDCTInputFormatter* MakeBaseInputV210() { return Make<CBaseInputFormatterYUV_V210>(); }
CDCTInputFormatter* MakeOptInputV210() { return Make<COptDCTInputFormatter_YUV_V210>(); }

}  // namespace avci
