// helpc SOURCE OUT_DIR: compiles the help source into OUT_DIR/mkordhlp.txt
// and OUT_DIR/mkordhlp.ndx. Faults are listed as "SOURCE:line N: what" on
// stderr, nothing is written, and the status is 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "helpc/help_compiler.hpp"
#include "ui/help_format.hpp"

namespace {

// Reads the whole help source into memory, hands it to compile_help in one call, and touches the
// output directory only when that call returned no errors. A wrong argument count ends with status
// 2, and a source that cannot be read, a fault in it or a failed write with 1.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: helpc SOURCE OUT_DIR\n");
        return 2;
    }
    const std::string source_path = argv[1];
    const std::string out_dir = argv[2];
    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "helpc: cannot read %s\n", source_path.c_str());
        return 1;
    }
    // The extra parentheses around the first iterator make this a variable; without them the line
    // would declare a function.
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const mk::helpc::compiled_help help = mk::helpc::compile_help(source);
    for (const std::string& e : help.errors)
        std::fprintf(stderr, "%s:%s\n", source_path.c_str(), e.c_str());
    if (!help.errors.empty()) return 1;
    const std::string text_path = out_dir + "/" + mk::help_format::text_file_name;
    const std::string index_path = out_dir + "/" + mk::help_format::index_file_name;
    // The || stops at the first failure, so the index is not tried when the text could not be
    // written.
    if (!write_file(text_path, help.text) || !write_file(index_path, help.index)) {
        std::fprintf(stderr, "helpc: cannot write into %s\n", out_dir.c_str());
        return 1;
    }
    return 0;
}
