#include "platform/registry/Registry.h"

#ifdef _WIN32
#include "platform/registry/WindowsRegistry.h"
#else
#include "platform/registry/FileRegistry.h"
#endif

namespace vintrel {

std::unique_ptr<Registry> OpenUserRegistry()
{
#ifdef _WIN32
    return std::make_unique<WindowsRegistry>();
#else
    return std::make_unique<FileRegistry>(UserRegistryFilePath());
#endif
}

}  // namespace vintrel
