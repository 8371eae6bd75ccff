// The whole plug-in road through dlopen: exports, registration, the
// component, the compressed-format list, negotiation, frames, release and
// unload; and every format's frame through the road against the engine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/FormatTables.h"
#include "plugin/Guids.h"
#include "host/HostDecoder.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"
#include "tests/support/StreamUtil.h"
#include "tests/support/TestPaths.h"

using namespace avcihost;

namespace {

const char* kModule = AVCI_MODULE_PATH;

// The bytes of the first access unit with a slice.
std::vector<uint8_t> FirstFrame(const std::vector<uint8_t>& stream) {
  // The slice test below lets units holding only parameter sets or other non-slice NALs pass by.
  const auto nals = avcitest::SplitNals(stream);
  const auto units = avcitest::SplitAccessUnits(nals);
  for (const auto& au : units) {
    bool slice = false;
    // Types 1 and 5 are the non-IDR and IDR coded slices, and one of either is enough to choose
    // the unit.
    for (const auto& n : au.nals) slice |= n.type == 1 || n.type == 5;
    if (!slice) continue;
    // The copy runs from the first NAL's data to the end of the last one, so whatever lies between
    // the NALs in the stream comes along unchanged.
    const uint8_t* begin = au.nals.front().data;
    const uint8_t* end = au.nals.back().data + au.nals.back().size;
    return std::vector<uint8_t>(begin, end);
  }
  // A stream without a slice gives an empty vector, which the callers assert against before
  // decoding.
  return {};
}

// Loads the module into loader: its exports, or null after a failure.
const ModuleExports* LoadModule(ModuleLoader& loader) {
  // ASSERT macros need a void function, so the failure is recorded with ADD_FAILURE and null
  // returned for the test to assert on. The pointer refers to the loader's exports, so the loader
  // has to outlive it.
  std::string error;
  if (loader.Load(kModule, &error)) return &loader.Exports();
  ADD_FAILURE() << error;
  return nullptr;
}

// The module loaded, and a stand-in host; the host's live objects counted
// before either.
struct LoadedModule {
  // Members initialise in declaration order, which this struct depends on: the count is taken
  // before the host exists, and the loader is ready before LoadModule uses it. The host is a raw
  // pointer, so each test releases it itself before comparing the live count.
  int64_t hostObjects = LiveHostObjects();
  ModuleLoader loader;
  const ModuleExports* exports = LoadModule(loader);
  HostUnknown* host = new HostUnknown();
};

}  // namespace

TEST(PluginModule, ExportsExactlyTheSixEntryPoints) {
  const std::string command = std::string("nm -D --defined-only ") + kModule;
  // popen gives a stream even when the shell cannot find nm; the set of names then stays empty and
  // the comparison fails instead of passing unnoticed.
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof(line), p)) {
    char addr[64], kind[8], name[400];
    // The scan widths are one less than each buffer, leaving room for the terminating zero. The
    // letters take code, data and weak symbols, while absolute ones such as version names are
    // passed over.
    if (std::sscanf(line, "%63s %7s %399s", addr, kind, name) == 3 && std::strchr("TtDdBbRrVvWw", kind[0]))
      names.insert(name);
  }
  pclose(p);
  const std::set<std::string> expected = {"HXP2RegisterPlugin", "HXP2RegisterComponent",
                                          "HXP2GetClassFactory", "HXP2CanUnloadNow",
                                          "HXP2Startup",         "HXP2Shutdown"};
  EXPECT_EQ(names, expected);
  // A name in the symbol table is not yet proof of a usable export, so each one is also looked up
  // in a loaded module.
  void* h = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const std::string& n : expected) EXPECT_NE(dlsym(h, n.c_str()), nullptr) << n;
  dlclose(h);
}

