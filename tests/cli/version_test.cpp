// --version: the program's name and the project's version, and where each
// version mark comes from.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "apps/cli/cli.h"
#include "tests/support/cli_runner.h"

namespace zorvik::testing {
namespace {

CliResult cli(const std::vector<std::string>& arguments) { return runCliHere(arguments); }

// The first line is the program and its version, as scripts read it; the
// next say where that version and the window's "Info v2025-04-24" come from.
TEST(Version, NamesTheProjectsVersionAndWhereEachVersionMarkComesFrom) {
  const CliResult r = cli({"--version"});
  EXPECT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string first, origin, firmware, more;
  std::getline(lines, first);
  std::getline(lines, origin);
  std::getline(lines, firmware);
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(zorvik-updater-cli \d+\.\d+\.\d+)"))) << r.out;
  EXPECT_EQ(origin, "Version " + first.substr(first.find(' ') + 1) +
                        " is this program's release, the version its packages carry.");
  EXPECT_EQ(firmware,
            "\"Info v2025-04-24\" is the date of the firmware it brings: its newest built-in image, "
            "ZorvikB V6.26 of 24.04.2025 16:11:52.");
  EXPECT_FALSE(std::getline(lines, more)) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(cli({"--help"}).out.find("--version"), std::string::npos) << "the help names it";
}

TEST(Version, TakesNoValue) {
  const CliResult r = cli({"--version=2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zorvik-updater-cli: --version takes no value\n");
}

}  // namespace
}  // namespace zorvik::testing
