// The component offers what the transform library builds: a negotiation
// succeeds exactly when the factory constructs the output formatter the
// engine will ask for, and a refusal says so in the log before any lane is
// built.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "host/HostDecoder.h"
#include "plugin/FormatTables.h"
#include "transform/TransformFactory.h"

using namespace avcihost;

namespace {

TEST(OutputNegotiation, OffersExactlyWhatTheFactoryBuilds) {
  int refused = 0;
  for (uint32_t type : {1u, 2u, 4u, 8u, 0x20u, 0x40u, 0x400u}) {
    for (uint32_t cs : {2u, 4u, 8u}) {
      for (uint32_t res : {1u, 2u, 4u}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " colour space " << cs << " resolution " << res);
        OutputChoice choice;
        choice.componentType = type;
        choice.colorSpace = cs;
        choice.resolution = res;
        const bool built = CTransformFactory::Produces(0, res == 1 ? type : 2, res, 1, cs);
        HostDecoder decoder;
        std::string error;
        const bool opened = decoder.Open(AVCI_MODULE_PATH, 3417, choice, 2, &error);
        if (error.find("no output raster") != std::string::npos) continue;  // the host has none to offer
        EXPECT_EQ(opened, built) << error;
        if (!opened) {
          ++refused;
          EXPECT_NE(error.find("refused the formats: 23"), std::string::npos) << error;
          bool logged = false;
          for (const std::string& l : decoder.TakeLogLines())
            logged |= l.find("Output format not produced by this build") != std::string::npos;
          EXPECT_TRUE(logged);
        }
        decoder.Close();
      }
    }
  }
  EXPECT_GT(refused, 0);  // code 2 (10-bit in 16) at full resolution is not built
}

// The capability rows the component publishes and the factory agree: every
// colour space, component type and resolution a row admits (its fields hold
// unions of single-bit codes) is built, so negotiation accepts it; at half
// and quarter resolution the factory builds the 8-bit packed output for both
// YCbCr colour spaces and nothing for RGB, as the rows list. At full
// resolution the factory builds three component types no row lists: 16
// (RGB_SHORT) for RGB and 32 (float) and 1024 (v210) for YCbCr, and
// negotiation accepts them (three formats beyond the rows, kept on purpose).
TEST(OutputNegotiation, CapabilityRowsAndTheFactoryAgree) {
  using Combination = std::tuple<uint32_t, uint32_t, uint32_t>;  // colour space, type, resolution
  const uint32_t spaces[] = {2, 4, 8};
  std::set<Combination> listed;
  for (const UncompInfo_t& row : UncompInfoTable) {
    for (uint32_t cs : spaces) {
      if (!(row.colorSpace & cs)) continue;
      for (uint32_t type = 1; type <= 1024; type <<= 1) {
        if (!(row.componentType & type)) continue;
        listed.insert(Combination{cs, type, row.resolution});
        EXPECT_TRUE(CTransformFactory::Produces(0, row.resolution == 1 ? type : 2, row.resolution, 1, cs))
            << "colour space " << cs << " type " << type << " resolution " << row.resolution;
      }
    }
  }
  std::set<Combination> beyond;
  for (uint32_t cs : spaces)
    for (uint32_t type = 1; type <= 1024; type <<= 1)
      if (CTransformFactory::Produces(0, type, 1, 1, cs) && !listed.count(Combination{cs, type, 1}))
        beyond.insert(Combination{cs, type, 1});
  const std::set<Combination> expected = {{2, 16, 1}, {4, 32, 1}, {8, 32, 1}, {4, 1024, 1}, {8, 1024, 1}};
  EXPECT_EQ(beyond, expected);
  for (uint32_t res : {2u, 4u})
    for (uint32_t cs : spaces) {
      const bool rowListed = listed.count(Combination{cs, 1, res}) != 0;
      EXPECT_EQ(CTransformFactory::Produces(0, 2, res, 1, cs), rowListed) << "colour space " << cs << " resolution " << res;
      EXPECT_EQ(rowListed, cs != 2);
    }
}

}  // namespace
