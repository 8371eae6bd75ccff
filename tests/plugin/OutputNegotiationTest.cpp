// The component offers what the transform library builds: a negotiation
// succeeds exactly when the factory constructs the output formatter the
// engine will ask for, and a refusal says so in the log before any lane is
// built.
#include <gtest/gtest.h>

#include <string>

#include "HostDecoder.h"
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

}  // namespace
