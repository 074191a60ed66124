// Moved to fakes/fake_clock.hpp; kept for the rigs that still include it here.
#pragma once

#include "fakes/fake_clock.hpp"
