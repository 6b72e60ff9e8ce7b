// Texts and files of a test: long texts compared, files read, paths of a test's own.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Two long texts, compared: where they differ, a little of each is shown.
::testing::AssertionResult Same(const std::string& actual, const std::string& expected);

std::string ReadFile(const std::string& path);

// A path in the temporary folder for this test alone, so that tests running side by side never
// share one: its name ends with tag.
std::string TempPath(const std::string& tag);

// The words of text, as arguments.
std::vector<std::string> Words(const std::string& text);

// Lists of arguments, one after the other.
std::vector<std::string> Args(std::initializer_list<std::vector<std::string>> lists);
