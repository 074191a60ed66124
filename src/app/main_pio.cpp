// mikorda-pio: the server with the 8255 PPI card driver as its default link.
#include "app/server_main.hpp"

int main(int argc, char** argv) {
    return mk::server_main(mk::program_kind::pio, argc, argv);
}
