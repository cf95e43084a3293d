// Build tool: compresses one file with Brotli and writes it as a C++ byte
// array.  compress_asset <input> <output.cpp> <qualified name>
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <input> <output.cpp> <namespace::name>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 64);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                             reinterpret_cast<const std::uint8_t*>(input.data()), &size, out.data())) {
    std::fprintf(stderr, "compression failed\n");
    return 1;
  }
  std::string name = argv[3];
  auto split = name.rfind("::");
  std::string ns = name.substr(0, split), id = name.substr(split + 2);

  std::ostringstream text;
  text << "// Generated from " << argv[1] << "\n#include <cstddef>\n#include <cstdint>\nnamespace " << ns
       << " {\nextern const std::uint8_t " << id << "[];\nextern const std::size_t " << id
       << "Size;\nconst std::uint8_t " << id << "[] = {";
  for (std::size_t i = 0; i < size; ++i) text << (i % 16 ? " " : "\n  ") << static_cast<unsigned>(out[i]) << ',';
  text << "\n};\nconst std::size_t " << id << "Size = " << size << ";\n}\n";

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << text.str();
  return file ? 0 : 1;
}
