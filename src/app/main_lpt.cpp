// mikorda-lpt: the server with the printer-port driver as its default link.
#include "app/server_main.hpp"

int main(int argc, char** argv) {
    return mk::server_main(mk::program_kind::lpt, argc, argv);
}
