// The check's output: one line per assumption, "OK <texto>" or "FALLA <número> <texto>", written
// as soon as it is known, so that an administrator who stops a slow check still sees what was
// found. A FALLA's number is the server's or driver's own number for the refusal when there is one,
// and 0 when the server answered but not as the program expects. Nothing else is written to
// standard output, so a script can read it line by line.
#pragma once

#include "dbaccess/Error.h"

#include <cstdio>
#include <string>

namespace servercheck {

class CheckReport {
public:
    explicit CheckReport(std::FILE* out = stdout) : out_(out) {}

    void ok(const std::string& text);
    void fail(long number, const std::string& text);
    // A failure of `what` raised by the driver or the server: its first record's number and text.
    void fail(const std::string& what, const dbaccess::Error& failure);

    int failures() const { return failures_; }

private:
    std::FILE* out_;
    int failures_ = 0;
};

// The number a FALLA line gives for `failure`: the first provider record's native number, else
// the error's own number.
long numberOf(const dbaccess::Error& failure);

}  // namespace servercheck
