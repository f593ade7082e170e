// Reads digest.json texts, one per line, and writes each back in the
// program's written form, one per line ("ERROR <message>" for a text that
// does not read). The Python comparison drives it.

#include <fstream>
#include <iostream>
#include <string>

#include "digest/record_io.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: digest_rewrite <file of digest.json texts, one per line>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  std::string line;
  while (std::getline(in, line)) {
    auto saved = velka::digest::read_saved_digest(line);
    if (!saved) {
      std::cout << "ERROR " << saved.error().text() << "\n";
      continue;
    }
    std::string out;
    velka::digest::write_saved_digest_json(*saved, out);
    std::cout << out << "\n";
  }
  return 0;
}
