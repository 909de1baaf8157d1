#include "helpviewer/HelpBundle.h"

namespace vintrel {

std::string DescribeChmError(ChmError error)
{
    switch (error) {
        case ChmError::None:
            return "No error.";
        case ChmError::CannotOpen:
            return "The file cannot be opened.";
        case ChmError::NotCompiledHelp:
            return "The file is not a compiled help file.";
        case ChmError::Damaged:
            return "The file is damaged.";
        case ChmError::NotFound:
            return "The page is not in the help file.";
        case ChmError::TooLarge:
            return "The page is too large to show.";
        case ChmError::TimedOut:
            return "Reading the file took too long; it may be damaged.";
        case ChmError::NoAnswer:
            return "Reading the file took too long: the disk or network that holds it does not answer.";
    }
    return "Unknown error.";
}

}  // namespace vintrel
