// Moved to fakes/fake_serial_line.hpp; kept for the rigs that still include it here.
#pragma once

#include "fakes/fake_serial_line.hpp"
