/*
 * Parses a dump in one pass, word by word: declarations fill the signal names and a map from id
 * code to index, then each time mark opens a step that collects the changes after it.
 */
#include "tools/vcd.hpp"

#include <fstream>
#include <map>
#include <stdexcept>

int Vcd::signal(const std::string& name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

Vcd ReadVcd(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  Vcd vcd;
  std::map<std::string, int> ids;
  std::string word;
  bool definitions = true;
  while (file >> word) {
    if (definitions) {
      // Every declaration runs from its keyword to $end.
      std::vector<std::string> body;
      for (std::string part; file >> part && part != "$end";) body.push_back(part);
      if (word == "$var") {
        if (body.size() < 4 || body[1] != "1") throw std::runtime_error("bad $var in " + path);
        // Taken before the push below, so the index matches the name's place.
        ids[body[2]] = static_cast<int>(vcd.names.size());
        vcd.names.push_back(body[3]);
      } else if (word == "$timescale") {
        // Joined without spaces, so "1 ns" and "1ns" both give "1ns".
        for (const std::string& part : body) vcd.timescale += part;
      } else if (word == "$enddefinitions") {
        definitions = false;
      }
    } else if (word[0] == '#') {
      vcd.steps.push_back({std::stoull(word.substr(1)), {}});
    } else if (word[0] == '0' || word[0] == '1') {
      // In "1!" the id is "!" and the value true.
      const auto id = ids.find(word.substr(1));
      if (id == ids.end() || vcd.steps.empty()) throw std::runtime_error("bad change " + word);
      vcd.steps.back().changes.push_back({id->second, word[0] == '1'});
    } else if (word[0] != '$') {
      // Words like $dumpvars and $end are skipped, so values between them count as ordinary
      // changes.
      throw std::runtime_error("unknown word " + word + " in " + path);
    }
  }
  return vcd;
}
