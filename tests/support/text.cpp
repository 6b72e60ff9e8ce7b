/*
 * Stateless helpers that compare texts up to their first difference, read whole files, name
 * per-test temporary paths and build argument lists.
 */
#include "support/text.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // A difference at byte 100 gives 60, so 40 matching bytes lead up to it; below 40 the unsigned
  // subtraction would wrap and substr would throw.
  const size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "they differ at byte " << at << " of " << actual.size() << " and " << expected.size()
         << ":\n  " << actual.substr(from, 80) << "\n  " << expected.substr(from, 80);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, just as an empty file does.
  text << file.rdbuf();
  return text.str();
}

std::string TempPath(const std::string& tag) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Parameterised tests have slashes in their names, which would read as directories.
  for (char& c : name)
    if (c == '/') c = '-';
  return ::testing::TempDir() + "iictest-" + std::to_string(getpid()) + "-" + name + "-" + tag;
}

std::vector<std::string> Args(std::initializer_list<std::vector<std::string>> lists) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& list : lists)
    all.insert(all.end(), list.begin(), list.end());
  return all;
}

std::vector<std::string> Words(const std::string& text) {
  // Splits on whitespace alone, with no quoting, so no word is empty or holds a space.
  std::istringstream words(text);
  std::vector<std::string> all;
  for (std::string word; words >> word;) all.push_back(word);
  return all;
}
