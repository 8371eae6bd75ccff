// The decoder engine: one coded AVC-Intra frame in, one picture out.
//
// Road of a frame (Decode):
//   scan the NAL units (two SEI units, then the IDR slices; parameter sets
//   and other units are skipped; with several lanes the start codes are
//   found in one chunk of the input per lane on the pool) -> core stage (one job per collected unit,
//   slices in parallel, each bounded by where the next slice starts)
//   -> resampling stage (AVC-Intra 50 to the raster width, bands of 16 rows)
//   -> band placement -> formatting stage (bands of output lines).
// Stages run one after another on the worker pool; the calling thread is
// the last lane (n lanes: n - 1 workers; one lane runs every job on the
// calling thread), and each lane takes its next job itself. The
// core stage queues the two SEI jobs first, then the slices largest first.
// The two band
// stages run one job per lane, each over a run of consecutive bands (with
// two fields of bands, the same rows of both); a job that finishes its run
// takes bands of the runs still behind. Every band is still one call with
// its own record and result, and the results are read in band order.
// The band records of both stages are filled and placed before the core
// stage: with a lane for every slice, lanes whose slices end first take the
// bands whose rows are ready (EarlyBands.h), and the stages do the rest.
//
// Life: constructed -> configured (SetInputOutputTypes) -> lanes built
// (SetNumThreads) -> frames. Every configuration removes the lanes; without
// a successful configuration SetNumThreads and Decode refuse with -10.
// Every buffer is sized at configuration and lane build; a frame of the
// format's size allocates nothing. The lanes share one buffer for the
// units' RBSP (each unit has its own room in it).
#pragma once
#include <cstddef>
#include <cstdint>

#include "H264IFrameDecoder/H264CoreCodec/CoreOutputFormat.h"
#include "EarlyBands.h"
#include "EngineJobData.h"
#include "EngineRecords.h"
#include "H264IFrameDecoder/H264CoreCodec/ResultCodes.h"
#include "SliceDescriptor.h"
#include "StartCodeScan.h"

struct UncompInfo_t;
struct CompInfo_t;
class JobParam;
class JobListMgr;
class ThreadForeman;
class H264CoreDecoder;
class H264Resampler;
class H264OutputFormatter;

class H264IFrameDecoderEngine {
 public:
  static constexpr int32_t kMaxUnits = 12;  // SEI units and slices collected per frame
  static constexpr int32_t kMaxLanes = 16;

  explicit H264IFrameDecoderEngine(void* hostContext);
  ~H264IFrameDecoderEngine();
  H264IFrameDecoderEngine(const H264IFrameDecoderEngine&) = delete;
  H264IFrameDecoderEngine& operator=(const H264IFrameDecoderEngine&) = delete;

  // --- configuration -------------------------------------------------------
  // 0; -5 null record; -13 id not among the built-in formats; -4 resolution
  // or a coded geometry the format's parameter sets do not describe; -7
  // component type; -8 chroma subsampling; 2 or -12 out of memory.
  int32_t SetInputOutputTypes(const UncompInfo_t* output, const CompInfo_t* compressed);
  int32_t RebuildJobData();
  int32_t RebuildJobParams();
  int32_t SetCompressionID(uint16_t id) { compressionId = id; return 0; }
  uint16_t GetCompressionID() const { return compressionId; }

  // --- lanes ---------------------------------------------------------------
  // Builds count lanes (1..16) on count - 1 workers and the calling thread
  // (the last lane). -10 unconfigured; -50
  // below 1, -1 above 16 (both before anything is built); -12, -6, a core
  // code or a pool code otherwise. On any failure no lane remains.
  int32_t SetNumThreads(uint32_t count);
  void GetNumThreads(uint32_t* count) const;
  // 0; -4 for a pitch shorter than an output line; or the first lane's
  // refusal. On any refusal every lane keeps the old pitch.
  int32_t SetLinePitch(uint32_t bytes);
  // Bytes between the end of the first field block and the start of the
  // second in separate-field output. 0, or the first lane's refusal of the
  // new offset (every lane keeps the old one).
  int32_t SetFieldOffset(uint32_t bytes);

  // --- frames --------------------------------------------------------------
  int32_t Decode(const uint8_t* input, uint8_t* output, uint32_t inputBytes);
  int32_t AssignFormatterBands420(const int16_t* Y, const int16_t* Cb, const int16_t* Cr,
                                  uint8_t* top, uint8_t* bottom);
  int32_t AssignFormatterBands422(const int16_t* Y, const int16_t* Cb, const int16_t* Cr,
                                  uint8_t* top, uint8_t* bottom);
  // The scan of Decode: fills the slice descriptors from the input. 0, -1
  // (no start code, no slice, a slice beyond the twelfth unit, first_mb_in_slice
  // not starting at 0, not increasing or outside the picture) or -48 (the units'
  // order). Sets unitCount.
  int32_t ScanNalUnits(const uint8_t* input, uint32_t inputBytes);

