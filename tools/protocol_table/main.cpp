// protocol-table: prints the link protocol's request table as Markdown.
#include <cstdio>

#include "protocol_table/protocol_table.hpp"

int main() {
    const std::string table = mk::protocol_table_markdown();
    std::fwrite(table.data(), 1, table.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
