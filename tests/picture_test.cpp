// The README's picture of a transfer: what the tool draws from the program as it is now, and a
// well-formed SVG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/decode.hpp"
#include "support/run_process.hpp"
#include "support/text.hpp"

namespace {

// IICTEST_SOURCE has to be a string literal, as it is joined to the path at compile time.
const std::string Repository = IICTEST_SOURCE "/docs/converter-read.svg";

TEST(PictureTest, TheReadmesPictureIsWhatTheToolDrawsNow) {
  if (!HaveSigrok()) GTEST_SKIP() << "needs sigrok-cli (Debian package sigrok-cli)";
  const std::string drawn = TempPath("picture.svg");
  const ProcessResult run = RunProcess({IICTEST_PICTURE, "/usr/bin/sigrok-cli", drawn});
  // Expectations rather than assertions, so that a failure still reaches the remove below.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Same(ReadFile(drawn), ReadFile(Repository)))
      << "cmake --build --preset default --target picture draws it afresh";
  std::remove(drawn.c_str());
  // Ties the picture compared above to the one the README shows.
  EXPECT_NE(ReadFile(IICTEST_SOURCE "/README.md").find("](docs/converter-read.svg)"),
            std::string::npos);
}

TEST(PictureTest, IsWellFormedSvg) {
  if (access("/usr/bin/xmllint", X_OK) != 0) {
    // FAIL returns from the test, so with CI set, even to an empty value, a missing xmllint never
    // passes as a skip.
    if (std::getenv("CI") != nullptr) FAIL() << "xmllint is missing; .ci/run installs it";
    GTEST_SKIP() << "needs xmllint (Debian package libxml2-utils)";
  }
  const ProcessResult run = RunProcess({"/usr/bin/xmllint", "--noout", Repository});
  EXPECT_EQ(run.status, 0) << run.err;
  // Any well-formed XML would satisfy xmllint; this also asks for an svg element in the SVG
  // namespace.
  EXPECT_NE(ReadFile(Repository).find("<svg xmlns=\"http://www.w3.org/2000/svg\""),
            std::string::npos);
}

}  // namespace