  // --- errors --------------------------------------------------------------
  int32_t GetLastErrorCode() const { return lastError; }
  // Copies min(length, 80) bytes of the code's table entry (an empty text
  // for a code outside 0..-55).
  char* GetErrorText(int32_t code, char* buffer, int32_t length) const;

  // --- steps offered for callers of the library ------------------------------
  // Each is one step of the operations above, which use them; callers that
  // drive the engine step by step may call them on their own. Codes are
  // returned, not stored in the last error (SetLastErrorCode stores one).
  void SetLastErrorCode(int32_t code) { lastError = code; }
  // One unit's extent: descriptor->nal must point at a start code inside
  // input; sets descriptor->nalBytes (to the next start code or the end) and
  // *header (the byte after the start code). 0, -1 no start code there, -5 a
  // null argument.
  int32_t MeasureNalUnit(const uint8_t* input, SliceDescriptor* descriptor, uint32_t inputBytes,
                         uint8_t* header) const;
  // The frame memory handed to the first count lanes' cores (at most the
  // lanes built): 0, -10 for a core without a decoder, or the core's code.
  int32_t SetFrameBuffers(int32_t count);
  // The built-in parameter sets of the format fed to the first count lanes'
  // cores: 0 or the first core's refusal.
  int32_t PrimeLanes(int32_t count);
  // The resample band records for the planes Y, Cb, Cr (coded width).
  void FillResampleJobData(int16_t* Y, int16_t* Cb, int16_t* Cr);
  // Output placement, band assignment and the formatting stage for the
  // planes (raster width; given the stretched planes, fused bands stretch
  // their rows from the decoded planes): 0, -3 no placement for the
  // resolution and field order, -6 a null plane, or a band's code.
  int32_t FormatOutput(const int16_t* Y, const int16_t* Cb, const int16_t* Cr, uint8_t* output);
  // Its two halves: the placement and band assignment (0, -3, -6), and the
  // formatting stage over the bands assigned.
  int32_t PlaceFormatBands(const int16_t* Y, const int16_t* Cb, const int16_t* Cr, uint8_t* output);
  int32_t RunFormatStage();
  // Configuration steps, on the formats of the last SetInputOutputTypes:
  // the output's line bytes and the formatter description (0, -4, -7); the
  // 4:2:0 field count and which fields are formatted; the band tables (0,
  // -12); the job records with their owners and the resample list (0,
  // -12; the lanes, which refer to the old records, are removed); the
  // owners alone (0, -6 when the records do not exist).
  int32_t ComputeOutputLayout();
  void ComputeFieldsPerFrame();
  void ComputeFieldFlags();
  int32_t BuildBandTables();
  int32_t RebuildJobs();
  int32_t AssignJobOwners();
  // Lane steps, on the lanes built: the first count lanes' handlers and the
  // band runs registered with the stage lists (0, -12); the handlers'
  // parameter blocks (0, -6).
  int32_t RegisterJobs(int32_t count);
  // Stretched pictures are stretched and formatted band by band in one
  // stage (fused, the default), or stretched whole into the stretched
  // planes by a stage of their own before the formatting stage (staged).
  // Takes effect on the lanes built (0) or at the next SetNumThreads; the
  // lanes' registration result otherwise.
  int32_t SetFusedStretch(bool fused);
  bool FusedStretch() const { return fusedBands; }
  int32_t SetResamplerParams();
  int32_t SetFormatterParams();
  // Removal: the lanes; the job records; the job parameters; all three and
  // the resample list (what a new configuration removes first). Freeing
  // records or parameters removes the lanes and leaves the engine
  // unconfigured. The job lists and the foreman: created (0, -12 when one
  // cannot be) and deleted with the lanes and the workers' threads; without
  // them SetNumThreads refuses with -10.
  void DeleteLanes();
  void FreeJobData();
  void FreeJobParams();
  void FreeAll();
  int32_t CreateJobManagers();
  void DeleteJobManagers();

