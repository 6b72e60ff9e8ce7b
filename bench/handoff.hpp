// What the bench hands the emulation in a shipped program's environment: the options that
// describe the world, the trace's open file, and a pipe on which the emulation says it runs.
#pragma once

#include <string>
#include <vector>

inline constexpr char OptionsVariable[] = "IICTEST_EMULATION_OPTIONS";
inline constexpr char TraceFdVariable[] = "IICTEST_EMULATION_TRACE_FD";
inline constexpr char ReadyFdVariable[] = "IICTEST_EMULATION_READY_FD";

// The status of a run that the emulation ended because the program did what it does not
// serve: an instruction that is no byte in or out, or a port it was granted no access to.
inline constexpr int UnservedStatus = 4;

// Options as one line of text for the environment, and back: each option ends with a line
// end, and a backslash or a line end inside one is escaped.
std::string JoinOptions(const std::vector<std::string>& options);
std::vector<std::string> SplitOptions(const std::string& text);
