#include "platform/FontPreload.h"

#include <system_error>

#ifdef VINTREL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vintrel {

FontPreload::FontPreload()
{
#ifdef VINTREL_HAVE_FONTCONFIG
    try {
        // FcInit loads the configuration once per process; the toolkit's own
        // call later finds it loaded and returns at once.
        worker_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit loads it when it first needs it.
    }
#endif
}

FontPreload::~FontPreload()
{
    Wait();
}

void FontPreload::Wait()
{
    if (worker_.joinable()) worker_.join();
}

}  // namespace vintrel
