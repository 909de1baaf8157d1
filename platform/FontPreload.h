#pragma once

#include <thread>

namespace vintrel {

// Reading the system's font configuration is the longest single step before
// a window can show its first text. A FontPreload starts it on a worker
// thread as soon as it is made, so it overlaps with connecting to the display
// and the other start-up work. Call Wait() before the toolkit first looks up
// a font: a lookup that comes first would read the configuration a second
// time. Where the toolkit does not use fontconfig, this does nothing.
class FontPreload {
public:
    // Colour fonts (bitmap emoji and the like) left out of the program's
    // fonts: Qt scales each of their glyphs anew whenever it draws one, and a
    // page of a few hundred emoji took seconds to paint.
    enum class ColourFonts { Keep, Leave };

    explicit FontPreload(ColourFonts colour = ColourFonts::Keep);
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Returns once the configuration is loaded. Safe to call more than once.
    void Wait();

private:
    std::thread worker_;
};

}  // namespace vintrel
