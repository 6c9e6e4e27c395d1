// What validate's parent reads from a check's child: its report file and
// its log.

#include "qj412host/validate/child_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvalune::Host {
namespace {

TEST(ChildReport, ReadsBackWhatTheChildWrote) {
  const ChildReport written{42, "position 7 of 90 (IHostObject.getName on Mixer, input)", true,
                            false, "2 of 9 runs failed;\nfirst: the module holds Channel1.pan:1"};
  const ChildReport read = parseReport(reportText(written));
  EXPECT_EQ(read.beats, 42u);
  EXPECT_EQ(read.doing, written.doing);
  EXPECT_TRUE(read.done);
  EXPECT_FALSE(read.passed);
  // A reason of several lines comes back as one.
  EXPECT_EQ(read.reason, "2 of 9 runs failed; first: the module holds Channel1.pan:1");

  const ChildReport passed = parseReport(reportText(ChildReport{3, "", true, true, ""}));
  EXPECT_TRUE(passed.done);
  EXPECT_TRUE(passed.passed);
  EXPECT_EQ(passed.doing, "");
}

TEST(ChildReport, ASweepsRunComesBackWithItsCount) {
  const ChildReport read =
      parseReport(reportText(ChildReport{5, "position 7", false, false, "", 17, 140}));
  EXPECT_EQ(read.run, 17);
  EXPECT_EQ(read.runs, 140);
  EXPECT_FALSE(read.done);
  // No sweep, or a line cut short while the parent reads.
  EXPECT_EQ(parseReport("beats 3\ndoing exports\n").runs, 0);
  EXPECT_EQ(parseReport("run 4 o").runs, 0);
}

TEST(ChildReport, AReportWithoutItsResultIsNotDone) {
  // Missing, half written while the parent reads, or from a child that
  // crashed before its end; line ends from Windows.
  for (const char* text : {"", "beats 12\ndoi", "beats 12\r\ndoing exports\r\n", "result"}) {
    const ChildReport read = parseReport(text);
    EXPECT_EQ(read.done, std::string(text) == "result") << text;
    EXPECT_FALSE(read.passed) << text;
  }
  const ChildReport crlf = parseReport("beats 12\r\ndoing exports\r\n");
  EXPECT_EQ(crlf.beats, 12u);
  EXPECT_EQ(crlf.doing, "exports");
}

TEST(ChildLog, FindsTheSanitizersLineAndTheLastLines) {
  const std::string log =
      "the session makes 90 numbered host calls\r\n"
      "==12==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n"
      "    #0 0x1 in Corvalune::QJ412_HKI::onIdle()\n"
      "\n"
      "SUMMARY: AddressSanitizer: heap-use-after-free qj412_hki_idle.cpp:40\n";
  EXPECT_EQ(sanitizerLine(log),
            "SUMMARY: AddressSanitizer: heap-use-after-free qj412_hki_idle.cpp:40");
  EXPECT_EQ(sanitizerLine("a.cpp:3:5: runtime error: signed integer overflow\nmore\n"),
            "a.cpp:3:5: runtime error: signed integer overflow");
  EXPECT_EQ(sanitizerLine("PASS\nthe module holds nothing\n"), "");

  EXPECT_EQ(lastLines(log, 2),
            (std::vector<std::string>{"    #0 0x1 in Corvalune::QJ412_HKI::onIdle()",
                                      "SUMMARY: AddressSanitizer: heap-use-after-free "
                                      "qj412_hki_idle.cpp:40"}));
  EXPECT_EQ(lastLines(log, 10).front(), "the session makes 90 numbered host calls");
  EXPECT_EQ(lastLines(log, 10).size(), 4u);
}

}  // namespace
}  // namespace Corvalune::Host
