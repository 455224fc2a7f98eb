// Fuzzes the option reader with whole argument vectors: the input, split at NUL bytes, is the
// words after the program name. Checks what must hold for any command line.
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <limits>
#include <string>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "violated: %s\n", what);
        abort();
    }
}

// Whether every run of digits is short enough for sscanf's "%d" to be defined on it.
bool shortNumbers(const std::string& text) {
    size_t run = 0;
    for (char c : text) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 9)
            return false;
    }
    return true;
}

// The scan must agree with sscanf wherever sscanf is defined.
void checkAgainstScanf(const std::string& word) {
    if (!shortNumbers(word))
        return;
    int a = 0, b = 0;
    const bool expected = sscanf(word.c_str(), "%dx%d", &a, &b) == 2;
    int32_t first = 0, second = 0;
    const bool accepted = readPair(word.c_str(), first, second);
    require(accepted == expected, "readPair accepts exactly what sscanf accepts");
    if (accepted)
        require(first == a && second == b, "readPair reads the numbers sscanf reads");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"rect-overlay"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    words.push_back(word);

    std::vector<std::string> copies = words; // getopt reorders argv, never the words themselves
    std::vector<char*> argv;
    for (auto& w : copies)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    opterr = 0;
    const Options options = readOptions(int(argv.size()) - 1, argv.data());

    for (const auto& w : words)
        checkAgainstScanf(w);

    switch (options.outcome) {
    case OptionsOutcome::run:
        require(options.rect.left >= 0 && options.rect.top >= 0, "a position is never negative");
        require(options.rect.width <= uint32_t(std::numeric_limits<int32_t>::max()) &&
                    options.rect.height <= uint32_t(std::numeric_limits<int32_t>::max()),
                "a size fits a signed 32-bit integer");
        break;
    case OptionsOutcome::badPosition:
    case OptionsOutcome::badSize: {
        require(options.badArgument != nullptr, "a bad argument is named");
        const std::string bad = options.badArgument;
        bool found = false;
        for (const auto& w : words)
            found |=
                w.size() >= bad.size() && w.compare(w.size() - bad.size(), bad.size(), bad) == 0;
        require(found, "the bad argument is echoed as given");
        int32_t first = 0, second = 0;
        require(!readPair(bad.c_str(), first, second) || first < 0 || second < 0,
                "only an unreadable or negative pair is rejected");
        break;
    }
    case OptionsOutcome::usage:
    case OptionsOutcome::version:
    case OptionsOutcome::missing:
        break;
    default:
        require(false, "the outcome is one of the six");
    }
    return 0;
}