  // --- inspection (tests) --------------------------------------------------
  bool IsConfigured() const { return configured != 0; }
  int32_t Status() const { return status; }
  int32_t UnitCount() const { return unitCount; }
  const SliceDescriptor* Descriptor(int32_t i) const { return sliceDescriptors[i]; }
  int32_t LanesBuilt() const { return lanesBuilt; }
  H264CoreDecoder* CoreDecoder(int32_t lane) const { return coreDecoders ? coreDecoders[lane] : nullptr; }
  H264OutputFormatter* OutputFormatter(int32_t lane) const {
    return outputFormatters ? outputFormatters[lane] : nullptr;
  }
  H264Resampler* Resampler(int32_t lane) const { return resamplers ? resamplers[lane] : nullptr; }
  const FormatJobData* FormatJob(int32_t band) const { return formatJobData ? formatJobData[band] : nullptr; }
  const ResampleJobData* ResampleJob(int32_t band) const {
    return resampleJobData ? resampleJobData[band] : nullptr;
  }
  const JobListMgr* CoreJobList() const { return coreJobList; }
  const JobListMgr* FormatJobList() const { return formatJobList; }
  const JobListMgr* ResampleJobList() const { return resampleJobList; }
  // The decoded planes (coded width, lumaRows rounded up to 16) and, when
  // resampling, the stretched ones (raster width; written only when staged,
  // and the decoded planes then hold requantised samples).
  const int16_t* PlaneY() const { return planeY; }
  const int16_t* PlaneCb() const { return planeCb; }
  const int16_t* PlaneCr() const { return planeCr; }
  const int16_t* ResampleTarget() const { return resampleTarget; }
  bool Resampling() const { return noResample == 0; }
  // Bands the last frame's lanes stretched and formatted during its core
  // stage.
  int32_t EarlyResampledBands() const { return earlyBands.EarlyResampled(); }
  int32_t EarlyFormattedBands() const { return earlyBands.EarlyFormatted(); }
  uint32_t Width() const { return width; }
  uint32_t Height() const { return height; }
  uint32_t LineBytes() const { return lineBytes; }
  uint32_t LumaRows() const { return lumaRows; }
  int32_t FormatBands() const { return formatBands; }
  int32_t ResampleBands() const { return resampleBands; }
  int32_t FieldsPerFrame() const { return fieldsPerFrame; }
  uint32_t LineStep() const { return lineStep; }
  int32_t ClassIndex() const { return classIndex; }
  const FormatterInfo_t& Info() const { return formatterInfo; }
  const ResamplerConfig& ResamplerSetup() const { return resamplerConfig; }

 private:
  using BandAssigner = int32_t (H264IFrameDecoderEngine::*)(const int16_t*, const int16_t*,
                                                            const int16_t*, uint8_t*, uint8_t*);
  // An aligned block: the allocation and its start on a 64-byte line (a
  // plane's macroblock rows then cross no more cache lines than they must).
  struct Block {
    void* raw = nullptr;
    void* start = nullptr;
  };
  static bool Allocate(Block& block, size_t bytes);
  static void Free(Block& block);

  // Steps of SetInputOutputTypes.
  int32_t AdoptFormats(const UncompInfo_t& output, const CompInfo_t& compressed);
  int32_t ChooseStretch();
  int32_t ChooseChromaRoad();
  void DescribeFormatterOutput();
  void ComputePlaneGeometry();
  void DescribeResampler();
  void CountFormatBands();
  int32_t AllocatePictureMemory();
  // Steps of SetNumThreads.
  int32_t BuildLanes(int32_t n);
  int32_t CopyBandPlacements();
  int32_t WarmUnitBuffers();
  int32_t PrimeLane(H264CoreDecoder* core);
  // One lane: primed and, with a unit, that unit decoded.
  int32_t SetUpLane(H264CoreDecoder* core, const uint8_t* unit, uint32_t unitBytes);
  // Primes the first count lanes' cores and, with a unit, has each decode it
  // (sizing its unit buffer): each lane on its own worker when the pool has
  // them, so that a core's blocks are allocated and first written by the
  // thread that runs the lane and lie apart from every other lane's, else
  // here. 0 or the first lane's code, in lane order.
  int32_t SetUpLanes(int32_t count, const uint8_t* unit, uint32_t unitBytes);
  class LaneSetUpJob;
  int32_t RunCoreStage();
  int32_t RunResampleStage();
  // The fused bands' windows and twins (none unless fusedBands), and the
  // lanes' window lines; false when the lines cannot be obtained.
  bool ArrangeFusedBands(int32_t lanes);
  int32_t Fail(int32_t code) { lastError = code; return code; }
  // Hands every lane's formatter the description next and keeps it; on a
  // refusal every lane goes back to the old one and the refusal is returned.
  int32_t UpdateFormatters(const FormatterInfo_t& next);
  // Splits the band records (fields blocks of bands) into one run per lane,
  // marks each run's first record and collects its job parameter; returns
  // the run count.
  template <class Record>
  static uint32_t BuildRuns(BandQueue<Record>& queue, Record** records, JobParam** params,
                            int32_t bands, int32_t fields, int32_t lanes, JobParam** heads);
  // Runs a band stage and reads the bands' results in band order.
  template <class Record>
  int32_t RunBandStage(JobListMgr* list, BandQueue<Record>& queue, Record* const* records,
                       int32_t bands);

