#include "platform/SessionBusPreconnect.h"

#include <system_error>

#ifdef VINTREL_HAVE_DBUS
#include <QDBusConnection>
#endif

namespace vintrel {

SessionBusPreconnect::SessionBusPreconnect()
{
#ifdef VINTREL_HAVE_DBUS
    try {
        // The connection is shared by the whole program; this only makes it.
        worker_ = std::thread([] { (void)QDBusConnection::sessionBus(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt connects when it first needs the bus.
    }
#endif
}

SessionBusPreconnect::~SessionBusPreconnect()
{
    if (worker_.joinable()) worker_.join();
}

}  // namespace vintrel
