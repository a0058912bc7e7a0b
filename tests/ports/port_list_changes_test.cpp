// Successive looks at a port list, as a station polls Windows' COM ports:
// what it must take as plugged in and as pulled out between two looks.
#include "ports/port_list_changes.h"

#include <gtest/gtest.h>

namespace zorvik::ports {
namespace {

using Kind = LinkChange::Kind;
using Changes = std::vector<LinkChange>;

struct Look {
  std::vector<std::string> ports;
  Changes expected;
};

struct LooksCase {
  const char* name;
  std::vector<Look> looks;
};

class PortListChangesTest : public ::testing::TestWithParam<LooksCase> {};

TEST_P(PortListChangesTest, ReportsWhatCameAndWentBetweenLooks) {
  PortListChanges changes;
  int index = 0;
  for (const Look& look : GetParam().looks) {
    EXPECT_EQ(changes.next(look.ports), look.expected) << "look " << index;
    ++index;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, PortListChangesTest,
    ::testing::Values(
        LooksCase{"FirstLookReportsThePortsThereAlready",
                  {{{"COM5", "COM1"}, {{Kind::Appeared, "COM1"}, {Kind::Appeared, "COM5"}}}, {{"COM1", "COM5"}, {}}}},
        LooksCase{"NoPortAtAllIsNoChange", {{{}, {}}, {{}, {}}}},
        LooksCase{"PluggedInOneAfterAnother",
                  {{{"COM1"}, {{Kind::Appeared, "COM1"}}},
                   {{"COM1", "COM11"}, {{Kind::Appeared, "COM11"}}},
                   {{"COM12", "COM1", "COM11"}, {{Kind::Appeared, "COM12"}}}}},
        // Vanished first, so that a station frees a port before it takes one.
        LooksCase{"PulledOutAndAnotherPluggedInBetweenTwoLooks",
                  {{{"COM3", "COM4"}, {{Kind::Appeared, "COM3"}, {Kind::Appeared, "COM4"}}},
                   {{"COM4", "COM7"}, {{Kind::Vanished, "COM3"}, {Kind::Appeared, "COM7"}}},
                   {{}, {{Kind::Vanished, "COM4"}, {Kind::Vanished, "COM7"}}},
                   {{"COM3"}, {{Kind::Appeared, "COM3"}}}}},
        // The serial port map can name one port twice (two drivers' entries).
        LooksCase{"APortListedTwiceCountsOnce",
                  {{{"COM3", "COM3"}, {{Kind::Appeared, "COM3"}}}, {{"COM3"}, {}}, {{}, {{Kind::Vanished, "COM3"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvik::ports
