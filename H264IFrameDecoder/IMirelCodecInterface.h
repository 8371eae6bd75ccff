// The decoder's face to the codec component: one abstract interface whose
// slot order the component relies on, and the factory that builds the
// implementor behind it.
//
// Slot order (the destructor is slot 0):
//   1 UnsupportedOperation1   -49
//   2 Decode
//   3 SetInputOutputTypes
//   4 GetLastErrorCode
//   5 GetErrorText
//   6 SetLinePitch            0
//   7 UnsupportedOperation7   -49
//   8 SetFieldOffset          0
//   9 UnsupportedOperation9   -49
//  10 SetNumThreads
//  11 UnsupportedOperation11  -49
//  12 GetNumThreads
//  13 UnsupportedOperation13  -49
//  14 GetVersion
//  15..17 UnsupportedOperation15..17  -49
//  18, 19 NotImplemented18, NotImplemented19   3
// The reserved slots take anything and change nothing.
#pragma once
#include <cstdint>

struct UncompInfo_t;
struct CompInfo_t;

class IMirelCodecInterface {
 public:
  virtual ~IMirelCodecInterface() = default;                                   // 0
  virtual int32_t UnsupportedOperation1(...) = 0;                               // 1
  // One coded frame in, one picture out: 0 or a negative code of the error
  // table. Refused with -2 while the module is not ready.
  virtual int32_t Decode(const uint8_t* input, uint8_t* output, uint32_t inputBytes) = 0;  // 2
  // Configures the engine for a negotiated output format and compressed
  // format. 0, 2 (out of memory), -4, -5, -7, -8, -12, -13 (id not among
  // the built-in formats).
  virtual int32_t SetInputOutputTypes(const UncompInfo_t* output, const CompInfo_t* compressed,
                                      uint32_t unused) = 0;                     // 3
  virtual int32_t GetLastErrorCode() = 0;                                       // 4
  // Copies min(length, 80) bytes of the code's text entry into buffer.
  virtual char* GetErrorText(int32_t code, char* buffer, int32_t length) = 0;   // 5
  virtual int32_t SetLinePitch(uint32_t bytesPerLine) = 0;                      // 6
  virtual int32_t UnsupportedOperation7(...) = 0;                               // 7
  virtual int32_t SetFieldOffset(uint32_t bytes) = 0;                           // 8
  virtual int32_t UnsupportedOperation9(...) = 0;                               // 9
  // Builds 1..16 lanes; refused with -2 while the module is not ready and
  // with -10 before SetInputOutputTypes succeeded.
  virtual int32_t SetNumThreads(uint32_t lanes) = 0;                            // 10
  virtual int32_t UnsupportedOperation11(...) = 0;                              // 11
  virtual uint32_t GetNumThreads() = 0;                                         // 12
  virtual int32_t UnsupportedOperation13(...) = 0;                              // 13
  // Stores the module version (1, 0); returns the major.
  virtual uint32_t GetVersion(uint32_t* major, uint32_t* minor) = 0;            // 14
  virtual int32_t UnsupportedOperation15(...) = 0;                              // 15
  virtual int32_t UnsupportedOperation16(...) = 0;                              // 16
  virtual int32_t UnsupportedOperation17(...) = 0;                              // 17
  virtual int32_t NotImplemented18(...) = 0;                                    // 18
  virtual int32_t NotImplemented19(...) = 0;                                    // 19
};

class H264IFrameDecoderEngine;

// The implementor: a thin wrapper that owns one engine and adds the
// module-wide ready flag.
class MirelH264IFrameDecoder : public IMirelCodecInterface {
 public:
  // Sets the ready flag: 0, or -2 when it is already set.
  static int32_t StaticInit();
  // Clears the ready flag.
  static void StaticReset();
  static bool IsReady();
  // A new implementor, or null (flag clear, out of memory, engine failed).
  static IMirelCodecInterface* CreateImplementor(void* hostContext);

  ~MirelH264IFrameDecoder() override;

  int32_t UnsupportedOperation1(...) override;
  int32_t Decode(const uint8_t* input, uint8_t* output, uint32_t inputBytes) override;
  int32_t SetInputOutputTypes(const UncompInfo_t* output, const CompInfo_t* compressed,
                              uint32_t unused) override;
  int32_t GetLastErrorCode() override;
  char* GetErrorText(int32_t code, char* buffer, int32_t length) override;
  int32_t SetLinePitch(uint32_t bytesPerLine) override;
  int32_t UnsupportedOperation7(...) override;
  int32_t SetFieldOffset(uint32_t bytes) override;
  int32_t UnsupportedOperation9(...) override;
  int32_t SetNumThreads(uint32_t lanes) override;
  int32_t UnsupportedOperation11(...) override;
  uint32_t GetNumThreads() override;
  int32_t UnsupportedOperation13(...) override;
  uint32_t GetVersion(uint32_t* major, uint32_t* minor) override;
  int32_t UnsupportedOperation15(...) override;
  int32_t UnsupportedOperation16(...) override;
  int32_t UnsupportedOperation17(...) override;
  int32_t NotImplemented18(...) override;
  int32_t NotImplemented19(...) override;

  // Not part of the interface: -2 while the flag is clear, else the engine's.
  int32_t SetCompressionID(uint16_t id);
  int32_t GetCompressionID();

  // The engine behind the wrapper (tests).
  H264IFrameDecoderEngine* Engine() const { return engine_; }

 private:
  MirelH264IFrameDecoder() = default;
  H264IFrameDecoderEngine* engine_ = nullptr;
};