// One load serves the whole test and the steps build on each other: registration is read back from
// the host's factory, then refused arguments and refusing hosts are tried, then the class
// factory's hold on the module, and last the shut-down and the live count.
TEST(PluginModule, RegistrationArgumentsAsTheDefinitionsRecordThem) {
  LoadedModule m;
  ASSERT_NE(m.exports, nullptr);
  const ModuleExports& x = *m.exports;
  HostUnknown* host = m.host;
  IQRFUnknown* plugin = nullptr;
  ASSERT_EQ(x.RegisterPlugin(host, &plugin), 0u);
  ASSERT_EQ(host->factory->pluginDefinitions.size(), 1u);
  const HostPluginDefinition* def = host->factory->pluginDefinitions[0];
  EXPECT_EQ(def->description,
            (std::vector<std::string>{"{F78F55EC-08FB-438C-BDAA-179A07188C9B}", "2", "0",
                                      "KXMirelH264IFrameDecoder.hxp",
                                      "{15B67E7A-7FC5-11D6-B0F5-00306542A024}", "Mirel", "1", "1"}));
  EXPECT_EQ(def->nameEntry, (std::vector<std::string>{"{3C099C4A-7FD2-11D6-9AEF-00306542A024}",
                                                      "{40C6B9BA-7103-11D6-BB30-0030658A6504}",
                                                      "H264 Codec Plugin", "4294967295"}));
  IQRFUnknown* component = nullptr;
  ASSERT_EQ(x.RegisterComponent(host, 0, &component), 0u);
  EXPECT_EQ(host->factory->componentDefinitions[0]->description,
            (std::vector<std::string>{"{7B7CA55E-59C8-4D83-B682-13C99B92E00B}",
                                      "{D5960204-709B-11D6-91B2-0030658A6504}", "2", "0",
                                      "{DD9EC60F-F89D-476F-BE50-CA846D813591}", "H264 Codec"}));
  // A made-up address tells "left alone" from "set to null". An index with no component must leave
  // the out pointer alone, unlike the host refusals further down, which must null it.
  IQRFUnknown* untouched = reinterpret_cast<IQRFUnknown*>(0x1234);
  EXPECT_EQ(x.RegisterComponent(host, 1, &untouched), 0x80000003u);
  EXPECT_EQ(untouched, reinterpret_cast<IQRFUnknown*>(0x1234));
  // The variable still holds the object registered above and is released below, so this refusal
  // must not overwrite it.
  EXPECT_EQ(x.RegisterPlugin(nullptr, &plugin), 0x80000005u);
  EXPECT_EQ(x.RegisterComponent(host, 0, nullptr), 0x80000005u);
  plugin->Release();
  component->Release();
  // Refused host calls: the negative result comes back, nothing is handed out
  // and everything obtained is released.
  struct Case {
    const char* what;
    std::function<void(HostUnknown*)> refuse;
    // For the two armed refusals this is the very code the host gave, so the module must pass it
    // on unchanged. The null factory has no code of its own, and 0x80000005 is expected.
    uint32_t expected;
  } cases[] = {
      {"factory query", [](HostUnknown* h) { h->recorder.Refuse("QueryInterface", 0x80000004u, GuidText(kIID_ComponentFactory)); }, 0x80000004u},
      {"null factory", [](HostUnknown* h) { h->nullFactory = true; }, 0x80000005u},
      {"definition creation", [](HostUnknown* h) { h->factory->recorder.Refuse("CreateInstance", 0x80004001u); }, 0x80004001u},
  };
  for (const Case& c : cases) {
    // A fresh host for each case keeps one refusal from reaching the next case.
    HostUnknown* h = new HostUnknown();
    c.refuse(h);
    // Starting from a non-null value proves that the call itself writes the null.
    IQRFUnknown* out = reinterpret_cast<IQRFUnknown*>(0x1);
    EXPECT_EQ(x.RegisterPlugin(h, &out), c.expected) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    out = reinterpret_cast<IQRFUnknown*>(0x1);
    EXPECT_EQ(x.RegisterComponent(h, 0, &out), c.expected) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(h->factory->Refs(), 1u) << c.what;  // only the host's own reference
    h->Release();
  }
  // A description the definition refuses.
  HostUnknown* h = new HostUnknown();
  IQRFUnknown* out = nullptr;
  ASSERT_EQ(x.RegisterPlugin(h, &out), 0u);
  out->Release();
  h->Release();
  void* factory = reinterpret_cast<void*>(0x2);
  GUID other = kCLSID_Codec;
  // Flipping one bit in the last byte gives a class id that differs as little as possible, so a
  // comparison that stops short of all sixteen bytes would be caught.
  other.Data4[7] ^= 1;
  EXPECT_EQ(x.GetClassFactory(host, &other, &kIID_IQRFClassFactory, &factory), 0x80040111u);
  EXPECT_EQ(factory, reinterpret_cast<void*>(0x2));
  EXPECT_EQ(x.GetClassFactory(nullptr, &kCLSID_Codec, &kIID_IQRFClassFactory, &factory), 0x80000003u);
  EXPECT_EQ(x.CanUnloadNow(nullptr), 0x80000003u);
  ASSERT_EQ(x.GetClassFactory(host, &kCLSID_Codec, &kIID_IQRFClassFactory, &factory), 0u);
  EXPECT_EQ(x.CanUnloadNow(host), 0x80000008u);  // the factory keeps the module
  // Dropping this reference is what turns the next answer from 0x80000008 into 0.
  static_cast<IQRFClassFactory*>(factory)->Release();
  EXPECT_EQ(x.CanUnloadNow(host), 0u);
  EXPECT_EQ(x.Shutdown(), 0u);
  // The second call has nothing left to undo and must still succeed.
  EXPECT_EQ(x.Shutdown(), 0u);
  host->Release();
  m.loader.Unload();
  // The count is compared after the unload, so references dropped by the module's own clean-up are
  // included.
  EXPECT_EQ(LiveHostObjects(), m.hostObjects);
}

