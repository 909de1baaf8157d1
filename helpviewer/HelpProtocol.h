#pragma once

// The help program talks to the mug in lines of text on its standard
// output: "beat", "reading", "page NAME", "status N", "idle", "absent",
// "stale". What follows "page " comes from the help file.

#include <string>

namespace vintrel {

// `line` as one line of the protocol: control characters (a line break in
// a page's name would start a line of the help program's own) become spaces.
inline std::string ProtocolLine(std::string line)
{
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    line += '\n';
    return line;
}

}  // namespace vintrel
