// Ini settings files: this reader reads every file as the board's parser
// (iniparser, the real library) does, entry for entry, refusing the same
// files; a write it takes reads back on the board with the value written
// and every other entry as before. The input is the file, then a zero byte,
// the key, a zero byte and the value (the file may hold zero bytes itself).
// A key the writer takes is found by the board's lookup call.
#include <iniparser/iniparser.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "util/internal/IniFormat.h"

using zel::util::internal::IniFormat;

namespace {

using Entries = std::map<std::string, std::optional<std::string>>;

int quiet(const char*, ...) { return 0; }

// A file of the run's own for the board's parser, which reads only files.
const std::string& scratch() {
    static const std::string path = zel_fuzz::scratchFolder("ini") + "/f.ini";
    return path;
}

// Every entry the board's parser stores for `text`; with `key`, what the
// board's lookup call answers for it in `looked` (null when not found).
std::optional<Entries> board(const std::string& text, const std::string* key = nullptr,
                             std::optional<std::string>* looked = nullptr) {
    FILE* f = std::fopen(scratch().c_str(), "wb");
    ZEL_FUZZ_CHECK(f != nullptr);
    ZEL_FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), f) == text.size());
    std::fclose(f);
    iniparser_set_error_callback(quiet);
    dictionary* d = iniparser_load(scratch().c_str());
    if (!d) return std::nullopt;
    Entries out;
    for (ssize_t i = 0; i < d->size; ++i)
        if (d->key[i]) out[d->key[i]] = d->val[i] ? std::optional<std::string>(d->val[i]) : std::nullopt;
    if (key) {
        static const char kNone[] = "";
        const char* v = iniparser_getstring(d, key->c_str(), kNone);
        *looked = v == kNone ? std::nullopt : std::optional<std::string>(v);
    }
    iniparser_freedict(d);
    return out;
}

std::optional<Entries> ours(const std::string& text) {
    IniFormat::Entries e;
    if (!IniFormat::entries(text, e, nullptr)) return std::nullopt;
    return Entries(e.begin(), e.end());
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t valueAt = input.rfind('\0');
    const size_t keyAt = valueAt == std::string::npos || valueAt == 0 ? std::string::npos : input.rfind('\0', valueAt - 1);
    const std::string text = keyAt == std::string::npos ? input : input.substr(0, keyAt);
    const std::string key = keyAt == std::string::npos ? "s:k" : input.substr(keyAt + 1, valueAt - keyAt - 1);
    const std::string value = keyAt == std::string::npos ? "v" : input.substr(valueAt + 1);

    const std::optional<Entries> before = board(text);
    ZEL_FUZZ_CHECK(ours(text) == before);
    std::string found = "<untouched>";
    const IniFormat::Found f = IniFormat::find(text, key, found, nullptr);
    if (!before) {
        ZEL_FUZZ_CHECK(f == IniFormat::Found::Refused);
    } else {
        const auto it = before->find(lower(key));
        const bool has = it != before->end() && it->second;
        ZEL_FUZZ_CHECK(f == (has ? IniFormat::Found::Value : IniFormat::Found::Missing));
        ZEL_FUZZ_CHECK(has ? found == *it->second : found == "<untouched>");
    }

    std::string out;
    if (!IniFormat::write(text, {{key, value}}, out, nullptr)) return 0;
    ZEL_FUZZ_CHECK(before.has_value());
    ZEL_FUZZ_CHECK(IniFormat::storable(key, value, nullptr));
    // The board reads a setting through its lookup call, which must find
    // what was written under the name as given.
    std::optional<std::string> looked;
    const std::optional<Entries> after = board(out, &key, &looked);
    ZEL_FUZZ_CHECK(after.has_value());
    ZEL_FUZZ_CHECK(looked == value);
    Entries expected = *before;
    expected[lower(key.substr(0, key.find(':')))] = std::nullopt;
    expected[lower(key)] = value;
    ZEL_FUZZ_CHECK(*after == expected);
    return 0;
}
