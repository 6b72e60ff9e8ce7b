/*
 * Packs options into one text and unpacks them again; escaping leaves a raw line end with one
 * meaning, the end of an option.
 */
#include "bench/handoff.hpp"

std::string JoinOptions(const std::vector<std::string>& options) {
  std::string text;
  for (const std::string& option : options) {
    for (char c : option) {
      if (c == '\\')
        text += "\\\\";
      else if (c == '\n')
        text += "\\n";
      else
        text += c;
    }
    text += '\n';
  }
  return text;
}

std::vector<std::string> SplitOptions(const std::string& text) {
  std::vector<std::string> options;
  std::string option;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      options.push_back(option);
      option.clear();
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      // Backslash and n become a line end; after a backslash, other characters stand for
      // themselves.
      option += text[++i] == 'n' ? '\n' : text[i];
    } else {
      option += text[i];
    }
  }
  return options;
}
