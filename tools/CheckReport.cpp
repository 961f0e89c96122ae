#include "tools/CheckReport.h"

namespace servercheck {

namespace {
// A line is one line: the driver's texts may hold line breaks.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}
}  // namespace

long numberOf(const dbaccess::Error& failure) {
    if (!failure.providerErrors().empty()) return failure.providerErrors().front().nativeError;
    return failure.number();
}

void CheckReport::ok(const std::string& text) {
    std::fprintf(out_, "OK %s\n", oneLine(text).c_str());
    std::fflush(out_);
}

void CheckReport::fail(long number, const std::string& text) {
    ++failures_;
    std::fprintf(out_, "FALLA %ld %s\n", number, oneLine(text).c_str());
    std::fflush(out_);
}

void CheckReport::fail(const std::string& what, const dbaccess::Error& failure) {
    fail(numberOf(failure), what + ": " + failure.description());
}

}  // namespace servercheck
