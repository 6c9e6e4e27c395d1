/*
 * Feeds product name, version and build texts to DAWInfo through a simulated product info object
 * and checks the numbers read from them. The same row then goes through isHostSupported, which
 * gets the product from a context and decides whether the host is accepted. Reference counts show
 * that neither path keeps the objects it was given.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "service/daw_info.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_host_services.h"

namespace Corvalune {
namespace {

using Sim::SimContext;
using Sim::SimProductInfo;

constexpr int32 kNot = DAWInfo::kNotRead;

struct Case {
  const char* what;
  const char* name;
  const char* version;
  const char* build;
  int32 productId;
  int32 major, minor, sub, buildNumber;
  bool supported;
};

// These strings must stay above kCases: the table stores their c_str() pointers, and objects in
// one source file are initialised in the order of their definition.
const std::string kLongPadding(5000, 'x');
const std::string kLongName = kLongPadding + " Pellix " + kLongPadding;
const std::string kLongBuild = kLongPadding + "77";
// The 300 nines do not fit an int32, so the sub part is expected to stop at INT32_MAX.
const std::string kLongVersion = "4.5." + std::string(300, '9');

// The first part counts only with a dot after it, the second only with a second dot: "4.5" gives 4
// alone and "45" nothing. With major 4, product 6 needs minor 2 and products 4 and 5 need minor 5;
// 5.0 passes without that. Products 0 and 1 are refused, and so is a version part or build number
// that is missing or negative.
const Case kCases[] = {
    {"reference host", "Lumora Grove 4", "4.5.0", "Build 120", 4, 4, 5, 0, 120, true},
    {"one dot reads only the major part", "Lumora Grove 4", "4.5", "Build 120", 4, 4, kNot, kNot,
     120, false},
    {"no dot reads nothing", "Lumora Grove 4", "45", "Build 120", 4, kNot, kNot, kNot, 120, false},
    {"Pellix below 4.2", "Pellix", "4.1.3", "1", 6, 4, 1, 3, 1, false},
    {"Pellix at 4.2", "Pellix", "4.2.0", "1", 6, 4, 2, 0, 1, true},
    {"Lumora needs 4.5", "Lumora 4", "4.2.0", "1", 5, 4, 2, 0, 1, false},
    {"Lumora at 4.5", "Lumora 4", "4.5.0", "1", 5, 4, 5, 0, 1, true},
    {"a later major needs no minor", "Lumora Slate", "5.0.0", "1", 3, 5, 0, 0, 1, true},
    {"major below 4", "Lumora Spark", "3.9.9", "1", 2, 3, 9, 9, 1, false},
    {"leading letter, four parts: Spark", "Lumora Spark", "V5.0.1.33", "b7", 2, 5, 0, 1, 7, true},
    {"leading letter, four parts: Slate", "Lumora Slate", "V5.0.1.33", "b7", 3, 5, 0, 1, 7, true},
    {"leading letter, four parts: Grove", "Lumora Grove", "V5.0.1.33", "b7", 4, 5, 0, 1, 7, true},
    {"leading letter, four parts: Lumora", "Lumora", "V5.0.1.33", "b7", 5, 5, 0, 1, 7, true},
    {"leading letter, four parts: Pellix", "Pellix", "V5.0.1.33", "b7", 6, 5, 0, 1, 7, true},
    {"Lumora Reed is refused", "Lumora Reed", "V5.0.1.33", "b7", 1, 5, 0, 1, 7, false},
    {"unknown product", "Other Workstation", "V5.0.1.33", "b7", 0, 5, 0, 1, 7, false},
    {"case is ignored", "LUMORA GROVE", "4.5.0", "1", 4, 4, 5, 0, 1, true},
    {"the first row that occurs wins", "Lumora Reed, Lumora Grove edition", "4.5.0", "1", 4, 4, 5,
     0, 1, true},
    {"a build text without digits", "Lumora Grove", "4.5.0", "Build", 4, 4, 5, 0, kNot, false},
    {"a version text without digits", "Lumora Grove", "four.five", "1", 4, kNot, kNot, kNot, 1,
     false},
    {"an empty minor part is not read", "Lumora Grove", "4..1", "1", 4, 4, kNot, 1, 1, false},
    {"a negative part counts as not read", "Lumora Grove", "4.5.-2", "1", 4, 4, 5, -2, 1, false},
    {"text after the sub part", "Pellix", "4.2.0 beta", "1", 6, 4, 2, 0, 1, true},
    {"empty texts", "", "", "", 0, kNot, kNot, kNot, kNot, false},
    {"null name", nullptr, "4.5.0", "1", 0, 4, 5, 0, 1, false},
    {"null version", "Lumora Grove", nullptr, "1", 4, kNot, kNot, kNot, 1, false},
    {"null build", "Lumora Grove", "4.5.0", nullptr, 4, 4, 5, 0, kNot, false},
    {"very long texts", kLongName.c_str(), kLongVersion.c_str(), kLongBuild.c_str(), 6, 4, 5,
     INT32_MAX, 77, true},
};

TEST(DAWInfoTest, ReadsProductAndVersionAndGatesTheHost) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Sim::SimHost host;
    SimProductInfo product(host, c.name, c.version, c.build);

    DAWInfo info;
    // True means only that there was a product to read; null or unreadable texts leave kNotRead in
    // the fields.
    EXPECT_TRUE(info.readFrom(&product));
    EXPECT_EQ(info.productId, c.productId);
    EXPECT_EQ(info.versionMajor, c.major);
    EXPECT_EQ(info.versionMinor, c.minor);
    EXPECT_EQ(info.versionSub, c.sub);
    EXPECT_EQ(info.buildNumber, c.buildNumber);

    // The context is the only input here, so the product is read afresh and info above plays no
    // part.
    SimContext context(host, &product);
    EXPECT_EQ(isHostSupported(&context), c.supported);
    EXPECT_EQ(product.extraReferences(), 0);
    EXPECT_EQ(product.overReleases(), 0);
    EXPECT_EQ(context.extraReferences(), 0);
  }
}

TEST(DAWInfoTest, MissingProductInfoIsNotSupported) {
  DAWInfo info;
  EXPECT_FALSE(info.readFrom(nullptr));
  EXPECT_EQ(info.productId, 0);
  EXPECT_EQ(info.versionMajor, kNot);
  EXPECT_FALSE(info.isSupported());

  EXPECT_FALSE(isHostSupported(nullptr));
  Sim::SimHost host;
  // A context that exists but has no product must be refused like a missing context.
  SimContext context(host, nullptr);
  EXPECT_FALSE(isHostSupported(&context));
  EXPECT_EQ(host.log().count("product."), 0);
  EXPECT_EQ(context.extraReferences(), 0);
}

}  // namespace
}  // namespace Corvalune
