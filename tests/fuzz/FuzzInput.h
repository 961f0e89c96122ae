// Splitting one fuzzer input into several texts, so a target can feed independent fields (a server
// string, a database, a user, a password) from one byte string; a NUL byte ends each field. And the
// way a target reports a broken property: it aborts, which libFuzzer records as a crashing input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_support {

inline std::vector<std::string> fields(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> out(count);
    std::size_t field = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (++field == count) break;
            continue;
        }
        out[field].push_back(static_cast<char>(data[i]));
    }
    return out;
}

[[noreturn]] inline void broken(const char* property, const std::string& detail) {
    std::fprintf(stderr, "property broken: %s: %s\n", property, detail.c_str());
    std::abort();
}

}  // namespace fuzz_support
