// The command line: --log is a switch only as a whole argument; anything
// else, however like it, is a name.

#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "app/CommandLine.h"

namespace {

// One command line and what must come of it: whether the log is on, and the names left over in
// their given order.
struct LineCase {
    std::vector<const char*> arguments;  // after the program's name
    bool log;
    QStringList names;
};

class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, TakesTheSwitchOutOfTheNames)
{
    const LineCase& c = GetParam();
    // The parser takes char**, as main() gets it, hence the casts; the literals behind the
    // pointers must not be written to. The program's name goes first and is expected in no result.
    std::vector<char*> argv{const_cast<char*>("quavix")};
    for (const char* argument : c.arguments)
        argv.push_back(const_cast<char*>(argument));
    // The count includes the program's name and is the array's only bound, as no null pointer ends
    // it.
    const TCommandLine line = ParseCommandLine(int(argv.size()), argv.data());
    EXPECT_EQ(line.log, c.log);
    EXPECT_EQ(line.names, c.names);
}

// Besides the plain switch: one between two names, which keep their order, and near misses by
// path, value, dash count, case and ending, which all stay names.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLine,
                         ::testing::Values(LineCase{{}, false, {}}, LineCase{{"--log"}, true, {}},
                                           LineCase{{"my", "--log", "song.mp3"}, true, {"my", "song.mp3"}},
                                           LineCase{{"./--log"}, false, {"./--log"}},
                                           LineCase{{"--log=all"}, false, {"--log=all"}},
                                           LineCase{{"-log", "--LOG", "--logs"}, false, {"-log", "--LOG", "--logs"}}));

}  // namespace

namespace {

// --from-desktop as --log: a switch only as a whole argument, anywhere.
struct DesktopCase {
    std::vector<const char*> arguments;
    bool fromDesktop;
    QStringList names;
};

// Found by GoogleTest through the argument's type, so a failing case is shown by its quoted
// arguments.
void PrintTo(const DesktopCase& c, std::ostream* os)
{
    for (const char* argument : c.arguments)
        *os << '"' << argument << "\" ";
}

class DesktopSwitch : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopSwitch, IsTakenOutOfTheNames)
{
    const DesktopCase& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("quavix")};
    for (const char* argument : c.arguments)
        argv.push_back(const_cast<char*>(argument));
    const TCommandLine line = ParseCommandLine(int(argv.size()), argv.data());
    EXPECT_EQ(line.fromDesktop, c.fromDesktop);
    EXPECT_EQ(line.names, c.names);
    // This switch must not turn the log on as well.
    EXPECT_FALSE(line.log);
}

// The switch counts before or after the names, and a path with a space in it stays one name.
INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopSwitch,
    ::testing::Values(DesktopCase{{"--from-desktop"}, true, {}},
                      DesktopCase{{"--from-desktop", "/m/a.flac", "/m/b c.opus"}, true, {"/m/a.flac", "/m/b c.opus"}},
                      DesktopCase{{"/m/a.flac", "--from-desktop"}, true, {"/m/a.flac"}},
                      DesktopCase{{"./--from-desktop"}, false, {"./--from-desktop"}},
                      DesktopCase{{"--from-desktop=yes", "--FROM-DESKTOP", "-from-desktop"},
                                  false,
                                  {"--from-desktop=yes", "--FROM-DESKTOP", "-from-desktop"}}));

}  // namespace
