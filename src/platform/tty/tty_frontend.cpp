// The terminal front end (being written).
#include "platform/frontends.h"

namespace rv {

std::unique_ptr<Frontend> make_tty_frontend(const FrontendOptions&, std::string& error)
{
    error = "the terminal front end is not built yet";
    return nullptr;
}

bool tty_available() { return false; }

}  // namespace rv
