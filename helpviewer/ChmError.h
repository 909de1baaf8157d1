#pragma once

#include <string>

namespace vintrel {

// Why a help file or one of its pages cannot be shown.
enum class ChmError {
    None,
    CannotOpen,       // missing, not a regular file, unreadable or too big
    NotCompiledHelp,  // no CHM signature
    Damaged,          // chmlib failed, gave up or crashed, or a bound was exceeded
    NotFound,         // no such object in the file
    TooLarge,         // an object or page above the size limits
    TimedOut,         // the reader did not finish in time
    NoAnswer,         // the disk or network holding the file does not answer
};

// A short English sentence for the error, for messages shown to the user.
std::string DescribeChmError(ChmError error);

}  // namespace vintrel