// Start-up and shut-down in rounds within one load: every reference to the
// host's component factory that a start-up takes is released by the
// shut-down after it (the host's own reference is the one left), so that
// no host reference leaks.
TEST(PluginModule, StartupShutdownRoundsReleaseTheHostsFactory) {
  LoadedModule m;
  ASSERT_NE(m.exports, nullptr);
  const ModuleExports& x = *m.exports;
  HostUnknown* host = m.host;
  ASSERT_EQ(host->factory->Refs(), 1u);
  // With several rounds, a reference lost in one of them shows as a wrong count there, and the
  // round number is in the trace.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(x.Startup(nullptr), 0u);  // no host: nothing kept
    EXPECT_EQ(host->factory->Refs(), 1u);
    EXPECT_EQ(x.Startup(host), 0u);
    EXPECT_EQ(host->factory->Refs(), 2u);
    EXPECT_EQ(x.Startup(host), 0u);  // a factory is held: no second query
    EXPECT_EQ(host->factory->Refs(), 2u);
    EXPECT_EQ(x.Shutdown(), 0u);
    EXPECT_EQ(host->factory->Refs(), 1u);
    EXPECT_EQ(x.Shutdown(), 0u);  // nothing held: nothing released
    EXPECT_EQ(host->factory->Refs(), 1u);
  }
  // A start-up left standing is released by the unload's clean-up.
  EXPECT_EQ(x.Startup(host), 0u);
  EXPECT_EQ(host->factory->Refs(), 2u);
  // The host has to outlive the unload, because the clean-up releases a reference on its factory
  // and the count is read just after.
  m.loader.Unload();
  EXPECT_EQ(host->factory->Refs(), 1u);
  host->Release();
  EXPECT_EQ(LiveHostObjects(), m.hostObjects);
}

