// Which register-level link driver a program uses: the printer-port driver
// (mikorda-lpt) or the 8255 PPI card driver (mikorda-pio).
#pragma once

namespace mk {

enum class link_driver_kind { lpt, ppi };

} // namespace mk
