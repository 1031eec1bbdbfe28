#pragma once
// Shared by the fuzz targets: splitting one input into several fields, and a
// check that stops the run (libFuzzer then keeps the input that broke it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zel_fuzz {

// The input as fields separated by zero bytes; missing fields are empty.
inline std::vector<std::string> fields(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> out(count);
    size_t f = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && f + 1 < count) {
            ++f;
            continue;
        }
        out[f].push_back(static_cast<char>(data[i]));
    }
    return out;
}

// A property of the code under test that failed: report and end the run.
#define ZEL_FUZZ_CHECK(cond)                                                          \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

}  // namespace zel_fuzz