TEST(PluginModule, WholeRoadRepeatsInOneProcessWithoutLeaks) {
  const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(avcitest::SourceDir() + "/samples/avci100_720p50.264");
  const std::vector<uint8_t> frame = FirstFrame(stream);
  ASSERT_FALSE(frame.empty());
  std::vector<uint8_t> first;
  // The baseline is taken before the first decoder, so each round must return to it and not merely
  // stay level with the round before.
  const int64_t hostObjects = LiveHostObjects();
  for (int round = 0; round < 3; ++round) {
    HostDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(kModule, 3410, OutputChoice(), 2, &error)) << error;
    ASSERT_EQ(decoder.Decode(frame.data(), frame.size()), 0u) << round;
    // The bytes are copied out while the decoder is open; round 0's copy is the reference for the
    // later rounds.
    std::vector<uint8_t> picture(decoder.Picture(), decoder.Picture() + decoder.Geometry().Bytes());
    if (round == 0) {
      first = picture;
    } else {
      EXPECT_EQ(picture, first) << "round " << round;
    }
    EXPECT_TRUE(decoder.Close()) << "the module did not report it may be unloaded";
    EXPECT_EQ(LiveHostObjects(), hostObjects) << "round " << round;
    // Unloaded for real: a fresh load runs the start-up again.
    EXPECT_EQ(dlopen(kModule, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

// Every format: a frame through the plug-in equals the engine's picture for
// the same frame and output format.
class PluginAgainstEngine : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PluginAgainstEngine, FrameEqualsTheEnginesOutput) {
  // The parameter is both the format id and the start of the sample's file name, so a format needs
  // its own stream to be tested.
  const uint32_t id = GetParam();
  const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(avcitest::StreamPath(std::to_string(id) + "_testsrc", ".264"));
  const std::vector<uint8_t> frame = FirstFrame(stream);
  ASSERT_FALSE(frame.empty());
  struct Out {
    uint32_t type, order;
  } outputs[] = {{1, 2}, {1, 1}, {4, 2}};
  for (const Out& o : outputs) {
    OutputChoice choice;
    choice.componentType = o.type;
    choice.componentOrder = o.order;
    HostDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(kModule, id, choice, 1, &error)) << error;
    const uint32_t pluginResult = decoder.Decode(frame.data(), frame.size());
    // A copy, since pitch, size and field order are still needed after the decoder has closed.
    const OutputGeometry g = decoder.Geometry();
    std::vector<uint8_t> viaPlugin(decoder.Picture(), decoder.Picture() + g.Bytes());
    EXPECT_TRUE(decoder.Close());

    // The engine straight, as the component configures it.
    const CompInfo_t* row = FindCompInfoById(id);
    ASSERT_NE(row, nullptr);
    // Component order, signal standard, component type and field order vary here, and the rest is
    // fixed. The field order comes from the geometry the plug-in reported, so both sides lay out
    // the same picture.
    UncompInfo_t u{8, o.order, 1, 1, uint32_t(row->signalStandard), o.type, 1, g.fieldOrder, 1, 1, 0, 16, 0x7FFFFFFF};
    MirelH264IFrameDecoder::StaticReset();
    ASSERT_EQ(MirelH264IFrameDecoder::StaticInit(), 0);
    std::unique_ptr<IMirelCodecInterface> engine(MirelH264IFrameDecoder::CreateImplementor(nullptr));
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->SetInputOutputTypes(&u, row, 2), 0);
    ASSERT_EQ(engine->SetNumThreads(1), 0);
    // The plug-in's own row size is used, so both pictures have each row at the same offset and
    // one memcmp covers the whole.
    engine->SetLinePitch(g.rowBytes);
    engine->SetFieldOffset(0);
    // The 16 spare bytes leave room for aligning the start. An address ending in 8 moves up by 8,
    // and an aligned one gives 16 % 16 = 0 and stays, so at most 15 bytes are lost.
    std::vector<uint8_t> store(g.Bytes() + 16, 0);
    uint8_t* out = store.data() + (16 - reinterpret_cast<uintptr_t>(store.data()) % 16) % 16;
    const int32_t engineResult = engine->Decode(frame.data(), out, uint32_t(frame.size()));
    // The engine is destroyed before the static state is reset, and the next output begins again
    // from StaticInit.
    engine.reset();
    MirelH264IFrameDecoder::StaticReset();
    const int32_t expected = engineResult;
    // The engine's code goes into the test report, which shows when an output passed because both
    // sides refused it.
    RecordProperty("engine_result_" + std::to_string(o.type) + "_" + std::to_string(o.order), engineResult);
    // Only success or failure has to agree, not the exact code. Pixels are compared when both
    // succeed.
    EXPECT_EQ(pluginResult == 0, expected == 0) << "type " << o.type << " engine " << engineResult
                                                 << " plug-in " << pluginResult;
    if (engineResult == 0 && pluginResult == 0) {
      EXPECT_TRUE(std::memcmp(viaPlugin.data(), out, g.Bytes()) == 0) << "format " << id << " type " << o.type;
    }
  }
}

// Range leaves out its end, so the formats run from 3400 to 3419.
INSTANTIATE_TEST_SUITE_P(AllFormats, PluginAgainstEngine, ::testing::Range(3400u, 3420u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return std::to_string(i.param); });
