#include "app/CommandLine.h"

#include <cstring>

#include "base/FileNameCodec.h"

TCommandLine ParseCommandLine(int argc, char** argv)
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0)
            line.log = true;
        else if (std::strcmp(argv[i], "--from-desktop") == 0)
            line.fromDesktop = true;
        else
            line.names << DecodeFileName(argv[i]);
    }
    return line;
}
