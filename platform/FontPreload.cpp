#include "platform/FontPreload.h"

#include <system_error>

#ifdef VINTREL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vintrel {

#ifdef VINTREL_HAVE_FONTCONFIG
namespace {

// The user's own configuration, and then a rule that no font with colour
// glyphs is taken; characters only they have fall back as for any font
// missing.
void LoadWithoutColourFonts()
{
    FcConfig* config = FcInitLoadConfig();
    if (!config) return;
    static const char reject[] =
        "<fontconfig><selectfont><rejectfont><pattern>"
        "<patelt name=\"color\"><bool>true</bool></patelt>"
        "</pattern></rejectfont></selectfont></fontconfig>";
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(reject), FcFalse) &&
        FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

}  // namespace
#endif

FontPreload::FontPreload(ColourFonts colour)
{
#ifdef VINTREL_HAVE_FONTCONFIG
    try {
        // FcInit loads the configuration once per process; the toolkit's own
        // call later finds it loaded and returns at once, as it does one
        // made current here.
        if (colour == ColourFonts::Leave)
            worker_ = std::thread(LoadWithoutColourFonts);
        else
            worker_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit loads it when it first needs it,
        // unless fonts are to be left out, which happens here and now.
        if (colour == ColourFonts::Leave) LoadWithoutColourFonts();
    }
#else
    (void)colour;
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
