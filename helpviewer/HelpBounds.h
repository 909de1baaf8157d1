#pragma once

// Every bound the help program keeps, in one place: what it reads from a
// help file, what a page may ask of Qt's layout, and how much of the machine
// the program itself may take. The reader, the page rewrite, the check of
// the laid-out document and the program that watches the viewer all read
// these, so a file one of them accepts is never refused by another.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vintrel {

struct SitemapLimits {
    std::size_t MaxEntries = 10000;
    int MaxDepth = 32;
};

// What one page may hand to Qt's rich-text layout. Qt lays out nested
// tables in time that grows steeply with the depth and recurses once per
// level, takes seconds over very long words and paragraphs, and matches
// every style rule against every element; real help pages stay far inside
// all of this.
struct HtmlPageLimits {
    std::size_t MaxBytes = 256 * 1024;
    std::size_t MaxElements = 8000;
    int MaxDepth = 100;     // open elements inside one another
    int MaxTableDepth = 6;  // tables inside tables
    int MaxListDepth = 16;  // lists and quotations inside one another
    // Table grid cells, each weighted by 2^(depth - 1): Qt lays a cell out
    // about twice for every table around it. 16 nested tables of one cell
    // each took 4.5 s; 1500 of this weight take a tenth of a second or so.
    std::size_t MaxTableWork = 1500;
    int MaxSpan = 64;  // colspan and rowspan
    // Paragraphs, list items, cells and lines, as Qt makes blocks of them.
    std::size_t MaxBlocks = 10000;
    std::size_t MaxBlockChars = 32 * 1024;
    // Longer runs of letters get a break opportunity: Qt's line breaking
    // takes seconds over one 250,000-letter word.
    std::size_t MaxWordChars = 100;
    // Marks, joiners and jamo after one letter: Qt shapes them as one cluster
    // and takes seconds over 20,000 accents on one letter. More than this
    // are left out.
    std::size_t MaxClusterExtenders = 16;
    // Style: sheets by <link> and @import (each read once), the page's own
    // <style> and style attributes, all together.
    std::size_t MaxStyleSheets = 16;
    int MaxImportDepth = 4;
    std::size_t MaxStyleBytes = 128 * 1024;
    std::size_t MaxStyleRules = 500;
    // Qt tries every rule without an element name on every element.
    std::size_t MaxSelectorWork = 400000;
    int MaxPictureSide = 2000;  // width or height asked of a picture
    // Pixels of pictures as drawn, each use counted: Qt draws every use
    // anew, and 60 uses of one 1500 x 1500 picture took over a second.
    std::uint64_t MaxDrawnPicturePixels = std::uint64_t{8} << 20;
    // Pictures in one paragraph: Qt's import walks the whole paragraph for
    // each one, in time that grows with the square of their number there
    // (3,000 tiny ones in one paragraph took 0.45 s to import, 4,000 in
    // 40 paragraphs 0.09 s to import, lay out and draw).
    std::size_t MaxBlockPictures = 200;
    // Pictures and tables floated to a side: Qt places each one against all
    // the others, in time that grows with the square of their number
    // (3,000 took 0.7 s); more stay in the text where they stand.
    std::size_t MaxFloats = 200;
    // Font families (or lists of them) a page names: Qt looks each one up
    // anew, and 1,500 missing ones took seconds.
    std::size_t MaxFontFamilies = 8;
};

struct HelpBounds {
    std::uint64_t MaxFileBytes = std::uint64_t{256} << 20;
    std::uint64_t MaxObjectBytes = std::uint64_t{4} << 20;
    std::uint64_t MaxTotalBytes = std::uint64_t{32} << 20;
    std::size_t MaxObjects = 5000;
    std::uint64_t MaxPicturePixels = std::uint64_t{4} << 20;
    std::uint64_t MaxTotalPixels = std::uint64_t{8} << 20;
    // The work of reading the file: the reading thread's processor time, not
    // the clock's, so a machine too busy to give the read its share stretches
    // the read but never makes a good file too slow. Within the watchdog: a
    // file that takes more work ends in the viewer's own message.
    std::chrono::milliseconds MaxReadTime{1000};
    // How long the read may wait for the disk in all before the window says
    // the file's disk or network does not answer (the read goes on behind
    // that message), and the clock's last word on a read that never ends.
    std::chrono::milliseconds MaxReadWait{1200};
    std::chrono::milliseconds MaxReadWallTime{30000};
    // One part of the file (an object of at most MaxObjectBytes, a picture of
    // at most MaxPicturePixels) takes a few tens of ms to read or decode.
    std::chrono::milliseconds MaxPartWork{300};
    HtmlPageLimits Page;
    SitemapLimits Contents;

    // The help program as a whole: the address space the kernel lets it have
    // (Qt, fonts and the read file need some 300 MiB of it), and how long it
    // may go without a sign of life before the program that started it ends
    // it and says so. The viewer sends that sign every HeartbeatMs.
    std::uint64_t MaxAddressSpace = std::uint64_t{1} << 30;
    // Silence while busy (a quarter of it on the processor: a viewer within
    // its bounds uses less than that for a whole file and page) ends it
    // well inside the two seconds a user waits for an answer, counted from
    // the click, start of the program included; silence while starved of
    // the processor, only after five times as long.
    std::chrono::milliseconds Watchdog{1200};
    std::chrono::milliseconds Heartbeat{200};
    // Until its first sign the program reads nothing of the file: it is
    // starting Qt, which on a loaded machine takes its time.
    std::chrono::milliseconds FirstSign{5000};
    // A program started ahead is set up and waiting: it answers the click at
    // once. One that has not within this, or has ended or been stopped
    // before it did, is replaced by one started then.
    std::chrono::milliseconds AheadAnswer{400};
    // The help program's exit status when a read of the file it gave up on
    // kept a processor busy: the file took too long to read.
    static constexpr int ReadTooLongExit = 3;
};

}  // namespace vintrel