  BandAssigner bandAssigner = nullptr;
  int32_t status = 0;
  H264CoreDecoder** coreDecoders = nullptr;
  JobParam* coreJobParams[kMaxUnits] = {};
  JobListMgr* coreJobList = nullptr;
  H264OutputFormatter** outputFormatters = nullptr;
  H264Resampler** resamplers = nullptr;
  JobParam** formatJobParams = nullptr;
  JobParam** resampleJobParams = nullptr;
  // The band stages' runs: one job per lane, each starting at its run's
  // first band record.
  BandQueue<FormatJobData> formatQueue;
  BandQueue<ResampleJobData> resampleQueue;
  JobParam* formatRunHeads[BandQueue<FormatJobData>::kMaxRuns] = {};
  JobParam* resampleRunHeads[BandQueue<ResampleJobData>::kMaxRuns] = {};
  JobListMgr* formatJobList = nullptr;
  JobListMgr* resampleJobList = nullptr;
  ThreadForeman* foreman = nullptr;
  // With more than one lane, the scan's start codes are found in chunks on
  // the pool.
  StartCodeStage startCodeStage;
  SliceDescriptor* sliceDescriptors[kMaxUnits] = {};
  FormatJobData** formatJobData = nullptr;
  ResampleJobData** resampleJobData = nullptr;
  int32_t classIndex = -1;
  int32_t fieldsPerFrame = 1;
  UncompInfo_t* uncompInfo = nullptr;
  CoreOutputFormat_t coreOutput = {};  // what every lane's core knows of the output
  CompInfo_t* compInfo = nullptr;
  FormatterInfo_t formatterInfo;
  OutputPlacement* placement = nullptr;
  uint16_t compressionId = 0;
  ResamplerConfig resamplerConfig;
  FormatterJobParams formatterJobParams = {};
  ResamplerJobParams resamplerJobParams = {};
  uint32_t lineBytes = 0;
  uint32_t fieldOffset = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t lumaChromaRatio = 0;
  Block resampleBlock;
  int16_t* resampleTarget = nullptr;
  Block planeBlocks[3];
  int16_t* planeY = nullptr;
  int16_t* planeCb = nullptr;
  int16_t* planeCr = nullptr;
  int32_t lastError = 0;
  uint32_t noResample = 1;
  int32_t lanesBuilt = 0;
  int32_t lanesRequested = 1;
  uint32_t scanPosition = 0;
  // Every stage runs with the calling thread as its last lane, and each lane
  // takes its next job itself.
  uint32_t executeMode = 3;
  uint32_t lumaRows = 0;
  uint32_t chromaRows = 0;
  uint32_t chromaShift = 0;
  int32_t lumaSamples = 0;
  int32_t chromaSamples = 0;
  int32_t targetLumaSamples = 0;
  int32_t targetChromaSamples = 0;
  int32_t resampleBands = 0;
  int32_t resampleRemainder = 0;
  int32_t formatRemainder = 0;
  int32_t formatBands = 0;
  uint8_t formatFirstField = 0;
  uint8_t formatSecondField = 0;
  uint32_t lineStep = 1;
  uint32_t* lumaBandOffset = nullptr;
  uint32_t* chromaBandOffset = nullptr;
  uint32_t* outputBandOffset = nullptr;
  uint32_t rowsPerBand = 16;
  Block frameBlock;
  uint8_t* frameMemory = nullptr;
  // The units' RBSP rooms (SliceDescriptor::rbsp): one buffer per engine,
  // kUnitGap bytes between units (their four zero bytes, and no cache line
  // shared by two lanes' rooms).
  static constexpr uint32_t kUnitGap = 64;
  Block unitBlock;
  uint8_t* unitRoom = nullptr;
  uint32_t unitRoomBytes = 0;
  int32_t frameMemoryBytes = 0;
  int32_t targetSamples = 0;

  // Beyond the record of the configuration:
  uint8_t configured = 0;      // SetInputOutputTypes succeeded
  uint32_t naturalLineBytes = 0;  // bytes of one output line of the configuration
  int32_t resampleBandsBuilt = 0;  // resample records and parameters that exist
  int32_t formatBandsBuilt = 0;    // format records and parameters that exist
  uint32_t sliceUnits = 0;     // picture size in first_mb_in_slice units
  uint32_t unitRowWidth = 0;     // first_mb_in_slice units in a row of them
  uint32_t bandsPerUnitRow = 1;  // 16-row bands in such a row (2 for macroblock pairs)
  // The slices of the last scan: their units [first, end).
  uint32_t sliceFirstUnit[kMaxUnits] = {};
  uint32_t sliceEndUnit[kMaxUnits] = {};
  int32_t sliceCount = 0;
  EarlyBands earlyBands;
  int32_t unitCount = 0;       // descriptors filled by the last scan
  bool fuseStretch = true;     // SetFusedStretch
  bool fusedBands = false;     // the lanes' registration fuses the stretching and formatting stages
};
