#pragma once

#include <thread>

namespace vintrel {

// Screen readers are reached over the desktop's session bus. Qt connects to
// it on the first accessibility event, which a window raises as soon as one
// of its controls gets a text or a name, and the program waits until the
// bus has answered. Made right after the application object, a
// SessionBusPreconnect makes that connection on a worker thread instead, so
// start-up work that raises no such event (loading fonts, decoding pictures)
// goes on meanwhile; Qt later finds the connection made. Destroy it before
// the application object.
class SessionBusPreconnect {
public:
    SessionBusPreconnect();
    ~SessionBusPreconnect();
    SessionBusPreconnect(const SessionBusPreconnect&) = delete;
    SessionBusPreconnect& operator=(const SessionBusPreconnect&) = delete;

private:
    std::thread worker_;
};

}  // namespace vintrel
