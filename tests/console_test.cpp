// The console: hex output, line ends, and what ends a line of input.
#include "driver/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "support/console_capture.hpp"

namespace {

TEST(ConsoleTest, WriteHexIsTwoUppercaseDigits) {
  ConsoleCapture console;
  for (uint8_t value : {0x00, 0x0A, 0x5A, 0xFE, 0xFF}) WriteHex(value);
  WriteLine("x");
  WriteLineEnd();
  EXPECT_EQ(console.output(), "000A5AFEFFx\r\n\r\n");
}

TEST(ConsoleTest, WaitForEnterTakesOneLineAtATime) {
  struct Case {
    const char* input;
    int waits;
    const char* unread;
  };
  // The unread rest shows where each line ended.
  for (const Case& c : {
           Case{"a\nb\n", 1, "b\n"},              // LF ends a line
           Case{"a\r\nb\nc", 2, "c"},             // CR LF is one line end
           Case{"a\rb\rc", 2, "c"},               // so is a lone CR
           Case{"\n\nx", 2, "x"},                 // empty lines
           Case{"a\r", 3, ""},                    // a lone CR at the end of input
           Case{"a\r\n", 2, ""},                  // the LF is taken by the next wait
           Case{"a\n\x1A\nb\n", 4, "\x1A\nb\n"},  // 0x1A ends the input, and stays
           Case{"", 3, ""},                       // end of input before any prompt
       }) {
    SCOPED_TRACE(c.input);
    ConsoleCapture console(c.input);
    for (int i = 0; i < c.waits; ++i) WaitForEnter();
    EXPECT_EQ(console.unread(), c.unread);
    EXPECT_EQ(console.output(), "");
  }
}

TEST(ConsoleTest, CarriageReturnDoesNotWaitForALineFeed) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ConsoleCapture console;
  ConsoleAttach(ends[0], STDOUT_FILENO);
  ASSERT_EQ(write(ends[1], "ok\r", 3), 3);  // and the writer stays, sending nothing more
  auto wait = std::async(std::launch::async, [] { WaitForEnter(); });
  const bool returned = wait.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  close(ends[1]);  // frees the wait if it hung
  wait.get();
  close(ends[0]);
  EXPECT_TRUE(returned);
}

TEST(ConsoleDeathTest, ReadErrorsEndTheRunWithStatusOne) {
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  EXPECT_EXIT(
      {
        ConsoleAttach(directory, STDOUT_FILENO);
        WaitForEnter();
      },
      ::testing::ExitedWithCode(1), "console read failed: Is a directory\n");
  close(directory);
  EXPECT_EXIT(
      {
        close(STDIN_FILENO);
        ConsoleAttach(STDIN_FILENO, STDOUT_FILENO);
        WaitForEnter();
      },
      ::testing::ExitedWithCode(1), "console read failed: Bad file descriptor\n");
}

}  // namespace
