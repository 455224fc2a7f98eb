#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <getopt.h>
#include <limits>

namespace {

// One "%d": strtol with base 10 skips the same white space and takes the same sign and digits,
// and unlike sscanf it reports a number out of range instead of leaving it undefined.
bool readInt(const char*& text, int32_t& value) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(number);
    text = end;
    return true;
}

} // namespace

bool readPair(const char* text, int32_t& first, int32_t& second) {
    if (!readInt(text, first) || *text != 'x')
        return false;
    ++text;
    return readInt(text, second);
}

namespace {

bool readNonNegativePair(const char* text, int32_t& first, int32_t& second) {
    return readPair(text, first, second) && first >= 0 && second >= 0;
}

// The long forms of the GNU conventions; --version has no short form, so that -v stays the
// unknown option it always was.
enum LongOnly { versionOption = 256 };
const option longOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, versionOption},
    {nullptr, 0, nullptr, 0},
};

Options failure(OptionsOutcome outcome, const char* argument) {
    Options options;
    options.outcome = outcome;
    options.badArgument = argument;
    return options;
}

} // namespace

Options readOptions(int argc, char** argv) {
    Options options;
    bool havePosition = false;
    bool haveSize = false;
    optind = 0; // GNU getopt starts afresh, so a second parse sees the whole vector again
    for (int option; (option = getopt_long(argc, argv, "p:s:h", longOptions, nullptr)) != -1;) {
        switch (option) {
        case 'p': {
            int32_t left = 0, top = 0;
            if (!readNonNegativePair(optarg, left, top))
                return failure(OptionsOutcome::badPosition, optarg);
            options.rect.left = left;
            options.rect.top = top;
            havePosition = true;
            break;
        }
        case 's': {
            int32_t width = 0, height = 0;
            if (!readNonNegativePair(optarg, width, height))
                return failure(OptionsOutcome::badSize, optarg);
            options.rect.width = static_cast<uint32_t>(width);
            options.rect.height = static_cast<uint32_t>(height);
            haveSize = true;
            break;
        }
        case 'h':
            options.outcome = OptionsOutcome::usage;
            return options;
        case versionOption:
            options.outcome = OptionsOutcome::version;
            return options;
        default:
            // getopt has already said what was wrong; the remaining options still count.
            break;
        }
    }
    options.outcome = havePosition && haveSize ? OptionsOutcome::run : OptionsOutcome::missing;
    return options;
}
