// The window front end (being written).
#include "platform/frontends.h"

namespace rv {

std::unique_ptr<Frontend> make_sdl_frontend(const FrontendOptions&, std::string& error)
{
    error = "the window front end is not built yet";
    return nullptr;
}

bool sdl_display_available() { return false; }

}  // namespace rv
