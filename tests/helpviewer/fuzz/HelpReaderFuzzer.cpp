// libFuzzer target for the help program's whole read and page rewrite: the
// bytes are a help file, read by ReadHelpFile with the program's bounds;
// every page it holds is rewritten as the viewer would show it, and what is
// written is already in its final form: written again, it comes out the
// same, so Qt's parser has nothing left to read differently.
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "helpviewer/HelpReader.h"
#include "helpviewer/HtmlPageRewrite.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // As in the program: the picture format plug-ins need the application.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("help", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const vintrel::HelpBundle bundle = vintrel::ReadHelpFile("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    const vintrel::StyleSheetSource sheets =
        [&bundle](std::string_view, std::string_view link) -> std::optional<vintrel::StyleSheetText> {
        for (const vintrel::HelpObject& object : bundle.Objects)
            if (object.Type == vintrel::HelpObject::Kind::StyleSheet && object.Name.find(link) != std::string::npos)
                return vintrel::StyleSheetText{object.Name, object.Text};
        return std::nullopt;
    };
    for (const vintrel::HelpObject& object : bundle.Objects) {
        if (object.Type != vintrel::HelpObject::Kind::Page) continue;
        const auto page = vintrel::RewriteHtmlPage(object.Text, object.Name, sheets);
        if (page.Verdict != vintrel::HtmlPageVerdict::Fine || page.Html.size() > vintrel::HtmlPageLimits{}.MaxBytes)
            continue;
        const auto again = vintrel::RewriteHtmlPage(page.Html, object.Name, sheets);
        if (again.Verdict != vintrel::HtmlPageVerdict::Fine || again.Html != page.Html) std::abort();
    }
    return 0;
}
