// A fresh directory under the system's temporary directory, removed with
// everything in it when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zorvik::ports {

// Gives each test its own empty directory, so fake sysfs trees never see one another's files.
// Copying is disabled so that only one object ever removes the directory.
class TempDir {
 public:
  // create_directory returns false when the name already exists, so a clash with another run
  // simply tries a new random suffix. After 100 failed tries it throws rather than hand back an
  // empty path.
  TempDir() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string stem = std::string("zorvik-ports-") + (test ? test->name() : "test") + "-";
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / (stem + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("no temporary directory could be made");
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zorvik::ports
