/*
 * Turns the command-line words into a RenderOptions or a one-line error, without touching the file
 * system or the processor. parseArguments walks the words once from left to right, sorting them
 * into options and positional paths, and stops at the first error or help request; checks that
 * need the whole line come after the loop. parseNumber and parseInteger leave the caller's value
 * untouched on failure. usageText prints the same range constants that the parser enforces.
 */
#include "RenderArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace orv::render
{
namespace
{
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Text for the unknown-option message only; recognition happens in parseArguments, so a new option
// has to be added in both places.
const char* const kKnownOptions =
    "--set, --block, --tail, --tempo, --trace, --state, --save-state, --list-params, --help";

std::string blockRangeText()
{
    return "an integer from " + std::to_string(kMinBlock) + " to " + std::to_string(kMaxBlock);
}
} // namespace

bool parseNumber(const std::string& text, double& value)
{
    // strtod alone would take "nan", "inf", hex floats and leading blanks.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The character filter still lets "1-2" through; strtod stops after the 1, and the end check
    // rejects it. "1e999" fails on ERANGE.
    if (end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseInteger(const std::string& text, long long& value)
{
    const size_t digitsFrom = (! text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // A lone sign has no digits and fails the first test. Eighteen characters hold at most
    // 999999999999999999, which fits a long long, so strtoll below cannot overflow.
    if (text.size() <= digitsFrom || text.size() > 18
        || text.find_first_not_of("0123456789", digitsFrom) != std::string::npos)
        return false;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

std::string usageText()
{
    // The ranges come from the constants, but the default of 512 is typed into the text and must
    // be kept equal to RenderOptions::blockSize.
    std::ostringstream out;
    out << "orvanta-render: runs a WAV file through the Orvanta processor, offline.\n"
           "\n"
           "usage:\n"
           "  orvanta-render INPUT.wav OUTPUT.wav [--set ID=VALUE]... [--block N] [--tail SECONDS]\n"
           "                 [--trace FILE.csv] [--tempo BPM] [--state FILE] [--save-state FILE]\n"
           "  orvanta-render --list-params\n"
           "  orvanta-render --help\n"
           "\n"
           "  INPUT.wav          mono or stereo WAV: 8- to 32-bit PCM (20-bit in 3 bytes too) or\n"
           "                     32-bit float, 1 kHz to 768 kHz, read front to back, so a pipe\n"
           "                     works; \"-\" is standard input. A file that holds fewer frames\n"
           "                     than its header claims renders the frames it holds, with a\n"
           "                     warning on stderr\n"
           "  OUTPUT.wav         32-bit float WAV, same rate and channels, input length plus the tail;\n"
           "                     \"-\" is standard output. A link is written through to its\n"
           "                     target; a device or a pipe is written in place\n"
           "  --set ID=VALUE     set a parameter's value in its own units (see --list-params); may be\n"
           "                     repeated and is applied in order, after --state\n"
           "  --block N          samples per processed block, "
        << kMinBlock << " to " << kMaxBlock << " (default 512)\n"
        << "  --tail SECONDS     silence appended to the input, 0 to " << kMaxTailSeconds
        << " (default 0)\n"
        << "  --tempo BPM        tempo reported by a host play head, " << kMinTempo << " to "
        << kMaxTempo << "\n"
        << "                     (default: no play head, the echo uses 120)\n"
        << "  --trace FILE.csv   one row per block with the published display state\n"
           "  --state FILE       restore a saved state block before the --set values\n"
           "  --save-state FILE  write the state block after processing\n"
           "  --list-params      print every parameter's ID, name, range and default\n"
           "\n"
           "Every file option must name a file of its own. Outputs appear only when the whole\n"
           "run has succeeded. Errors print one line on stderr and exit with code 2; no output\n"
           "file is left behind. SIGINT or SIGTERM stops the run the same way, with exit code\n"
           "128 + the signal's number.\n";
    return out.str();
}

ParseResult parseArguments(const std::vector<std::string>& arguments)
{
    ParseResult result;
    auto& options = result.options;
    // Returns a copy of the result with the options parsed so far still in it, so callers must
    // look at the error before using them.
    auto fail = [&result](std::string message)
    {
        result.error = std::move(message);
        return result;
    };

    std::vector<std::string> positional;
    bool listParams = false;
    bool optionsEnded = false;
    std::vector<std::string> seen; // single-valued options already given

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // A lone "-" is shorter than two characters and so counts as a path, the standard stream.
        // An empty word lands here too and is refused after the loop.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
        {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        // Wins over whatever follows, but not over an earlier mistake: "--help --foo" shows the
        // help, "--foo --help" reports --foo.
        if (argument == "--help" || argument == "-h")
        {
            options.mode = RenderOptions::Mode::help;
            return result;
        }
        if (argument == "--list-params")
        {
            listParams = true;
            continue;
        }

        // "--name value" or "--name=value".
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        // Splits at the first equals sign, so "--set=bloom=0.8" gives the name --set and the value
        // bloom=0.8, which is split again below.
        if (const auto equals = argument.find('='); equals != std::string::npos && argument.rfind("--", 0) == 0)
        {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }

        // Each name here needs its own branch below: the last else stores whatever is left over as
        // the --save-state path.
        static const char* const valued[] = { "--set",   "--block", "--tail",  "--tempo",
                                              "--trace", "--state", "--save-state" };
        bool known = false;
        for (const char* option : valued)
            known = known || name == option;
        if (! known)
            return fail("unknown option " + quoted(name) + " (accepted: " + kKnownOptions + ")");

        if (! hasValue)
        {
            if (i + 1 >= arguments.size())
                return fail(name + " needs a value (see --help)");
            // The next word is taken whatever it looks like, so "--tail -1" reaches the range
            // check and gets its message rather than "unknown option".
            value = arguments[++i];
        }

        // Settings may repeat because they are applied in order; a second value for another option
        // is refused even if it equals the first.
        if (name != "--set")
        {
            for (const auto& earlier : seen)
                if (earlier == name)
                    return fail(name + " is given more than once; it accepts one value");
            seen.push_back(name);
        }

        if (name == "--set")
        {
            const auto equals = value.find('=');
            // Both sides of the equals sign must be non-empty: "=0.8" and "bloom=" are refused.
            // Whether the ID exists is not checked here.
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                return fail("--set " + quoted(value)
                            + ": expected ID=VALUE, for example bloom=0.8 (see --list-params)");
            options.settings.push_back({ value, value.substr(0, equals), value.substr(equals + 1) });
        }
        else if (name == "--block")
        {
            long long block = 0;
            // The range is tested on the long long, before the cast to int could cut off a large
            // value.
            if (! parseInteger(value, block) || block < kMinBlock || block > kMaxBlock)
                return fail("--block " + quoted(value) + ": accepts " + blockRangeText());
            options.blockSize = static_cast<int>(block);
        }
        else if (name == "--tail")
        {
            double seconds = 0.0;
            // parseNumber has already refused NaN, which would slip through both comparisons.
            if (! parseNumber(value, seconds) || seconds < 0.0 || seconds > kMaxTailSeconds)
                return fail("--tail " + quoted(value) + ": accepts seconds from 0 to "
                            + std::to_string(static_cast<int>(kMaxTailSeconds)));
            options.tailSeconds = seconds;
        }
        else if (name == "--tempo")
        {
            double bpm = 0.0;
            if (! parseNumber(value, bpm) || bpm < kMinTempo || bpm > kMaxTempo)
                return fail("--tempo " + quoted(value) + ": accepts beats per minute from "
                            + std::to_string(static_cast<int>(kMinTempo)) + " to "
                            + std::to_string(static_cast<int>(kMaxTempo)));
            options.tempo = bpm;
        }
        else
        {
            // Reached with "--trace=" or an empty word. An empty path means "not given" in
            // RenderOptions, so accepting it would silently drop the option.
            if (value.empty())
                return fail(name + " needs a file name");
            if (name == "--trace")
                options.tracePath = value;
            else if (name == "--state")
                options.statePath = value;
            else
                options.saveStatePath = value;
        }
    }

    if (listParams)
    {
        // Counts the raw words, so paths, other options and even a repeated --list-params are
        // refused.
        if (arguments.size() != 1)
            return fail("--list-params takes no other arguments");
        options.mode = RenderOptions::Mode::listParams;
        return result;
    }

    if (positional.size() < 2)
        return fail(positional.empty() ? "missing INPUT.wav and OUTPUT.wav (see --help)"
                                       : "missing OUTPUT.wav (see --help)");
    // The message quotes the first surplus word, which is often a stray option value or an
    // unquoted path with a space.
    if (positional.size() > 2)
        return fail("unexpected argument " + quoted(positional[2])
                    + ": accepts exactly INPUT.wav and OUTPUT.wav besides the options");
    if (positional[0].empty() || positional[1].empty())
        return fail("INPUT.wav and OUTPUT.wav must not be empty");

    options.inputPath = positional[0];
    options.outputPath = positional[1];
    return result;
}
} // namespace orv::render
