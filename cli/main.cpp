#include "Cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    return tallymere::RunCli(args, std::cout, std::cerr, tallymere::UserDecimalSeparator());
}
