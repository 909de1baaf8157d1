#pragma once

// The whole read of a help file, as the help program does it: every page,
// style sheet and picture, bounded in total bytes, object count, pixels and
// time, pictures decoded here once. Pages are bounded where they are shown
// (HtmlPageRewrite). Runs only in that program (see ChmContainer.h).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "helpviewer/ChmSitemap.h"
#include "helpviewer/HelpBounds.h"
#include "helpviewer/HelpBundle.h"

namespace vintrel {

HelpBundle ReadHelpFile(const std::filesystem::path& file, const HelpBounds& limits = {});

}  // namespace vintrel
